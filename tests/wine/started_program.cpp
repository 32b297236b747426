// SPDX-License-Identifier: MIT
// Stands in for the installed program: records beside itself, one per line, the folder it was
// started in, its command line and the show state it was given.
#include <windows.h>

#include <string>

int main()
{
    wchar_t folder[MAX_PATH];
    const DWORD folderLength = GetCurrentDirectoryW(MAX_PATH, folder);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    const std::wstring text = std::wstring(folder, folderLength) + L'\n' + GetCommandLineW() + L'\n'
        + std::to_wstring(show);

    wchar_t self[MAX_PATH];
    std::wstring record(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    record.erase(record.find_last_of(L'\\') + 1);
    record += L"start-record.txt";

    // Written aside and moved into place, so the reader never sees half a record.
    const std::wstring partial = record + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
