// SPDX-License-Identifier: MIT
// Drive letters for the mounted volumes: given once, kept while volumes come and go, never
// passed on; and where the paths on them lead.
#include "driveletters.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// "sdb1@/media/a": a volume on that device mounted at that root.
QList<MountedVolume> volumes(const QStringList &entries)
{
    QList<MountedVolume> result;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(u'@');
        // The mount point serves as the display name too, since the tests using this helper look
        // only at letters, paths and identities.
        result.append({parts.at(0).toLocal8Bit(), parts.at(1), parts.at(1), "label", "ext4", false});
    }
    return result;
}

// "E: /media/a" for each drive listed.
QStringList lettered(const DriveLetters &letters)
{
    QStringList result;
    for (const Drive &drive : letters.drives()) {
        // Cuts "E:/" to "E:" and resolves that, so an entry shows both the letter given and where
        // it leads.
        const QString letter = drive.path.left(2);
        result << letter + ' ' + letters.localPath(letter);
    }
    return result;
}

// One object takes the listings in turn, so the outcome depends on the whole sequence and not just
// on the last listing.
DriveLetters afterSteps(const QList<QStringList> &steps)
{
    DriveLetters letters;
    for (const QStringList &step : steps)
        letters.update(volumes(step));
    return letters;
}

// Nothing can be listed, made or deleted there, whatever the rights.
bool unusable(const QString &path)
{
    // mkpath() comes last because it would really make the folder: a relative or existing path is
    // turned down before anything is created.
    return QFileInfo(path).isAbsolute() && !QFileInfo::exists(path) && !QDir().mkpath(path);
}

} // namespace

// Each slot builds its own DriveLetters, so no letter given in one test or row carries over to
// another.
class TestDriveLetters : public QObject
{
    Q_OBJECT

private slots:
    void letters_data();
    void letters();
    void lettersRunOut();
    void drivesCarryTheVolume();
    void paths_data();
    void paths();
    void identity();
};

// A row holds successive listings and the drives expected after the last one, in the order of
// their letters.
void TestDriveLetters::letters_data()
{
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::addColumn<QStringList>("drives");
    const QStringList abc = {"sda1@/", "sdb1@/media/a", "sdc1@/media/b"};
    QTest::newRow("first listing, in the system's order")
        << QList<QStringList>{abc} << QStringList{"C: /", "D: /media/a", "E: /media/b"};
    QTest::newRow("listed in another order")
        << QList<QStringList>{abc, {"sdc1@/media/b", "sda1@/", "sdb1@/media/a"}}
        << QStringList{"C: /", "D: /media/a", "E: /media/b"};
    QTest::newRow("a volume gone")
        << QList<QStringList>{abc, {"sda1@/", "sdc1@/media/b"}} << QStringList{"C: /", "E: /media/b"};
    // D: stays reserved for /media/a while it is away, so /media/c gets F:, the next letter not
    // yet given, although it is listed first.
    QTest::newRow("a new volume does not take a gone one's letter")
        << QList<QStringList>{abc, {"sda1@/", "sdc1@/media/b"}, {"sdd1@/media/c", "sda1@/", "sdc1@/media/b"}}
        << QStringList{"C: /", "E: /media/b", "F: /media/c"};
    // The second listing takes away D: and E:, the third gives F: to /media/c, and the fourth
    // brings the first two back. The root volume is missing from the last listing, so C: is not
    // shown.
    QTest::newRow("a volume back takes its own letter")
        << QList<QStringList>{abc, {"sda1@/"}, {"sdd1@/media/c", "sda1@/"}, {"sdc1@/media/b", "sdd1@/media/c", "sdb1@/media/a"}}
        << QStringList{"D: /media/a", "E: /media/b", "F: /media/c"};
    // A stick pulled and another put in gets the same device, or the same mount point.
    QTest::newRow("same device, other root")
        << QList<QStringList>{{"sdb1@/media/a"}, {"sdb1@/media/other"}} << QStringList{"D: /media/other"};
    // In this row and the one before, the first volume took C:. Device and mount point together
    // tell volumes apart, so a change in either makes a new volume, which gets D:.
    QTest::newRow("same root, other device")
        << QList<QStringList>{{"sdb1@/media/a"}, {"sdc1@/media/a"}} << QStringList{"D: /media/a"};
    QTest::newRow("nothing mounted any more")
        << QList<QStringList>{abc, {}} << QStringList{};
}

void TestDriveLetters::letters()
{
    QFETCH(QList<QStringList>, steps);
    QFETCH(QStringList, drives);
    QCOMPARE(lettered(afterSteps(steps)), drives);
}

// C: to Z: are 24 letters: volume 0 takes C:, volume 23 takes Z:, and volume 24, the last of the
// 25, gets none.
void TestDriveLetters::lettersRunOut()
{
    QStringList many;
    // One arg() fills both places of %1, giving "sd23@/media/23" for volume 23.
    for (int i = 0; i < 25; ++i)
        many << QString("sd%1@/media/%1").arg(i);
    DriveLetters letters;
    letters.update(volumes(many));
    const QList<Drive> drives = letters.drives();
    QCOMPARE(drives.size(), 24);
    QCOMPARE(drives.last().path, QString("Z:/"));
    QCOMPARE(letters.localPath("Z:"), QString("/media/23"));

    // The volume past Z: still has none when one with a letter goes.
    letters.update(volumes(many.mid(1)));
    // Without volume 0 there are 24 volumes left, of which 23 have the letters D: to Z:. The freed
    // C: is not passed on.
    QCOMPARE(letters.drives().size(), 23);
    QCOMPARE(letters.drives().first().path, QString("D:/"));
}

void TestDriveLetters::drivesCarryTheVolume()
{
    DriveLetters letters;
    letters.update({{"/dev/sdb1", "/media/user/VEXA", "VEXA Live", "VEXA", "vfat", true}});
    // value(0) gives an empty Drive when the list is empty, so the comparisons fail where at(0)
    // would stop the run.
    const Drive drive = letters.drives().value(0);
    // The first volume seen gets C:, even when it is not mounted at the root.
    QCOMPARE(drive.absoluteFilePath, QString("C:/"));
    QCOMPARE(drive.path, QString("C:/"));
    QCOMPARE(drive.displayName, QString("VEXA Live"));
    QCOMPARE(drive.name, QString("VEXA"));
    QCOMPARE(drive.fileSystemType, QByteArray("vfat"));
    QVERIFY(drive.readOnly);
}

// The rows rely on the volumes set up in paths(): C: is the root, D: a stick, and E: was given to
// a volume that has since gone.
void TestDriveLetters::paths_data()
{
    QTest::addColumn<QString>("drivePath");
    QTest::addColumn<QString>("local"); // empty: a path where nothing can be done
    QTest::newRow("root volume") << "C:" << "/";
    QTest::newRow("root volume with a slash") << "C:/" << "/";
    QTest::newRow("below the root volume") << "C:/Windows/VexaLive.exe" << "/Windows/VexaLive.exe";
    QTest::newRow("a stick") << "D:" << "/media/user/VEXA";
    QTest::newRow("below a stick") << "D:/Windows" << "/media/user/VEXA/Windows";
    QTest::newRow("small letter") << "d:/Windows" << "/media/user/VEXA/Windows";
    // Windows would take this relative to the drive's current folder; here it counts from the
    // volume's root.
    QTest::newRow("no slash after the colon") << "D:Windows" << "/media/user/VEXA/Windows";
    QTest::newRow("volume gone") << "E:" << "";
    QTest::newRow("below a volume gone") << "E:/Windows/VexaLive.exe" << "";
    QTest::newRow("letter never given") << "F:/Windows" << "";
    QTest::newRow("letter before C:") << "A:" << "";
    // A path without a drive letter comes back unchanged.
    QTest::newRow("no drive") << "/tmp/x" << "/tmp/x";
}

void TestDriveLetters::paths()
{
    QFETCH(QString, drivePath);
    QFETCH(QString, local);
    const DriveLetters letters = afterSteps(
        {{"sda1@/", "sdb1@/media/user/VEXA", "sdc1@/media/other"}, {"sda1@/", "sdb1@/media/user/VEXA"}});
    const QString path = letters.localPath(drivePath);
    // The row does not fix which path comes back, only that neither it nor a file below it can be
    // used.
    if (local.isEmpty())
        QVERIFY2(unusable(path) && unusable(path + "/Autorun.inf"), qPrintable(path));
    else
        QCOMPARE(path, local);
}

void TestDriveLetters::identity()
{
    DriveLetters letters;
    letters.update(volumes({"sda1@/", "sdb1@/media/VEXA"}));
    const QString stick = letters.volumeIdentity("D:");
    QVERIFY(!stick.isEmpty());
    QVERIFY(stick != letters.volumeIdentity("C:"));
    // The letter's case and whatever follows the colon make no difference to the identity.
    QCOMPARE(letters.volumeIdentity("d:/Windows"), stick);
    QCOMPARE(letters.volumeIdentity("E:"), QString());

    letters.update(volumes({"sda1@/"}));
    QCOMPARE(letters.volumeIdentity("D:"), QString());
    // Another stick at the same mount point takes a new letter and is another volume.
    letters.update(volumes({"sdc1@/media/VEXA", "sda1@/"}));
    // D: remains reserved for the absent first stick, so it has no identity now and the new stick
    // is found under E:.
    QCOMPARE(letters.volumeIdentity("D:"), QString());
    QVERIFY(!letters.volumeIdentity("E:").isEmpty());
    QVERIFY(letters.volumeIdentity("E:") != stick);
    // The first stick back: its letter, and the identity it had.
    letters.update(volumes({"sdb1@/media/VEXA", "sda1@/"}));
    // The identity must outlast the absence, so that equal values before and after mean the same
    // volume.
    QCOMPARE(letters.volumeIdentity("D:"), stick);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestDriveLetters)
#include "tst_driveletters.moc"
