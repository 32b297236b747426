// SPDX-License-Identifier: MIT
// Linux has no drive letters: each mounted, ready volume becomes one, from C: on, in the order
// the system lists the volumes.
#include "drives.h"

#include <QStorageInfo>

namespace {

QList<QStorageInfo> letteredVolumes()
{
    QList<QStorageInfo> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            volumes.append(volume);
    }
    return volumes.mid(0, 'Z' - 'C' + 1);
}

QString letterPath(qsizetype index)
{
    return QString(QChar(char16_t(u'C' + index))) + QStringLiteral(":/");
}

} // namespace

namespace drives {

QList<Drive> list()
{
    QList<Drive> result;
    const QList<QStorageInfo> volumes = letteredVolumes();
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const QStorageInfo &volume = volumes.at(i);
        result.append({letterPath(i), letterPath(i), volume.displayName(), volume.name(),
                       volume.fileSystemType(), volume.isReadOnly()});
    }
    return result;
}

QString localPath(const QString &drivePath)
{
    if (drivePath.size() < 2 || drivePath.at(1) != u':')
        return drivePath;
    const qsizetype index = drivePath.at(0).toUpper().unicode() - u'C';
    const QList<QStorageInfo> volumes = letteredVolumes();
    if (index < 0 || index >= volumes.size())
        return drivePath;
    QString root = volumes.at(index).rootPath();
    if (root.endsWith(u'/'))
        root.chop(1);
    return root + drivePath.mid(2);
}

} // namespace drives
