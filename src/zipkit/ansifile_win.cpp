// SPDX-License-Identifier: MIT
#include "ansifile_win.h"

#include "wintext_win.h"

namespace zipkit {

HANDLE openAnsiFileForReading(const std::string &path, std::string *error)
{
    std::wstring name;
    if (!widen(CP_ACP, path, &name)) {
        const DWORD code = GetLastError();
        *error = "the path is no valid text in the ANSI code page " + std::to_string(GetACP()) + ": "
            + describe(code);
        return INVALID_HANDLE_VALUE;
    }
    // Without security attributes the handle is not inherited by the program the installer starts.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = "cannot open the file: " + describe(code);
    }
    return file;
}

} // namespace zipkit
