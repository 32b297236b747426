// SPDX-License-Identifier: MIT
// One line per check on standard output; the program fails if any check did.
#pragma once

#include <cstdio>

inline int failedChecks = 0;

inline bool check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    std::fflush(stdout);
    if (!ok)
        ++failedChecks;
    return ok;
}
