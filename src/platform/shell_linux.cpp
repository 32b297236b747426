// SPDX-License-Identifier: MIT
// Starts the program the drive path names, in the folder the drive path names.
#include "shell.h"

#include "drives.h"

#include <QProcess>
#include <QString>

namespace shell {

bool openProgram(const char16_t *program, const char16_t *workingFolder)
{
    const QString file = drives::localPath(QString::fromUtf16(program));
    const QString folder = drives::localPath(QString::fromUtf16(workingFolder));
    return QProcess::startDetached(file, {}, folder);
}

} // namespace shell
