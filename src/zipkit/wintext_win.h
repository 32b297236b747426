// SPDX-License-Identifier: MIT
// Text for the kit's Win32 halves: the code pages its callers use, and the system's reasons,
// given in UTF-8 as the kit's log is read.
#pragma once

#include <windows.h>

#include <string>

namespace zipkit {

std::string toUtf8(const std::wstring &text);
// False when `text` is not valid in `codePage`.
bool widen(UINT codePage, const std::string &text, std::wstring *result);
// "error N" with the system's message for the code.
std::string describe(DWORD code);
// Take it first thing in a failure branch, before building a text can change it.
std::string lastError();

} // namespace zipkit
