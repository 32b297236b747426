// SPDX-License-Identifier: MIT
// The shell layer on ShellExecuteExW.
#include "shell.h"

#include <windows.h>
#include <shellapi.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is 16-bit");

namespace {

// A path that does not fit is refused rather than cut, which could start another program.
bool copyPath(const char16_t *path, wchar_t (&buffer)[MAX_PATH])
{
    for (int i = 0; i < MAX_PATH; ++i) {
        buffer[i] = static_cast<wchar_t>(path[i]);
        if (path[i] == 0)
            return true;
    }
    return false;
}

} // namespace

namespace shell {

bool openProgram(const char16_t *program, const char16_t *workingFolder)
{
    wchar_t file[MAX_PATH];
    wchar_t directory[MAX_PATH];
    if (!copyPath(program, file) || !copyPath(workingFolder, directory))
        return false;

    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_WAITFORINPUTIDLE;
    request.hwnd = nullptr;
    request.lpVerb = L"open";
    request.lpFile = file;
    request.lpParameters = nullptr;
    request.lpDirectory = directory;
    request.nShow = SW_SHOWNORMAL;
    // The process handle asked for is left open: the installer quits right after the start.
    return ShellExecuteExW(&request) != FALSE;
}

} // namespace shell
