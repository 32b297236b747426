// SPDX-License-Identifier: MIT
// The system's drives as the stick search sees them, and where a path on a drive lives in the
// file system. On Windows this is Qt's own view; elsewhere drive letters are made up.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct Drive
{
    QString absoluteFilePath; // as QFileInfo::absoluteFilePath() of the QDir::drives() entry
    QString path;             // as QFileInfo::path(), e.g. "E:/"
    QString displayName;      // the storage's QStorageInfo::displayName()
    QString name;             // the volume label, QStorageInfo::name()
    QByteArray fileSystemType;
    bool readOnly = false;
};

namespace drives {

// Every drive, in the order QDir::drives() lists them.
QList<Drive> list();

// Maps a path that starts with a drive letter and colon ("E:", "E:/Windows") to the path the
// file system uses for it. Other paths come back unchanged.
QString localPath(const QString &drivePath);

// What tells the volume now on a drive ("E:") from every other volume; empty when the drive
// holds no volume. Equal values mean the same volume, so a stick swapped for another under the
// same letter gives another value.
QString volumeIdentity(const QString &drive);

} // namespace drives
