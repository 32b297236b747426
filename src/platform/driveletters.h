// SPDX-License-Identifier: MIT
// Drive letters for a system that has none, given as Windows gives them: a volume keeps its
// letter while the process runs, a new volume takes the next free letter from C: on, and a
// letter never passes to another volume. Fed with the mounted volumes at every use, so that
// it can be driven with any list.
#pragma once

#include "drives.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct MountedVolume
{
    QByteArray device; // what QStorageInfo::device() gives, e.g. "/dev/sdb1"
    QString root;      // the mount point, e.g. "/media/user/VEXA"
    QString displayName;
    QString name; // the volume label
    QByteArray fileSystemType;
    bool readOnly = false;
};

class DriveLetters
{
public:
    // Takes the volumes mounted now, in the system's order; new ones are lettered in it.
    void update(const QList<MountedVolume> &mounted);

    // The lettered volumes mounted now, in the order of their letters.
    QList<Drive> drives() const;
    // As drives::localPath. A drive path whose letter holds no volume now maps below a file,
    // where nothing can be listed, deleted, made or started.
    QString localPath(const QString &drivePath) const;
    // As drives::volumeIdentity: the volume's device and mount root.
    QString volumeIdentity(const QString &drive) const;

private:
    const MountedVolume *volumeAt(const QString &drivePath) const;

    QStringList keys; // keys.at(i) is the volume of the letter C: + i
    QHash<QString, MountedVolume> mountedNow;
};
