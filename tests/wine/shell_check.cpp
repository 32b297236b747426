// SPDX-License-Identifier: MIT
// Starts the stand-in program on the stick mapped to E: the way the installer starts its program.
#include "check.h"
#include "counting_shell.h"
#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

const wchar_t record[] = L"E:\\Windows\\start-record.txt";

// What the started program recorded about itself.
struct Started
{
    std::wstring folder;
    std::wstring commandLine;
    std::wstring show;
};

// The started program's record, or nothing after ten seconds.
Started started()
{
    for (int wait = 0; wait < 200; ++wait) {
        HANDLE file = CreateFileW(record, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            wchar_t text[4 * MAX_PATH] = {};
            DWORD read = 0;
            ReadFile(file, text, sizeof text - sizeof(wchar_t), &read, nullptr);
            CloseHandle(file);
            const std::wstring lines(text, read / sizeof(wchar_t));
            const size_t first = lines.find(L'\n');
            const size_t second = lines.find(L'\n', first + 1);
            return {lines.substr(0, first), lines.substr(first + 1, second - first - 1),
                    lines.substr(second + 1)};
        }
        Sleep(50);
    }
    return {};
}

// The command line after the program's name, which may be quoted.
std::wstring arguments(const std::wstring &commandLine)
{
    size_t end = commandLine.front() == L'"' ? commandLine.find(L'"', 1) + 1 : commandLine.find(L' ');
    end = commandLine.find_first_not_of(L' ', end);
    return end == std::wstring::npos ? std::wstring() : commandLine.substr(end);
}

// "E:/Windows/" with `steps` redundant "./" after it: a longer spelling of the same folder.
std::u16string windowsFolder(int steps)
{
    std::u16string path = u"E:/Windows/";
    for (int i = 0; i < steps; ++i)
        path += u"./";
    return path;
}

void checkRequest()
{
    const counting_shell::Request &request = counting_shell::last();
    check(request.size == sizeof(SHELLEXECUTEINFOW), "the request's size is the structure's");
    check(request.mask == (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_WAITFORINPUTIDLE),
          "the process handle asked for, the start waited for, nothing else");
    check(request.processHandle, "the shell handed back the process handle");
    check(!request.ownerWindow, "no owner window");
    check(request.hasVerb && request.verb == L"open", "the verb open");
    check(request.file == L"E:/Windows/VexaLive.exe", "the program's path as given");
    check(!request.hasParameters, "no parameters");
    check(request.hasDirectory && request.directory == L"E:/Windows", "the working folder as given");
    check(request.show == SW_SHOWNORMAL, "a normal window");
    check(!request.otherFieldsSet, "every other field zero");
}

} // namespace

int main()
{
    DeleteFileW(record);
    check(shell::openProgram(u"E:/Windows/VexaLive.exe", u"E:/Windows"), "the installed program starts");
    check(counting_shell::calls() == 1, "with one request");
    checkRequest();
    const Started first = started();
    check(first.folder == L"E:\\Windows", "in its working folder");
    check(!first.commandLine.empty() && arguments(first.commandLine).empty(), "without arguments");
    check(first.show == std::to_wstring(SW_SHOWNORMAL), "shown as a normal window");

    check(!shell::openProgram(u"E:/Windows/Missing.exe", u"E:/Windows"), "a missing program is reported");

    // 259 characters and the terminator fill the 260-character buffers exactly.
    const std::u16string program = windowsFolder(118) + u"VexaLive.exe";
    const std::u16string folder = windowsFolder(124);
    DeleteFileW(record);
    check(program.size() == 259 && folder.size() == 259, "the longest paths are 259 characters");
    check(shell::openProgram(program.c_str(), folder.c_str()), "the longest paths start the program");
    check(started().folder == L"E:\\Windows", "in its working folder");

    // One character more, a folder that would still be valid cut short: refused, not cut.
    counting_shell::reset();
    const std::u16string tooLong = folder + u".";
    check(!shell::openProgram(u"E:/Windows/VexaLive.exe", tooLong.c_str()), "a longer folder is refused");
    const std::u16string longerProgram = windowsFolder(118) + u"/VexaLive.exe";
    check(!shell::openProgram(longerProgram.c_str(), u"E:/Windows"), "a longer program path is refused");
    check(counting_shell::calls() == 0, "before the shell is asked");
    return failedChecks == 0 ? 0 : 1;
}
