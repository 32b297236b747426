// SPDX-License-Identifier: MIT
// Common base of the ZIP kit's objects: the diagnostic log of an object's most recent call.
#pragma once

#include <string>

class CkMultiByteBase
{
public:
    CkMultiByteBase();
    virtual ~CkMultiByteBase();

    CkMultiByteBase(const CkMultiByteBase &) = delete;
    CkMultiByteBase &operator=(const CkMultiByteBase &) = delete;

    // Several lines of 8-bit text about the most recent call on this object. The pointer stays
    // valid until the next call of lastErrorLog or the object's destruction.
    const char *lastErrorLog();

protected:
    void setLastErrorLog(std::string text);
    virtual std::string currentLog() const;

private:
    std::string m_log;
    std::string m_handedOut;
};
