// SPDX-License-Identifier: MIT
#include "wintext_win.h"

#include <climits>

namespace zipkit {

// Converts text between UTF-16 and byte code pages with two system calls each, one to measure and
// one to fill, and turns Windows error codes into log text. Lengths are passed explicitly, so no
// terminator is counted in the result. Text longer than an int can count gives an empty string
// from toUtf8() and false from widen(). lastError() hands the thread's error code to describe(),
// which converts the system's message with toUtf8().
std::string toUtf8(const std::wstring &text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &result[0], n, nullptr, nullptr);
    return result;
}

bool widen(UINT codePage, const std::string &text, std::wstring *result)
{
    result->clear();
    if (text.empty())
        return true;
    if (text.size() > INT_MAX)
        return false;
    const int size = static_cast<int>(text.size());
    // Without this flag invalid bytes would be replaced or dropped instead of making the call
    // fail.
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0)
        return false;
    result->resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, &(*result)[0], n) == n;
}

// The log is read as UTF-8, so the system's message is taken in UTF-16 and converted.
std::string describe(DWORD code)
{
    wchar_t *message = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::wstring text = message ? message : L"";
    // The system allocated this buffer; without a message the pointer is still null, which
    // LocalFree accepts.
    LocalFree(message);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return "error " + std::to_string(code) + (text.empty() ? "" : " " + toUtf8(text));
}

std::string lastError()
{
    return describe(GetLastError());
}

} // namespace zipkit
