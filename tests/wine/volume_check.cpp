// SPDX-License-Identifier: MIT
// The volume behind a drive letter, by which the installer tells the stick it found from another
// put in under the same letter. V: and W: are folders with serial numbers of their own; between
// the runs the script puts another one under V:, then the first one back.
//   volume_check.exe first | swapped | back
#include "check.h"
#include "platform/volume_win.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

const wchar_t record[] = L"C:\\volume-check.txt";

bool remember(const std::wstring &identity)
{
    HANDLE file = CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, identity.data(), DWORD(identity.size() * sizeof(wchar_t)),
                              &written, nullptr);
    CloseHandle(file);
    return ok;
}

std::wstring remembered()
{
    HANDLE file = CreateFileW(record, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    wchar_t text[MAX_PATH] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - sizeof(wchar_t), &read, nullptr);
    CloseHandle(file);
    return std::wstring(text, read / sizeof(wchar_t));
}

void first()
{
    const std::wstring stick = volume_win::identity(L'V');
    check(!stick.empty(), "a drive has an identity");
    check(stick.rfind(L"\\\\?\\Volume{", 0) == 0, "beginning with its volume name");
    check(volume_win::identity(L'V') == stick, "the same at every call");
    check(volume_win::identity(L'v') == stick, "whatever the letter's case");
    const std::wstring other = volume_win::identity(L'W');
    check(!other.empty() && other != stick, "another drive holds another volume");
    check(volume_win::identity(L'Q').empty(), "a letter without a drive has none");
    check(remember(stick), "the identity is kept for the next runs");
}

} // namespace

int main(int argc, char **argv)
{
    const char *run = argc > 1 ? argv[1] : "first";
    if (std::strcmp(run, "first") == 0) {
        first();
    } else {
        const std::wstring stick = remembered();
        const std::wstring now = volume_win::identity(L'V');
        check(!stick.empty(), "the first run's identity is there");
        if (std::strcmp(run, "swapped") == 0)
            check(!now.empty() && now != stick, "another volume under the same letter is another");
        else
            check(now == stick, "the first volume back is the same again");
    }
    return failedChecks == 0 ? 0 : 1;
}
