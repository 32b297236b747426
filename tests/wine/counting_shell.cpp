// SPDX-License-Identifier: MIT
#include "counting_shell.h"

#include <windows.h>
#include <shellapi.h>

// Takes the shell layer's call, copies the request into one shared record, then makes the real
// call and returns its result. Tests read the record through calls() and last() and clear it with
// reset().
extern "C" BOOL WINAPI counting_ShellExecuteExW(SHELLEXECUTEINFOW *request);

namespace {
int count = 0;
counting_shell::Request seen;

// Null and empty text both come out empty here; the separate has... flags keep them apart.
std::wstring text(const wchar_t *value)
{
    return value ? std::wstring(value) : std::wstring();
}
} // namespace

namespace counting_shell {

void reset()
{
    count = 0;
    seen = {};
}

int calls()
{
    return count;
}

const Request &last()
{
    return seen;
}

} // namespace counting_shell

extern "C" BOOL WINAPI counting_ShellExecuteExW(SHELLEXECUTEINFOW *request)
{
    ++count;
    seen = {};
    seen.size = request->cbSize;
    seen.mask = request->fMask;
    seen.ownerWindow = request->hwnd != nullptr;
    seen.hasVerb = request->lpVerb != nullptr;
    seen.verb = text(request->lpVerb);
    seen.file = text(request->lpFile);
    seen.hasParameters = request->lpParameters != nullptr;
    seen.parameters = text(request->lpParameters);
    seen.hasDirectory = request->lpDirectory != nullptr;
    seen.directory = text(request->lpDirectory);
    seen.show = request->nShow;
    // Read before the real call, because the shell itself fills in hInstApp and hProcess.
    seen.otherFieldsSet = request->hInstApp || request->lpIDList || request->lpClass
        || request->hkeyClass || request->dwHotKey || request->hIcon || request->hProcess;
    const BOOL started = ShellExecuteExW(request);
    seen.processHandle = request->hProcess != nullptr;
    // The handle is closed here, so the value left in the request no longer names an open handle.
    if (request->hProcess)
        CloseHandle(request->hProcess);
    return started;
}
