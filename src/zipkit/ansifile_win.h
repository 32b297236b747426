// SPDX-License-Identifier: MIT
// Files named by 8-bit paths in the system's ANSI code page, as the kit's callers pass them.
#pragma once

#include <windows.h>

#include <string>

namespace zipkit {

// The file opened for reading through its UTF-16 name, shared with readers and writers as
// libzip shares the files it opens itself; INVALID_HANDLE_VALUE, with the reason in *error
// (UTF-8), when the path is no text in the code page or the file cannot be opened.
HANDLE openAnsiFileForReading(const std::string &path, std::string *error);

} // namespace zipkit
