// SPDX-License-Identifier: MIT
// Records what the window asks the shell to start, and answers as the test says.
#pragma once

#include <QList>
#include <QString>

namespace shell_double {

struct Request
{
    QString program;
    QString workingFolder;
};

void reset(bool answer = true);
QList<Request> requests();

} // namespace shell_double
