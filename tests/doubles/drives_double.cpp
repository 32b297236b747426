// SPDX-License-Identifier: MIT
#include "drives_double.h"

#include "platform/drives.h"

namespace {
QList<drives_double::Entry> table;
int calls = 0;
} // namespace

namespace drives_double {

void set(const QList<Entry> &entries)
{
    table = entries;
    calls = 0;
}

int listCalls()
{
    return calls;
}

} // namespace drives_double

namespace drives {

QList<Drive> list()
{
    ++calls;
    QList<Drive> result;
    for (const drives_double::Entry &entry : table) {
        const QString path = QString(entry.letter) + QStringLiteral(":/");
        QString displayName = entry.displayName;
        if (displayName.isEmpty())
            displayName = entry.label.isEmpty() ? path : entry.label;
        result.append({path, path, displayName, entry.label, entry.fileSystemType, entry.readOnly});
    }
    return result;
}

// The folder stands for the volume: a test that points a letter at another folder has put
// another volume under it.
QString volumeIdentity(const QString &drive)
{
    for (const drives_double::Entry &entry : table) {
        if (drive.size() >= 2 && drive.at(0) == entry.letter && drive.at(1) == u':')
            return entry.folder;
    }
    return {};
}

QString localPath(const QString &drivePath)
{
    for (const drives_double::Entry &entry : table) {
        if (drivePath.size() >= 2 && drivePath.at(0) == entry.letter && drivePath.at(1) == u':')
            return entry.folder + drivePath.mid(2);
    }
    return drivePath;
}

} // namespace drives
