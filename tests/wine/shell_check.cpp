// SPDX-License-Identifier: MIT
// Starts the stand-in program on the stick mapped to E: the way the installer starts its program.
#include "check.h"
#include "platform/shell.h"

#include <windows.h>

#include <string>

namespace {

const wchar_t record[] = L"E:\\Windows\\start-record.txt";

// The folder the started program recorded, or nothing after ten seconds.
std::wstring startedIn()
{
    for (int wait = 0; wait < 200; ++wait) {
        HANDLE file = CreateFileW(record, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            wchar_t text[MAX_PATH] = {};
            DWORD read = 0;
            ReadFile(file, text, sizeof text - sizeof(wchar_t), &read, nullptr);
            CloseHandle(file);
            return std::wstring(text, read / sizeof(wchar_t));
        }
        Sleep(50);
    }
    return {};
}

// "E:/Windows/" with `steps` redundant "./" after it: a longer spelling of the same folder.
std::u16string windowsFolder(int steps)
{
    std::u16string path = u"E:/Windows/";
    for (int i = 0; i < steps; ++i)
        path += u"./";
    return path;
}

} // namespace

int main()
{
    DeleteFileW(record);
    check(shell::openProgram(u"E:/Windows/VexaLive.exe", u"E:/Windows"), "the installed program starts");
    check(startedIn() == L"E:\\Windows", "in its working folder");

    check(!shell::openProgram(u"E:/Windows/Missing.exe", u"E:/Windows"), "a missing program is reported");

    // 259 characters and the terminator fill the 260-character buffers exactly.
    const std::u16string program = windowsFolder(118) + u"VexaLive.exe";
    const std::u16string folder = windowsFolder(124);
    DeleteFileW(record);
    check(program.size() == 259 && folder.size() == 259, "the longest paths are 259 characters");
    check(shell::openProgram(program.c_str(), folder.c_str()), "the longest paths start the program");
    check(startedIn() == L"E:\\Windows", "in its working folder");

    // One character more, a folder that would still be valid cut short: refused, not cut.
    const std::u16string tooLong = folder + u".";
    check(!shell::openProgram(u"E:/Windows/VexaLive.exe", tooLong.c_str()), "a longer folder is refused");
    const std::u16string longerProgram = windowsFolder(118) + u"/VexaLive.exe";
    check(!shell::openProgram(longerProgram.c_str(), u"E:/Windows"), "a longer program path is refused");
    return failedChecks == 0 ? 0 : 1;
}
