// SPDX-License-Identifier: MIT
// The installation run: the archive opened and extracted on the kit's worker, polled by the
// window, and what the window shows at its end.
#include "mainwindow.h"

#include "drives_double.h"
#include "messagelog.h"
#include "progressrecord.h"
#include "road.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

bool pollRunning(const Road &road)
{
    return road.window().findChild<QTimer *>()->isActive();
}

// Zeros compress to almost nothing, so the download is quick and the extraction is not.
std::vector<testarchive::Entry> largeArchive()
{
    std::vector<testarchive::Entry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({"Windows/big" + std::to_string(i) + ".bin", std::string(48 << 20, '\0')});
    return entries;
}

// Each file on the stick is either whole or as it was before; no temporary is left.
void checkNoHalfWrittenFile(const Road &road)
{
    for (const QString &path : road.tree()) {
        if (path.endsWith('/'))
            continue;
        const QFileInfo info(road.stick(path));
        QVERIFY2(path.startsWith("Windows/big") && path.endsWith(".bin"), qPrintable(path));
        QCOMPARE(info.size(), qint64(48 << 20));
    }
}

// One file of each kind that the removal deletes, and one that it keeps.
const QStringList previousInstallation = {"Autorun.inf", "Windows/VexaLive.exe",
    "Windows/Qt6Core.dll", "Windows/platforms/qwindows.dll", "Windows/settings.ini",
    "OSX/VexaLive.app/Contents/Info.plist"};

void layPreviousInstallation(const QString &folder)
{
    for (const QString &relative : previousInstallation) {
        const QString path = folder + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(relative.toUtf8() + " of the old one") < 0)
            qFatal("cannot write %s", qPrintable(path));
    }
}

// Every path below `folder`, each file with its bytes, for comparing before and after.
QStringList contents(const QString &folder)
{
    QStringList result;
    for (const std::string &line : testfiles::tree(folder.toStdString())) {
        const QString path = QString::fromStdString(line);
        result << (path.endsWith('/') ? path : path + " = " + fileContent(folder + '/' + path));
    }
    return result;
}

// Runs `action` once, inside the removal's event processing, as its Windows phase begins.
void atRemovalStart(ProgressRecord &record, std::function<void()> action)
{
    record.onValue = [action = std::move(action), done = false](const QString &status, int) mutable {
        if (!done && status == "Uninstalling Windows files...") {
            done = true;
            action();
        }
    };
}

void pointStickAt(const QString &folder)
{
    QList<drives_double::Entry> drives = {{'C', QDir::tempPath(), "System"}};
    if (!folder.isEmpty())
        drives.append({'E', folder, "VEXA"});
    drives_double::set(drives);
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void completeInstallation();
    void archiveWithoutBytes();
    void entryThatCannotBeWritten();
    void cancelDuringExtraction();
    void taskEndsInsideCancelPause();
    void closingDuringExtraction();
    void closingDuringRemoval();
    void downloadThatIsNoArchive_data();
    void downloadThatIsNoArchive();
    void cancelledRemovalFreesArchive();
    void stickChangedBeforeInstall_data();
    void stickChangedBeforeInstall();
    void stickChangedDuringRemoval();
    void stickFoundAgain();
};

void TestInstallation::initTestCase()
{
    Road::server();
}

void TestInstallation::completeInstallation()
{
    Road road;
    road.put("Windows/VexaLive.exe", "old program");
    road.put("Windows/settings.ini", "user settings");
    QFile::setPermissions(road.stick("Windows/settings.ini"), QFileDevice::ReadOwner);
    std::string program(300000, 'x');
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = char(i * 7919 % 251);
    road.serveArchive(zipBytes({{"Windows/", "", testarchive::Kind::Folder},
                                {"Windows/VexaLive.exe", program},
                                {"Windows/settings.ini", "new settings"},
                                {"Windows/empty/", "", testarchive::Kind::Folder},
                                {"OSX/VexaLive.app/Contents/Info.plist", "<plist/>"}}));
    QVERIFY(road.open());
    ProgressRecord record(&road.window());
    road.press();
    QVERIFY(road.waitFor("Installing..."));
    QVERIFY(pollRunning(road));
    QVERIFY(road.waitFor("Installer ready."));

    QCOMPARE(road.bar(), 100);
    QCOMPARE(road.button(), QString("Start VEXA Live"));
    QVERIFY(road.buttonEnabled());
    QVERIFY(!pollRunning(road));
    QCOMPARE(road.read("Windows/VexaLive.exe"), QByteArray::fromStdString(program));
    QCOMPARE(road.read("Windows/settings.ini"), QByteArray("new settings")); // read-only, replaced
    QVERIFY(QFileInfo(road.stick("Windows/empty")).isDir());
    QCOMPARE(road.read("OSX/VexaLive.app/Contents/Info.plist"), QByteArray("<plist/>"));
    const QList<int> bar = record.during("Installing...");
    QVERIFY(std::is_sorted(bar.begin(), bar.end()));
    QCOMPARE(record.during("Installer ready.").value(0, 100), 100);
}

void TestInstallation::archiveWithoutBytes()
{
    Road road;
    road.serveArchive(zipBytes({{"Windows/", "", testarchive::Kind::Folder},
                                {"Windows/empty.txt", ""}, {"OSX/", "", testarchive::Kind::Folder}}));
    QVERIFY(road.open());
    ProgressRecord record(&road.window());
    road.press();
    QVERIFY(road.waitFor("Installer ready."));
    // The bar is reset before "Installing..." shows and does not move until the end.
    QCOMPARE(record.during("Installing..."), QList<int>());
    QCOMPARE(record.during("Installer ready."), QList<int>({100}));
    QCOMPARE(road.tree(), QStringList({"OSX/", "Windows/", "Windows/empty.txt"}));
}

void TestInstallation::entryThatCannotBeWritten()
{
    Road road;
    // A folder of the program's name: the removal leaves it, and no file can take its place.
    road.put("Windows/VexaLive.exe/locked.txt", "in the way");
    road.serveArchive(zipBytes({{"Windows/VexaLive.exe", "program"}, {"Windows/Qt6Core.dll", "lib"}}));
    QVERIFY(road.open());
    road.press();
    QVERIFY(road.waitFor("Installer error"));
    QCOMPARE(road.button(), QString("Install"));
    QVERIFY(road.buttonEnabled());
    QCOMPARE(road.read("Windows/Qt6Core.dll"), QByteArray("lib"));
    QCOMPARE(road.read("Windows/VexaLive.exe/locked.txt"), QByteArray("in the way"));
}

void TestInstallation::cancelDuringExtraction()
{
    Road road;
    road.serveArchive(zipBytes(largeArchive()));
    QVERIFY(road.open());
    road.press();
    QVERIFY(road.waitFor("Installing..."));
    road.press();
    QCOMPARE(road.button(), QString("Cancelling..."));
    QVERIFY(!road.buttonEnabled());
    QVERIFY(road.waitFor("Installer cancelled"));
    QCOMPARE(road.button(), QString("Install"));
    QVERIFY(road.buttonEnabled());
    QVERIFY(!pollRunning(road));
    checkNoHalfWrittenFile(road);
}

// The poll reports the task's end while the press pauses: that report stands, and the press
// leaves alone the task that is gone.
void TestInstallation::taskEndsInsideCancelPause()
{
    Road road;
    road.serveArchive(zipBytes({{"Windows/VexaLive.exe", "program"}}));
    QVERIFY(road.open());
    QString afterPress;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &road.window(), [&] {
        if (road.status() != "Installing...")
            return;
        watch.stop();
        // Waiting without processing events keeps the first tick, due 100 ms after the start,
        // for the press's pause. The worker lets go of the stick's folder as its last step
        // before the task ends, however long the final flush takes.
        QElapsedTimer waited;
        waited.start();
        while ((road.read("Windows/VexaLive.exe") != "program" || heldOpen(road.stick()))
               && waited.elapsed() < 20000)
            QThread::msleep(1);
        QThread::msleep(20);
        road.press();
        afterPress = road.status();
    });
    watch.start(1);
    road.press();
    QTRY_VERIFY(!afterPress.isEmpty());
    QCOMPARE(afterPress, QString("Installer ready."));
    QCOMPARE(road.button(), QString("Start VEXA Live"));
    QVERIFY(road.buttonEnabled());
    QVERIFY(!pollRunning(road));
    QCOMPARE(road.read("Windows/VexaLive.exe"), QByteArray("program"));
}

void TestInstallation::closingDuringExtraction()
{
    Road road;
    road.serveArchive(zipBytes(largeArchive()));
    QVERIFY(road.open());
    road.press();
    QVERIFY(road.waitFor("Installing..."));
    road.closeWindow(); // returns once the worker has left the task
    checkNoHalfWrittenFile(road);
}

void TestInstallation::closingDuringRemoval()
{
    Road road;
    road.put("Windows/a.exe");
    road.put("Windows/b.exe");
    road.serveArchive(zipBytes({{"fresh.txt", "new"}}));
    QVERIFY(road.open());
    ProgressRecord record(&road.window());
    bool closed = false;
    atRemovalStart(record, [&] {
        closed = true;
        QTimer::singleShot(0, &road.window(), [&road] { road.window().close(); });
    });
    road.press();
    QTRY_VERIFY(closed && !road.window().isVisible());
    QVERIFY(road.waitFor("Uninstall aborted"));
    QTest::qWait(250);
    QCOMPARE(road.tree(), QStringList({"Windows/", "Windows/b.exe"}));
}

void TestInstallation::downloadThatIsNoArchive_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<qint64>("cutAfter");
    QByteArray truncated = zipBytes({{"Windows/VexaLive.exe", std::string(5000, 'p')}});
    truncated.chop(30); // the end of the central directory is missing
    QTest::newRow("no end of the central directory") << truncated << true << qint64(-1);
    QTest::newRow("a page with status 200")
        << QByteArray("<!DOCTYPE html><html><body>Maintenance</body></html>") << true << qint64(-1);
    // Without a length, the closed connection reads as the end of a complete download.
    const QByteArray archive = zipBytes({{"Windows/VexaLive.exe", randomBytes(200000).toStdString()}});
    QTest::newRow("cut short, no length") << archive << false << qint64(archive.size() / 2);
}

void TestInstallation::downloadThatIsNoArchive()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, sendLength);
    QFETCH(qint64, cutAfter);
    Road road;
    layPreviousInstallation(road.stick());
    const QStringList before = contents(road.stick());
    TestResponse response;
    response.sendLength = sendLength;
    response.cutAfter = cutAfter;
    road.serveArchive(body, response);
    QVERIFY(road.open());
    MessageLog log;
    road.press();
    QVERIFY(road.waitFor("Installer error"));
    QCOMPARE(road.button(), QString("Install"));
    QVERIFY(road.buttonEnabled());
    QVERIFY(!pollRunning(road));
    const QStringList errors = log.lines().filter("\r\n");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("temp.zip"), qPrintable(errors.first()));
    QVERIFY(!heldOpen(tempArchive()));
    QCOMPARE(contents(road.stick()), before);
}

void TestInstallation::cancelledRemovalFreesArchive()
{
    Road road;
    road.put("Windows/a.exe");
    road.serveArchive(zipBytes({{"fresh.txt", "new"}}));
    QVERIFY(road.open());
    ProgressRecord record(&road.window());
    atRemovalStart(record, [&road] {
        QTimer::singleShot(0, &road.window(), [&road] { road.press(); });
    });
    road.press();
    QVERIFY(road.waitFor("Uninstall aborted"));
    QVERIFY(!heldOpen(tempArchive()));
}

void TestInstallation::stickChangedBeforeInstall_data()
{
    QTest::addColumn<bool>("another");
    QTest::newRow("another volume under the letter") << true;
    QTest::newRow("the letter gone") << false;
}

// The previous installation of neither volume is touched, and nothing is written.
void TestInstallation::stickChangedBeforeInstall()
{
    QFETCH(bool, another);
    Road road;
    QTemporaryDir other;
    layPreviousInstallation(road.stick());
    layPreviousInstallation(other.path());
    const QStringList before = contents(road.stick());
    road.serveArchive(zipBytes({{"Windows/VexaLive.exe", "new program"}, {"fresh.txt", "new"}}));
    QVERIFY(road.open());
    pointStickAt(another ? other.path() : QString());
    road.press();
    QVERIFY(road.waitFor("Installer error"));
    QCOMPARE(road.button(), QString("Install"));
    QVERIFY(road.buttonEnabled());
    QVERIFY(!pollRunning(road));
    QCOMPARE(contents(road.stick()), before);
    QCOMPARE(contents(other.path()), before);
}

void TestInstallation::stickChangedDuringRemoval()
{
    Road road;
    QTemporaryDir other;
    layPreviousInstallation(other.path());
    const QStringList before = contents(other.path());
    road.put("Windows/a.exe");
    road.serveArchive(zipBytes({{"fresh.txt", "new"}}));
    QVERIFY(road.open());
    ProgressRecord record(&road.window());
    atRemovalStart(record, [&other] { pointStickAt(other.path()); });
    road.press();
    QVERIFY(road.waitFor("Installer error"));
    QCOMPARE(road.button(), QString("Install"));
    QVERIFY(!pollRunning(road));
    QVERIFY(!road.exists("fresh.txt"));
    QCOMPARE(contents(other.path()), before);
}

// A later show that finds the stick in the drive again takes that volume as the one to work on.
void TestInstallation::stickFoundAgain()
{
    Road road;
    QTemporaryDir other;
    road.serveArchive(zipBytes({{"fresh.txt", "new"}}));
    QVERIFY(road.open());
    pointStickAt(other.path());
    road.window().hide();
    road.show();
    QVERIFY(road.waitFor("Checking latest version..."));
    QVERIFY(road.waitFor("Ready to install."));
    road.press();
    QVERIFY(road.waitFor("Installer ready."));
    QCOMPARE(fileContent(other.path() + "/fresh.txt"), QByteArray("new"));
    QVERIFY(!road.exists("fresh.txt"));
}

QTEST_MAIN(TestInstallation)
#include "tst_installation.moc"
