// SPDX-License-Identifier: MIT
// The main button: what each text does, the cancel of a download, and the program start.
// Archives served here are no ZIP archives, so a complete download ends at "Installer error".
#include "mainwindow.h"

#include "drives_double.h"
#include "installerwindow.h"
#include "messagelog.h"
#include "modal.h"
#include "serverthread.h"
#include "settings.h"
#include "shell_double.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QString archivePath = "/download/vxkt/VXKT_2.0.1.zip";

TestResponse served(const QByteArray &body, qint64 holdAfter = -1, qint64 cutAfter = -1)
{
    TestResponse response;
    response.body = body;
    response.holdAfter = holdAfter;
    response.cutAfter = cutAfter;
    return response;
}

// What the button showed while the press was processing events, and when.
struct DuringPress
{
    bool seen = false;
    QString text;
    bool enabled = true;
    qint64 after = -1;
};

// Presses the button, noting what it shows if the press lets events run.
DuringPress pressNoting(InstallerWindow &window)
{
    DuringPress during;
    QElapsedTimer clock;
    QTimer::singleShot(0, &window.window(), [&] {
        during = {true, window.button(), window.buttonEnabled(), clock.elapsed()};
    });
    clock.start();
    window.press();
    return during;
}

} // namespace

class TestMainButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dispatch_data();
    void dispatch();
    void cancelDuringDownload();
    void endInsidePause_data();
    void endInsidePause();
    void startProgram_data();
    void startProgram();
    void startOnChangedStick_data();
    void startOnChangedStick();

private:
    QTemporaryDir temp;
    std::unique_ptr<ScopedEnvironment> tempFolder;
    // On its own thread, so that it can send while the window's thread sleeps.
    std::unique_ptr<ServerThread> server;
};

void TestMainButton::initTestCase()
{
    QVERIFY(temp.isValid());
    tempFolder = std::make_unique<ScopedEnvironment>("TMPDIR", temp.path());
    TestServer::trustTestAuthority();
    server = std::make_unique<ServerThread>();
    server->call([](TestServer &server) {
        TestResponse version;
        version.body = R"({"vxkt": {"version": "2.0.1"}})";
        server.setResponse("/download/latest.json", version);
    });
    qputenv(settings::downloadServerVariable, server->origin().toLatin1());
}

void TestMainButton::init()
{
    shell_double::reset();
    server->call([](TestServer &server) { server.setResponse(archivePath, served("archive")); });
}

void TestMainButton::cleanup()
{
    drainQueuedQuits();
}

void TestMainButton::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");
    QTest::newRow("Start VEXA Live") << "Start VEXA Live" << "start";
    QTest::newRow("Start") << "Start" << "start";
    QTest::newRow("start VEXA Live") << "start VEXA Live" << "download";
    QTest::newRow("Install") << "Install" << "download";
    QTest::newRow("Finish") << "Finish" << "download";
    QTest::newRow("cancel") << "cancel" << "download";
    QTest::newRow("Cancel and a space") << "Cancel " << "download";
    QTest::newRow("Cancel, nothing running") << "Cancel" << "nothing";
}

void TestMainButton::dispatch()
{
    QFETCH(QString, text);
    QFETCH(QString, action);
    InstallerWindow window;
    QVERIFY(window.open());
    MessageLog log;
    window.setButtonText(text);

    const DuringPress during = pressNoting(window);
    QCOMPARE(shell_double::requests().size(), action == "start" ? 1 : 0);
    QCOMPARE(log.lines().filter("temp file:").size(), action == "download" ? 1 : 0);
    if (action == "download")
        QVERIFY(window.waitFor("Installer error"));
    if (action == "nothing") {
        QVERIFY(!during.seen); // no pause, no events
        QCOMPARE(window.button(), QString("Cancel"));
        QVERIFY(window.buttonEnabled());
        QCOMPARE(window.status(), QString("Ready to install."));
    }
}

void TestMainButton::cancelDuringDownload()
{
    const QByteArray archive = randomBytes(300000);
    server->call([&](TestServer &server) { server.setResponse(archivePath, served(archive, 100000)); });
    InstallerWindow window;
    QVERIFY(window.open());
    window.press();
    QTRY_COMPARE(QFileInfo(tempArchive()).size(), 100000);

    const DuringPress during = pressNoting(window);
    QVERIFY(during.seen);
    QCOMPARE(during.text, QString("Cancelling..."));
    QVERIFY(!during.enabled);
    QVERIFY2(during.after >= 100, qPrintable(QString::number(during.after)));
    QCOMPARE(window.status(), QString("Download aborted"));
    QCOMPARE(window.button(), QString("Install"));
    QVERIFY(window.buttonEnabled());
    QCOMPARE(fileContent(tempArchive()), archive.left(100000));
    const int aborted = window.bar();
    QVERIFY(aborted > 0);

    // The next download starts again from the first byte; the bar shows the aborted one's
    // value until that download reports.
    server->call([&](TestServer &server) { server.setResponse(archivePath, served(archive)); });
    window.press();
    QCOMPARE(window.bar(), aborted);
    QVERIFY(window.waitFor("Installer error"));
    QCOMPARE(fileContent(tempArchive()), archive);
}

void TestMainButton::endInsidePause_data()
{
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    // A completed download goes on to the installation run, which ends the press's
    // "Cancelling..." with its own outcome.
    QTest::newRow("completes") << qint64(-1) << "Installer error" << "Install" << true;
    QTest::newRow("fails") << qint64(200000) << "Error at download" << "Install" << true;
}

// The download ends while the press pauses: it is then not aborted, and its own end stands.
void TestMainButton::endInsidePause()
{
    QFETCH(qint64, cutAfter);
    QFETCH(QString, status);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    const QByteArray archive = randomBytes(300000);
    server->call([&](TestServer &server) {
        server.setResponse(archivePath, served(archive, 100000, cutAfter));
    });
    InstallerWindow window;
    QVERIFY(window.open());
    window.press();
    QTRY_COMPARE(QFileInfo(tempArchive()).size(), 100000);

    // Let the rest leave the server without letting the window see it yet.
    const qint64 end = cutAfter < 0 ? archive.size() : cutAfter;
    qint64 start = 0;
    qint64 sent = 0;
    server->call([&](TestServer &server) {
        start = server.bodyBytesSent();
        server.release();
        sent = server.bodyBytesSent();
    });
    QElapsedTimer waited;
    waited.start();
    while (sent - start < end - 100000 && waited.elapsed() < 10000) {
        QThread::msleep(10);
        server->call([&](TestServer &server) { sent = server.bodyBytesSent(); });
    }
    QThread::msleep(200); // for the network thread to take it in

    pressNoting(window);
    QCOMPARE(window.status(), status);
    QCOMPARE(window.button(), button);
    QCOMPARE(window.buttonEnabled(), enabled);
    QCOMPARE(fileContent(tempArchive()), archive.left(end));
}

void TestMainButton::startProgram_data()
{
    QTest::addColumn<bool>("starts");
    QTest::newRow("started") << true;
    QTest::newRow("cannot start") << false;
}

void TestMainButton::startProgram()
{
    QFETCH(bool, starts);
    InstallerWindow window;
    QVERIFY(window.open());
    shell_double::reset(starts);
    MessageLog log;
    QSignalSpy quits(&window.window(), SIGNAL(quit()));
    window.setButtonText("Start VEXA Live");

    window.press();
    const QList<shell_double::Request> requests = shell_double::requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().program, QString("E:/Windows/VexaLive.exe"));
    QCOMPARE(requests.first().workingFolder, QString("E:/Windows"));
    QCOMPARE(log.count("Can not start"), starts ? 0 : 1);
    QCOMPARE(quits.size(), 1);

    QTimer guard; // ends the loop with another code should the quit not come
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestMainButton::startOnChangedStick_data()
{
    QTest::addColumn<bool>("another");
    QTest::newRow("another volume under the letter") << true;
    QTest::newRow("the letter gone") << false;
}

// The program under the letter now is not the one installed: it is not started.
void TestMainButton::startOnChangedStick()
{
    QFETCH(bool, another);
    InstallerWindow window;
    QVERIFY(window.open());
    QTemporaryDir other;
    QList<drives_double::Entry> drives = {{'C', QDir::tempPath(), "System"}};
    if (another)
        drives.append({'E', other.path(), "VEXA"});
    drives_double::set(drives);
    MessageLog log;
    QSignalSpy quits(&window.window(), SIGNAL(quit()));
    window.setButtonText("Start VEXA Live");

    window.press();
    QCOMPARE(shell_double::requests().size(), 0);
    QCOMPARE(log.count("Can not start"), 1);
    QCOMPARE(quits.size(), 1);
}

QTEST_MAIN(TestMainButton)
#include "tst_main_button.moc"
