// SPDX-License-Identifier: MIT
#include "drives.h"

#include "volume_win.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace drives {

// Answers from Qt's drive list and the Win32 volume identity. The letters are the system's own, so
// paths pass through unchanged and nothing is kept between calls.
QList<Drive> list()
{
    QList<Drive> result;
    for (const QFileInfo &drive : QDir::drives()) {
        const QStorageInfo storage(drive.path());
        result.append({drive.absoluteFilePath(), drive.path(), storage.displayName(),
                       storage.name(), storage.fileSystemType(), storage.isReadOnly()});
    }
    return result;
}

QString localPath(const QString &drivePath)
{
    return drivePath;
}

QString volumeIdentity(const QString &drive)
{
    // Only the character before the colon is passed on, so "E:" and "E:/Windows" give the same
    // identity.
    if (drive.size() < 2 || drive.at(1) != u':')
        return {};
    return QString::fromStdWString(volume_win::identity(wchar_t(drive.at(0).unicode())));
}

} // namespace drives
