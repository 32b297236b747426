// SPDX-License-Identifier: MIT
#include "drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace drives {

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

} // namespace drives
