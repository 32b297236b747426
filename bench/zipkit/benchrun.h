// SPDX-License-Identifier: MIT
// Timing one extraction, by the kit in this process or by an outside program.
#pragma once

#include <string>
#include <vector>

struct RunResult
{
    bool ok = false;
    double seconds = 0;
    long peakKb = 0; // peak resident memory of whoever extracted
};

// The kit's extraction; the time runs until the task has completed, its flush included.
RunResult runKit(const std::string &archive, const std::string &target);

// An outside program; with `syncAfter` the time includes a sync(1) of everything.
RunResult runProgram(const std::vector<std::string> &argv, bool syncAfter);

void removeTree(const std::string &path);
bool makeFolder(const std::string &path);
long currentPeakKb();
bool programExists(const std::string &name);
