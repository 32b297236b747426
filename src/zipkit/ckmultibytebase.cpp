// SPDX-License-Identifier: MIT
#include "ckmultibytebase.h"

#include <utility>

// Keeps one log text per object and hands it out through a stored copy, taken from the overridable
// currentLog().
CkMultiByteBase::CkMultiByteBase() = default;

CkMultiByteBase::~CkMultiByteBase() = default;

const char *CkMultiByteBase::lastErrorLog()
{
    m_handedOut = currentLog();
    return m_handedOut.c_str();
}

void CkMultiByteBase::setLastErrorLog(std::string text)
{
    m_log = std::move(text);
}

std::string CkMultiByteBase::currentLog() const
{
    return m_log;
}
