// SPDX-License-Identifier: MIT
#include "driveletters.h"

namespace {

// Letters go by position in a list of volume keys that only grows, while a hash rebuilt on each
// update holds what is mounted now. A lookup goes from letter to index to key to mounted volume,
// so a letter whose volume is gone finds nothing until the same key returns.
constexpr qsizetype letterCount = 'Z' - 'C' + 1;

// Neither a device name nor a mount point holds a zero character.
QString keyOf(const MountedVolume &volume)
{
    return QString::fromLocal8Bit(volume.device) + QChar(0) + volume.root;
}

QString letterPath(qsizetype index)
{
    return QString(QChar(char16_t(u'C' + index))) + QStringLiteral(":/");
}

// Index of the letter of "E:", "e:/Windows" and the like; -1 for anything else.
qsizetype letterIndex(const QString &drivePath)
{
    if (drivePath.size() < 2 || drivePath.at(1) != u':')
        return -1;
    // Folding the case first gives "e:" and "E:" the same index 2; A: and B: lie below the range
    // and give -1.
    const char16_t letter = drivePath.at(0).toUpper().unicode();
    return letter >= u'C' && letter <= u'Z' ? letter - u'C' : -1;
}

} // namespace

void DriveLetters::update(const QList<MountedVolume> &mounted)
{
    mountedNow.clear();
    for (const MountedVolume &volume : mounted) {
        const QString key = keyOf(volume);
        mountedNow.insert(key, volume);
        // A known key keeps its index, so a volume mounted again gets its old letter. Once all 24
        // letters are given, a further new volume gets none and drives() leaves it out.
        if (!keys.contains(key) && keys.size() < letterCount)
            keys.append(key);
    }
}

QList<Drive> DriveLetters::drives() const
{
    QList<Drive> result;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto found = mountedNow.constFind(keys.at(i));
        if (found == mountedNow.constEnd())
            continue;
        result.append({letterPath(i), letterPath(i), found->displayName, found->name,
                       found->fileSystemType, found->readOnly});
    }
    return result;
}

const MountedVolume *DriveLetters::volumeAt(const QString &drivePath) const
{
    const qsizetype index = letterIndex(drivePath);
    if (index < 0 || index >= keys.size())
        return nullptr;
    const auto found = mountedNow.constFind(keys.at(index));
    // The pointer leads into mountedNow and holds only until the next update().
    return found == mountedNow.constEnd() ? nullptr : &*found;
}

QString DriveLetters::localPath(const QString &drivePath) const
{
    if (drivePath.size() < 2 || drivePath.at(1) != u':')
        return drivePath;
    const MountedVolume *volume = volumeAt(drivePath);
    // As a letter without a volume on Windows: every use of the path fails, even as root.
    if (!volume)
        return QStringLiteral("/dev/null/") + drivePath;
    // With the root "/media/user/VEXA", "E:" gives the root itself, while "E:Windows" and
    // "E:/Windows" both give "/media/user/VEXA/Windows".
    QString rest = drivePath.mid(2);
    if (rest.isEmpty())
        return volume->root;
    if (!rest.startsWith(u'/'))
        rest.prepend(u'/');
    // The root "/" becomes empty here, so "C:/etc" on it gives "/etc" and not "//etc".
    QString root = volume->root;
    if (root.endsWith(u'/'))
        root.chop(1);
    return root + rest;
}

QString DriveLetters::volumeIdentity(const QString &drive) const
{
    const MountedVolume *volume = volumeAt(drive);
    return volume ? keyOf(*volume) : QString();
}
