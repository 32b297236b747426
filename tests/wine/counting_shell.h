// SPDX-License-Identifier: MIT
// Sees every request the shell layer makes. The layer is built with ShellExecuteExW renamed to
// counting_ShellExecuteExW, which notes the request and hands it on to the real one.
#pragma once

#include <cstdint>
#include <string>

namespace counting_shell {

struct Request
{
    std::uint32_t size = 0;       // cbSize
    std::uint32_t mask = 0;       // fMask
    bool ownerWindow = false;     // hwnd set
    bool hasVerb = false, hasParameters = false, hasDirectory = false;
    std::wstring verb, file, parameters, directory;
    int show = -1;                // nShow
    bool otherFieldsSet = false;  // any of the fields the layer must leave zero
    bool processHandle = false;   // hProcess handed back
};

void reset();
int calls();
// The last request, as the layer filled it in, and whether the shell handed back a handle.
const Request &last();

} // namespace counting_shell
