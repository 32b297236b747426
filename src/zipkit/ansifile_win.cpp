// SPDX-License-Identifier: MIT
#include "ansifile_win.h"

#include <climits>

namespace zipkit {

namespace {

bool fromAnsi(const std::string &text, std::wstring *result)
{
    result->clear();
    if (text.empty())
        return true;
    if (text.size() > INT_MAX)
        return false;
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0)
        return false;
    result->resize(static_cast<size_t>(n));
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, &(*result)[0], n) == n;
}

// The log is read as UTF-8, so the system's message is taken in UTF-16 and converted.
std::string describe(DWORD code)
{
    wchar_t *message = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::wstring text = message ? message : L"";
    LocalFree(message);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    std::string utf8;
    const int size = static_cast<int>(text.size());
    const int n = text.empty() ? 0 : WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        utf8.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &utf8[0], n, nullptr, nullptr);
    }
    return "error " + std::to_string(code) + (utf8.empty() ? "" : " " + utf8);
}

} // namespace

HANDLE openAnsiFileForReading(const std::string &path, std::string *error)
{
    std::wstring name;
    if (!fromAnsi(path, &name)) {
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
