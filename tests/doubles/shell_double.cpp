// SPDX-License-Identifier: MIT
#include "shell_double.h"

#include "platform/shell.h"

namespace {
// Starts nothing: openProgram() notes each program and folder and returns the answer last given to
// reset(), which also empties the list. The answer is true until then.
QList<shell_double::Request> recorded;
bool nextAnswer = true;
} // namespace

namespace shell_double {

void reset(bool answer)
{
    recorded.clear();
    nextAnswer = answer;
}

QList<Request> requests()
{
    return recorded;
}

} // namespace shell_double

namespace shell {

bool openProgram(const char16_t *program, const char16_t *workingFolder)
{
    recorded.append({QString::fromUtf16(program), QString::fromUtf16(workingFolder)});
    return nextAnswer;
}

} // namespace shell
