// SPDX-License-Identifier: MIT
// Linux has no drive letters: each mounted, ready volume is given one, and keeps it, as
// DriveLetters tells.
#include "drives.h"

#include "driveletters.h"

#include <QStorageInfo>

namespace {

// Volumes come and go between any two calls, so every call takes the list afresh.
const DriveLetters &letters()
{
    static DriveLetters given;
    QList<MountedVolume> mounted;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            mounted.append({volume.device(), volume.rootPath(), volume.displayName(),
                            volume.name(), volume.fileSystemType(), volume.isReadOnly()});
    }
    given.update(mounted);
    return given;
}

} // namespace

namespace drives {

QList<Drive> list()
{
    return letters().drives();
}

QString localPath(const QString &drivePath)
{
    return letters().localPath(drivePath);
}

QString volumeIdentity(const QString &drive)
{
    return letters().volumeIdentity(drive);
}

} // namespace drives
