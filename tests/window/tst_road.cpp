// SPDX-License-Identifier: MIT
// The whole road of an installation, from the first show to the start of the installed program,
// and the same road cancelled once in each stage.
#include "mainwindow.h"

#include "drives_double.h"
#include "messagelog.h"
#include "progressrecord.h"
#include "road.h"
#include "shell_double.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Differs from the "old program" text laid beforehand, so reading the file back tells whether it
// was replaced. Its length is 200000 + 11 bytes.
const std::string program = std::string(200000, 'v') + "new program";

// Returns a fresh list on every call, so cancelledOnce() can add an entry without changing the
// release for other tests.
std::vector<testarchive::Entry> release201()
{
    return {{"Autorun.inf", "[autorun]"},
            {"Windows/VexaLive.exe", program},
            {"Windows/Qt6Core.dll", "core library"},
            {"Windows/platforms/qwindows.dll", "platform plugin"},
            {"OSX/VexaLive.app/Contents/MacOS/VexaLive", "mac program"}};
}

// Mixes three kinds of file: some that the release overwrites, some it has no counterpart for
// (Qt5Core.dll, old.plist), which only removal can make disappear, and the user's own, which must
// survive.
void layOldInstallation(const Road &road)
{
    road.put("Autorun.inf", "[autorun] old");
    road.put("Windows/VexaLive.exe", "old program");
    road.put("Windows/Qt5Core.dll", "old library");
    road.put("Windows/platforms/qwindows.dll", "old plugin");
    road.put("Windows/user.ini", "the user's settings");
    road.put("OSX/VexaLive.app/Contents/MacOS/VexaLive", "old mac program");
    road.put("OSX/VexaLive.app/Contents/old.plist", "old");
    road.put("Documents/notes.txt", "the user's own file");
}

// A failing check returns from this helper only. The test is marked as failed, but the caller
// carries on with its next line.
void checkNewInstallation(const Road &road)
{
    QCOMPARE(road.read("Windows/VexaLive.exe"), QByteArray::fromStdString(program));
    QCOMPARE(road.read("Windows/Qt6Core.dll"), QByteArray("core library"));
    QCOMPARE(road.read("Windows/platforms/qwindows.dll"), QByteArray("platform plugin"));
    QCOMPARE(road.read("OSX/VexaLive.app/Contents/MacOS/VexaLive"), QByteArray("mac program"));
    QCOMPARE(road.read("Autorun.inf"), QByteArray("[autorun]"));
    QVERIFY(!road.exists("Windows/Qt5Core.dll"));
    QVERIFY(!road.exists("OSX/VexaLive.app/Contents/old.plist"));
    QCOMPARE(road.read("Windows/user.ini"), QByteArray("the user's settings"));
    QCOMPARE(road.read("Documents/notes.txt"), QByteArray("the user's own file"));
}

} // namespace

// Every run here starts from the same old installation on the stick. wholeRoad() follows one
// button through its three roles of install, cancel and start. cancelledOnce() interrupts a chosen
// stage and then demands a complete installation from the same window. showWhileBusy() hides and
// shows the window in the middle of a stage and expects the run to go on undisturbed.
class TestRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeRoad();
    void cancelledOnce_data();
    void cancelledOnce();
    void showWhileBusy_data();
    void showWhileBusy();
};

void TestRoad::initTestCase()
{
    Road::server();
}

void TestRoad::wholeRoad()
{
    Road road;
    layOldInstallation(road);
    road.serveArchive(zipBytes(release201()));
    shell_double::reset(true);
    // Created before open(), because the search for the stick happens during it and its message
    // has to be caught.
    MessageLog log;
    QVERIFY(road.open());
    QCOMPARE(log.count("Found it!"), 1);
    QCOMPARE(road.window().findChild<QLabel *>("install_label")->text(),
             QString("Current online version: 2.0.1\nInstall location: E:"));
    QCOMPARE(road.button(), QString("Install"));

    road.press();
    // Read straight after the press with no wait between, so the status and the button must change
    // before the first data arrives.
    QCOMPARE(road.status(), QString("Downloading..."));
    QCOMPARE(road.button(), QString("Cancel"));
    QVERIFY(road.waitFor("Installer ready."));
    QCOMPARE(road.button(), QString("Start VEXA Live"));
    QCOMPARE(road.bar(), 100);
    checkNewInstallation(road);

    QSignalSpy quits(&road.window(), SIGNAL(quit()));
    // The same button now starts the installed program and asks the application to quit, so the
    // spy has to be attached beforehand.
    road.press();
    QCOMPARE(quits.size(), 1);
    QCOMPARE(shell_double::requests().size(), 1);
    QCOMPARE(shell_double::requests().first().program, QString("E:/Windows/VexaLive.exe"));
    QCOMPARE(shell_double::requests().first().workingFolder, QString("E:/Windows"));
    // The quit request was made before the loop began and must still end it with 0. The timer
    // turns a hang into exit code 99.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
}

void TestRoad::cancelledOnce_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("download") << "Downloading..." << "Download aborted";
    QTest::newRow("removal") << "Uninstalling Windows files..." << "Uninstall aborted";
    QTest::newRow("extraction") << "Installing..." << "Installer cancelled";
}

void TestRoad::cancelledOnce()
{
    QFETCH(QString, stage);
    QFETCH(QString, outcome);

    Road road;
    layOldInstallation(road);
    std::vector<testarchive::Entry> entries = release201();
    TestResponse response;
    // Holding the response part-way keeps the download from finishing before the cancel is
    // handled.
    if (stage == "Downloading...")
        response.holdAfter = 1000;
    if (stage == "Installing...") // long enough to be cancelled on its way
        entries.push_back({"Windows/zzz.bin", std::string(160 << 20, '\0')});
    road.serveArchive(zipBytes(entries), response);
    QVERIFY(road.open());

    ProgressRecord record(&road.window());
    bool pressed = false;
    // Called on every bar change, when the server holds its response, and once directly after the
    // press. The status check picks the wanted stage and the flag lets one call through, so the
    // second run is left alone.
    const auto pressCancel = [&] {
        if (!pressed && road.status() == stage) {
            pressed = true;
            QTimer::singleShot(0, &road.window(), [&road] { road.press(); });
        }
    };
    record.onValue = [&](const QString &, int) { pressCancel(); };
    // The window is the context object, which is what lets the disconnect() below find and remove
    // this connection.
    connect(&Road::server(), &TestServer::held, &road.window(), pressCancel);
    road.press();
    // Catches a stage that has already begun when press() returns, as the download has, without
    // waiting for a bar change.
    pressCancel();
    QVERIFY(road.waitFor(outcome));
    QVERIFY(pressed);
    QCOMPARE(road.button(), QString("Install"));
    QVERIFY(road.buttonEnabled());
    Road::server().disconnect(&road.window());
    // Ends the hold on the first response before the next archive is served.
    Road::server().release();

    // Served without a hold and without the large extra entry. The new run starts from whatever
    // the cancelled one left on the stick.
    road.serveArchive(zipBytes(release201()));
    road.press();
    QVERIFY(road.waitFor("Installer ready."));
    QCOMPARE(road.button(), QString("Start VEXA Live"));
    checkNewInstallation(road);
}

void TestRoad::showWhileBusy_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("removal") << "Uninstalling Windows files...";
    QTest::newRow("extraction") << "Installing...";
}

// A show while a stage runs (a restore, say) starts no search and no version request.
void TestRoad::showWhileBusy()
{
    QFETCH(QString, stage);
    Road road;
    layOldInstallation(road);
    road.serveArchive(zipBytes(release201()));
    QVERIFY(road.open());
    // Taken after open(), which searches by itself, so that only later searches make a difference.
    const int searches = drives_double::listCalls();

    bool shown = false;
    QStringList lines;
    QString statusAfter;
    QTimer watch; // also runs inside the removal's event processing
    connect(&watch, &QTimer::timeout, &road.window(), [&] {
        if (shown || road.status() != stage)
            return;
        // Set before hide() and show(), so a timeout that arrives while they run does not enter
        // this block again.
        shown = true;
        // Lives only inside this block, so it collects what hiding and showing cause and not the
        // messages of the run.
        MessageLog log;
        road.window().hide();
        road.window().show();
        lines = log.lines();
        statusAfter = road.status();
    });
    watch.start(1);
    road.press();
    QVERIFY(road.waitFor("Installer ready."));
    QVERIFY(shown);
    // The timer's function only stores its findings. A QCOMPARE in there would return from that
    // function and not from the test.
    QCOMPARE(lines, QStringList());
    QCOMPARE(statusAfter, stage);
    QCOMPARE(drives_double::listCalls(), searches);
}

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
