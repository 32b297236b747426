// SPDX-License-Identifier: MIT
// Removal of the previous installation, seen through a whole download-and-install run.
#include "mainwindow.h"

#include "messagelog.h"
#include "progressrecord.h"
#include "road.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// These texts serve as keys: the record is asked for the bar values seen under them, and cancel()
// compares them with the status. They have to match the window's wording to the letter.
const QString windowsPhase = "Uninstalling Windows files...";
const QString macPhase = "Uninstalling macOS files...";

// Paths ending in '/' are folders, the rest files.
void lay(const Road &road, const QStringList &paths)
{
    for (const QString &path : paths) {
        // mkpath() creates missing parents as well, and an empty folder can only be laid by this
        // branch.
        if (path.endsWith('/'))
            QDir().mkpath(road.stick(path));
        else
            road.put(path);
    }
}

// Lines keep the order in which they were logged, so comparing the result checks the order of
// deletion as well as the names.
QStringList deletingLines(const MessageLog &log)
{
    QStringList lines;
    for (const QString &line : log.lines()) {
        if (line.startsWith("deleting"))
            lines << line;
    }
    return lines;
}

} // namespace

// Both data-driven tests lay files on a stick, serve a small archive, open the window and press
// its button, then compare the whole tree and the progress bar. removes() lets the run finish,
// while cancel() presses again at a chosen bar value and then installs once more.
// linksAreNotFollowed() checks that removal stays on the stick when names there are links to the
// outside.
class TestRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void removes_data();
    void removes();
    void cancel_data();
    void cancel();
    void linksAreNotFollowed();
};

void TestRemoval::initTestCase()
{
    Road::server();
}

// The Windows phase has as many steps as listed names plus five, and the bar shows the whole part
// of 100 * done / steps. With three names there are eight steps: 12.5 shows as 12, then 25, then
// 37.5 as 37. An empty list means that no value was seen in that phase.
void TestRemoval::removes_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<int>>("windowsBar");
    QTest::addColumn<QList<int>>("macBar");
    QTest::addColumn<QStringList>("deleting");

    // The bar's last value in each row, 0, comes from the start of the extraction, which resets
    // the bar before it shows "Installing...".

    const QStringList other = {"Autorun.inf", "data.txt", "keep.exe", "audio/", "audio/a.txt"};
    // Autorun.inf goes even when neither installation is present, while keep.exe and the audio
    // folder stay because they lie outside the Windows folder.
    QTest::newRow("neither Windows nor bundle")
        << other << QStringList{"audio/", "audio/a.txt", "data.txt", "fresh.txt", "keep.exe"}
        << QList<int>() << QList<int>() << QStringList();
    // Only the bundle is taken from OSX: its neighbour other.txt and the folder itself stay.
    QTest::newRow("bundle only")
        << other + QStringList{"OSX/VexaLive.app/Contents/MacOS/VexaLive", "OSX/other.txt"}
        << QStringList{"OSX/", "OSX/other.txt", "audio/", "audio/a.txt", "data.txt", "fresh.txt",
                       "keep.exe"}
        << QList<int>() << QList<int>({0, 100, 0}) << QStringList{"deleting OSX app"};
    // With no listed names the five fixed steps remain, each worth 20.
    QTest::newRow("Windows only, nothing listed")
        << QStringList{"Windows/readme.txt", "Windows/audio/a.wav", "Windows/tls/x.dll"}
        << QStringList{"Windows/", "Windows/readme.txt", "fresh.txt"}
        << QList<int>({0, 20, 40, 60, 80, 100, 0}) << QList<int>() << QStringList();
    // Endings match in any letter case and names sort without regard to case, so logo.ICO comes
    // before Qt6Core.DLL. The folder x.dll is listed and logged but survives with its content.
    // Hidden files and files in sub are not listed, and a plain file called translations stays.
    // The Windows values end at 100 here because the macOS phase follows, and the extraction's
    // reset is recorded there.
    QTest::newRow("both, five listed")
        << QStringList{"Windows/VexaLive.exe", "Windows/Qt6Core.DLL", "Windows/logo.ICO",
                       "Windows/sound.wav", "Windows/.hidden.exe", "Windows/readme.txt",
                       "Windows/x.dll/inner.txt", "Windows/sub/deep.exe", "Windows/audio/a.txt",
                       "Windows/mediaservice/m.dll", "Windows/platforms/", "Windows/multimedia/",
                       "Windows/tls/", "Windows/translations", "OSX/VexaLive.app/Info.plist"}
        << QStringList{"OSX/", "Windows/", "Windows/.hidden.exe", "Windows/readme.txt",
                       "Windows/sub/", "Windows/sub/deep.exe", "Windows/translations",
                       "Windows/x.dll/", "Windows/x.dll/inner.txt", "fresh.txt"}
        << QList<int>({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}) << QList<int>({0, 100, 0})
        << QStringList{"deleting \"logo.ICO\"", "deleting \"Qt6Core.DLL\"",
                       "deleting \"sound.wav\"", "deleting \"VexaLive.exe\"",
                       "deleting \"x.dll\"", "deleting OSX app"};
    QTest::newRow("three listed")
        << QStringList{"Windows/a.exe", "Windows/b.dll", "Windows/c.ico"}
        << QStringList{"Windows/", "fresh.txt"}
        << QList<int>({0, 12, 25, 37, 50, 62, 75, 87, 100, 0}) << QList<int>()
        << QStringList{"deleting \"a.exe\"", "deleting \"b.dll\"", "deleting \"c.ico\""};
}

void TestRemoval::removes()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, windowsBar);
    QFETCH(QList<int>, macBar);
    QFETCH(QStringList, deleting);

    Road road;
    lay(road, before);
    road.serveArchive(zipBytes({{"fresh.txt", "new"}}));
    QVERIFY(road.open());
    // The record and the log are created after open() and before the press, so they cover the run
    // and not what opening the window causes.
    ProgressRecord record(&road.window());
    MessageLog log;
    road.press();
    QVERIFY(road.waitFor("Installer ready."));

    QCOMPARE(road.tree(), after);
    QCOMPARE(record.during(windowsPhase), windowsBar);
    QCOMPARE(record.during(macPhase), macBar);
    // With neither phase shown, the status still reads as the download left it when the extraction
    // resets the bar, so the 0 is recorded under that text.
    if (windowsBar.isEmpty() && macBar.isEmpty())
        QCOMPARE(record.during("Download ready."), QList<int>({0}));
    QCOMPARE(deletingLines(log), deleting);
}

// atStatus and atValue name the bar change that triggers the second press; after and bar tell what
// must be left. The press is handled at the next check, one step after the value was shown.
void TestRemoval::cancel_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("atStatus");
    QTest::addColumn<int>("atValue");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("bar");

    const QStringList three = {"Windows/a.exe", "Windows/b.dll", "Windows/c.ico"};
    // A press handled in the first event processing still lets the first name go.
    QTest::newRow("first events, three listed")
        << three << windowsPhase << 0 << QStringList{"Windows/", "Windows/b.dll", "Windows/c.ico"} << 0;
    // Without listed names the first step is the audio folder, so that one is gone while tls is
    // untouched.
    QTest::newRow("first events, nothing listed")
        << QStringList{"Windows/audio/a.txt", "Windows/tls/t.txt"} << windowsPhase << 0
        << QStringList{"Windows/", "Windows/tls/", "Windows/tls/t.txt"} << 0;
    // 12 is shown after one of eight steps. The second name goes before the press is handled,
    // which leaves c.ico and a bar still at 12.
    QTest::newRow("after the second name")
        << three << windowsPhase << 12 << QStringList{"Windows/", "Windows/c.ico"} << 12;
    // Cancelled at a folder step's check: the bar keeps the value from before that step.
    QTest::newRow("after the first folder")
        << three << windowsPhase << 37 << QStringList{"Windows/"} << 37;
    const QStringList bundle = {"OSX/", "OSX/VexaLive.app/", "OSX/VexaLive.app/Info.plist"};
    // At 100 the Windows phase has done its steps but the bundle has not been touched, so it must
    // still be complete.
    QTest::newRow("move into the bundle")
        << three + QStringList{"OSX/VexaLive.app/Info.plist"} << windowsPhase << 100
        << bundle + QStringList{"Windows/"} << 100;
    QTest::newRow("macOS phase's first events")
        << three + QStringList{"OSX/VexaLive.app/Info.plist"} << macPhase << 0
        << bundle + QStringList{"Windows/"} << 0;
    // Everything is gone by the last check, yet the run counts as cancelled.
    QTest::newRow("final events")
        << three + QStringList{"OSX/VexaLive.app/Info.plist"} << macPhase << 100
        << QStringList{"OSX/", "Windows/"} << 100;
}

void TestRemoval::cancel()
{
    QFETCH(QStringList, before);
    QFETCH(QString, atStatus);
    QFETCH(int, atValue);
    QFETCH(QStringList, after);
    QFETCH(int, bar);

    Road road;
    lay(road, before);
    road.serveArchive(zipBytes({{"fresh.txt", "new"}}));
    QVERIFY(road.open());
    ProgressRecord record(&road.window());
    bool pressed = false;
    // The record stays attached during the second run, which passes the same status and value
    // again. The pressed flag keeps that run from being cancelled too.
    record.onValue = [&](const QString &status, int value) {
        if (!pressed && status == atStatus && value == atValue) {
            pressed = true;
            // The press is queued instead of made inside the value change, so it arrives during
            // event processing, as a real click would.
            QTimer::singleShot(0, &road.window(), [&road] { road.press(); });
        }
    };
    road.press();
    QVERIFY(road.waitFor("Uninstall aborted"));
    QVERIFY(pressed);
    QCOMPARE(road.button(), QString("Install"));
    QVERIFY(road.buttonEnabled());
    QCOMPARE(road.bar(), bar);
    QTest::qWait(250); // no extraction may follow
    QCOMPARE(road.tree(), after);
    QCOMPARE(road.status(), QString("Uninstall aborted"));

    // The next download replaces the unopened archive object and installs.
    road.press();
    QVERIFY(road.waitFor("Installer ready."));
    // The archive holds just this file, so its content shows that the second run got as far as
    // extracting.
    QCOMPARE(road.read("fresh.txt"), QByteArray("new"));
}

void TestRemoval::linksAreNotFollowed()
{
    QTemporaryDir outside;
    QDir().mkpath(outside.path() + "/folder");
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(outside.path() + "/folder/precious.exe").open(QIODevice::WriteOnly);
    QFile(outside.path() + "/file.txt").open(QIODevice::WriteOnly);
    Road road;
    lay(road, {"Windows/VexaLive.exe", "OSX/"});
    // Each link takes a name that removal deals with in a different way: a folder name, a listed
    // ending, a folder name pointing to a file, and the bundle. Following the first, second or
    // last would reach the folder outside.
    QVERIFY(QFile::link(outside.path() + "/folder", road.stick("Windows/audio")));
    QVERIFY(QFile::link(outside.path() + "/folder", road.stick("Windows/tools.dll")));
    QVERIFY(QFile::link(outside.path() + "/file.txt", road.stick("Windows/platforms")));
    QVERIFY(QFile::link(outside.path() + "/folder", road.stick("OSX/VexaLive.app")));
    road.serveArchive(zipBytes({{"fresh.txt", "new"}}));
    QVERIFY(road.open());
    road.press();
    QVERIFY(road.waitFor("Installer ready."));

    // Checks the targets first: removing a link must leave what it points to in place.
    QVERIFY(QFileInfo::exists(outside.path() + "/folder/precious.exe"));
    QVERIFY(QFileInfo::exists(outside.path() + "/file.txt"));
    // The links named like the folders go; one named like a folder but pointing to a file
    // stays, as a file of that name would.
    QCOMPARE(road.tree(), QStringList({"OSX/", "Windows/", "Windows/platforms@", "fresh.txt"}));
}

QTEST_MAIN(TestRemoval)
#include "tst_removal.moc"
