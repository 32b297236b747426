// SPDX-License-Identifier: MIT
// Drives for tests: letters mapped onto folders the test makes, with the labels it chooses.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace drives_double {

struct Entry
{
    QChar letter;
    QString folder;
    QString label;
    // What the system shows for the drive; when empty, the label, or the path without one.
    QString displayName = {};
    QByteArray fileSystemType = "FAT32";
    bool readOnly = false;
};

void set(const QList<Entry> &entries);
int listCalls();

} // namespace drives_double
