// SPDX-License-Identifier: MIT
// Starting a program the way Explorer's "open" does.
#pragma once

namespace shell {

// Starts `program` with `workingFolder` as its current folder, no arguments and a normal
// window, without waiting for it to end. Both are terminated 16-bit strings as built from
// drive paths ("E:/Windows/VexaLive.exe"). Returns false when the program could not be started.
bool openProgram(const char16_t *program, const char16_t *workingFolder);

} // namespace shell
