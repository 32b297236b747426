// SPDX-License-Identifier: MIT
// Running the kit's tasks to their end in tests.
#pragma once

#include <string>

class CkTask;

namespace kithelpers {

// Polls like the window does; false if the task has not finished within the time.
bool waitFinished(const CkTask &task, int seconds = 60);

struct Outcome
{
    bool opened = false;
    int status = 0;
    int result = 0;
    int percent = 0;
    std::string log; // the task's log
};

// Opens the archive, extracts it into `target` and waits for the end.
Outcome extract(const std::string &archive, const std::string &target);

} // namespace kithelpers
