// SPDX-License-Identifier: MIT
// The version document and the archive download, against the tests' HTTPS server.
// The archives served here are no ZIP archives: a complete download goes on into the
// installation run, which cannot open it and ends at "Installer error".
#include "mainwindow.h"

#include "installerwindow.h"
#include "messagelog.h"
#include "settings.h"
#include "testserver.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTest>

namespace {

// Runs the real window against a fresh HTTPS server for each test and checks the status line,
// button, progress bar, temporary archive and requested paths together. A typical test sets its
// responses, opens the window so that the version request finishes, presses the button and waits
// for a final status. "Installer error" is the sign of a complete download here, and "Error at
// download" that of a failed one. Holding a response at a byte count freezes a download, so that
// its middle can be examined.
const QString versionPath = "/download/latest.json";
const QString archivePath = "/download/vxkt/VXKT_2.0.1.zip";
const QByteArray goodVersion = R"({"vxkt": {"version": "2.0.1"}})";

TestResponse served(const QByteArray &body)
{
    TestResponse response;
    response.body = body;
    return response;
}

TestResponse redirect(const QByteArray &location)
{
    TestResponse response;
    response.status = 302;
    response.location = location;
    return response;
}

QString installText(const QString &version)
{
    return "Current online version: " + version + "\nInstall location: E:";
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void versionDocument_data();
    void versionDocument();
    void failedVersionRequest_data();
    void failedVersionRequest();
    void redirectKeepsTheKind();
    void completeDownload();
    void withoutLength();
    void closingDuringDownload();
    void failedDownload_data();
    void failedDownload();
    void installDuringVersionRequest_data();
    void installDuringVersionRequest();
    void unusableTempFile_data();
    void unusableTempFile();
    void percentage_data();
    void percentage();

private:
    // Members are destroyed in reverse order, so TMPDIR is restored before the folder it named is
    // removed.
    QTemporaryDir temp;
    std::unique_ptr<ScopedEnvironment> tempFolder;
    std::unique_ptr<TestServer> server;
};

void TestDownload::initTestCase()
{
    QVERIFY(temp.isValid());
    // QDir::tempPath() follows TMPDIR on Unix, which keeps the archive out of the system's shared
    // folder.
    tempFolder = std::make_unique<ScopedEnvironment>("TMPDIR", temp.path());
    TestServer::trustTestAuthority();
}

void TestDownload::init()
{
    // A new server starts with no recorded paths, so tests can compare the whole request list. Its
    // port may differ each time, so the variable is set again too.
    server = std::make_unique<TestServer>();
    server->setResponse(versionPath, served(goodVersion));
    qputenv(settings::downloadServerVariable, server->origin().toLatin1());
}

void TestDownload::versionDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("requested");

    // The archive name that results from an empty version.
    const QString unnamed = "/download/vxkt/VXKT_.zip";
    // Only the version directly inside "vxkt" counts; the deeper "9" and the outer "8" are decoys.
    QTest::newRow("more members") << QByteArray(R"({"name": "VEXA", "vxkt": {"size": 7,
        "version": "2.0.1", "notes": {"version": "9"}}, "version": "8"})") << "2.0.1" << archivePath;
    // A version that is not a JSON string counts as none, and the window still reports that it is
    // ready.
    QTest::newRow("number") << QByteArray(R"({"vxkt": {"version": 2.01}})") << "" << unnamed;
    QTest::newRow("no version") << QByteArray(R"({"vxkt": {"name": "2.0.1"}})") << "" << unnamed;
    QTest::newRow("no vxkt") << QByteArray(R"({"version": "2.0.1"})") << "" << unnamed;
    QTest::newRow("no JSON") << QByteArray("version 2.0.1") << "" << unnamed;
    // Whatever the server says, the version stays inside its one path segment.
    QTest::newRow("hostile") << QByteArray(R"({"vxkt": {"version": "../x?y#z"}})")
                             << "../x?y#z" << "/download/vxkt/VXKT_..%2Fx%3Fy%23z.zip";
}

void TestDownload::versionDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QFETCH(QString, requested);
    server->setResponse(versionPath, served(body));
    InstallerWindow window;
    QVERIFY(window.open());
    QCOMPARE(window.installText(), installText(version));
    QCOMPARE(window.button(), QString("Install"));

    window.press();
    QVERIFY(window.waitFor("Error at download")); // nothing is served under that name
    // The server records the path as it stood in the request line, still percent-encoded. The
    // exact list also rules out repeated requests.
    QCOMPARE(server->requestedPaths(), QStringList({versionPath, requested}));
}

void TestDownload::failedVersionRequest_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("not found") << "not found";
    QTest::newRow("refused") << "refused";
    QTest::newRow("untrusted certificate") << "untrusted";
}

// A later show meets the failure; what the first one read stays.
void TestDownload::failedVersionRequest()
{
    QFETCH(QString, failure);
    InstallerWindow window;
    QVERIFY(window.open());

    std::unique_ptr<TestServer> other;
    if (failure != "refused") {
        // "not found" gets a trusted server with no responses, which answers 404. "untrusted" does
        // offer a valid document, so accepting its certificate would show up as version 6.6.
        other = std::make_unique<TestServer>(failure == "not found");
        if (failure == "untrusted")
            other->setResponse(versionPath, served(R"({"vxkt": {"version": "6.6"}})"));
    }
    {
        // Only the second version request goes elsewhere. The variable is restored at the end of
        // the block, so the later press reaches the first server again.
        ScopedEnvironment elsewhere(settings::downloadServerVariable,
                                    other ? other->origin() : refusingOrigin());
        window.window().hide();
        window.show();
        QVERIFY(window.waitFor("Error at downloading\nversion information."));
    }
    QCOMPARE(window.installText(), installText("2.0.1"));
    QCOMPARE(window.button(), QString("Install"));
    QVERIFY(window.buttonEnabled());

    window.press();
    QVERIFY(window.waitFor("Error at download"));
    // The name still carries 2.0.1, so the failed request did not clear the version used for the
    // download.
    QCOMPARE(server->requestedPaths().last(), archivePath);
}

void TestDownload::redirectKeepsTheKind()
{
    const QByteArray archive = randomBytes(100000);
    server->setResponse(versionPath, redirect("/moved/version"));
    server->setResponse("/moved/version", served(R"({"vxkt": {"version": "3.1"}})"));
    // The final archive address contains "latest.json" while the final version address does not,
    // so telling the two replies apart by their last URL would fail here.
    server->setResponse("/download/vxkt/VXKT_3.1.zip", redirect("/mirror/latest.json.zip"));
    server->setResponse("/mirror/latest.json.zip", served(archive));
    InstallerWindow window;
    QVERIFY(window.open());
    QCOMPARE(window.installText(), installText("3.1"));

    window.press();
    QVERIFY(window.waitFor("Installer error"));
    QCOMPARE(fileContent(tempArchive()), archive);
    QCOMPARE(server->requestedPaths(), QStringList({versionPath, "/moved/version",
        "/download/vxkt/VXKT_3.1.zip", "/mirror/latest.json.zip"}));
}

void TestDownload::completeDownload()
{
    // Larger than what the reply may hold unread.
    const QByteArray archive = randomBytes(3 * 1024 * 1024 + 123);
    server->setResponse(archivePath, served(archive));
    // The old file is longer than the new archive, 4194304 against 3145851 bytes, so a download
    // that did not truncate it would leave a tail and fail the comparison.
    QFile stale(tempArchive());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(randomBytes(4 * 1024 * 1024));
    stale.close();
    MessageLog log;
    InstallerWindow window;
    QVERIFY(window.open());

    window.press();
    // No events are processed between the click and these checks, so the click itself must change
    // the status and the button.
    QCOMPARE(window.status(), QString("Downloading..."));
    QCOMPARE(window.button(), QString("Cancel"));
    QVERIFY(window.buttonEnabled());
    QVERIFY(window.waitFor("Installer error"));
    QCOMPARE(window.bar(), 100);
    QVERIFY(!heldOpen(tempArchive()));
    QCOMPARE(fileContent(tempArchive()), archive);
    // The inner quotes are the ones QDebug puts around a QString.
    QVERIFY(log.lines().contains("temp file: \"" + tempArchive() + "\""));
    QVERIFY(!log.lines().filter(QRegularExpression("^written bytes: \\d+$")).isEmpty());
}

// Serves `archive` held after its first 100,000 bytes and waits until the window has them.
static void downloadUntilHeld(TestServer &server, InstallerWindow &window, TestResponse response)
{
    response.holdAfter = 100000;
    server.setResponse(archivePath, response);
    QVERIFY(window.open());
    window.press();
    // The size is read from disk, so the window has to write data as it arrives instead of keeping
    // it until the end.
    QTRY_COMPARE(QFileInfo(tempArchive()).size(), 100000);
}

void TestDownload::withoutLength()
{
    const QByteArray archive = randomBytes(300000);
    TestResponse response = served(archive);
    response.sendLength = false;
    InstallerWindow window;
    downloadUntilHeld(*server, window, response);
    // A failed check in the helper returns only from the helper, so the caller has to stop by
    // itself.
    if (QTest::currentTestFailed())
        return;
    // With no announced length there is no percentage, even after 100000 bytes.
    QCOMPARE(window.bar(), 0);
    server->release();
    QVERIFY(window.waitFor("Installer error"));
    QCOMPARE(fileContent(tempArchive()), archive);
}

void TestDownload::closingDuringDownload()
{
    const QByteArray archive = randomBytes(300000);
    InstallerWindow window;
    downloadUntilHeld(*server, window, served(archive));
    if (QTest::currentTestFailed())
        return;

    window.closeWindow(); // the program's end: the request goes with the window
    QVERIFY(!heldOpen(tempArchive()));
    QCOMPARE(fileContent(tempArchive()), archive.left(100000));
    server->release();
}

void TestDownload::failedDownload_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("kept"); // what the temporary archive holds afterwards

    const QByteArray archive = randomBytes(300000);
    // The body of the 404 reply is written to the archive file like any other.
    QTest::newRow("not found") << "not found" << QByteArray("not found");
    QTest::newRow("cut mid-body") << "cut" << archive.left(100000);
    // The handshake fails before any body arrives. The empty value still demands that the file
    // exists, since fileContent() gives "<missing>" for an absent one.
    QTest::newRow("untrusted certificate") << "untrusted" << QByteArray();
}

void TestDownload::failedDownload()
{
    QFETCH(QString, failure);
    QFETCH(QByteArray, kept);
    // The same size gives the same bytes as in the data function, so `kept` can be a prefix of
    // this body.
    TestResponse response = served(randomBytes(300000));
    response.cutAfter = failure == "cut" ? 100000 : -1;
    if (failure != "not found")
        server->setResponse(archivePath, response);
    TestServer untrusted(false);
    untrusted.setResponse(archivePath, response);
    InstallerWindow window;
    QVERIFY(window.open());

    {
        // Set only around the press: the version came from the normal server, and the untrusted
        // row relies on the download address being read during the click.
        ScopedEnvironment elsewhere(settings::downloadServerVariable,
                                    failure == "untrusted" ? untrusted.origin() : server->origin());
        window.press();
    }
    QVERIFY(window.waitFor("Error at download"));
    QCOMPARE(window.button(), QString("Install"));
    QVERIFY(window.buttonEnabled());
    QCOMPARE(fileContent(tempArchive()), kept);
}

void TestDownload::installDuringVersionRequest_data()
{
    QTest::addColumn<qint64>("versionCut");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("install");
    QTest::newRow("version arrives") << qint64(-1) << "Ready to install." << installText("2.0.1");
    // Five body bytes arrive where Content-Length announced more, so the request fails and the
    // install label stays empty.
    QTest::newRow("version fails") << qint64(5) << "Error at downloading\nversion information."
                                   << QString();
}

void TestDownload::installDuringVersionRequest()
{
    QFETCH(qint64, versionCut);
    QFETCH(QString, status);
    QFETCH(QString, install);
    TestResponse version = served(goodVersion);
    // Holding at 0 sends the header but no body, which keeps the version request open while the
    // download starts.
    version.holdAfter = 0;
    version.cutAfter = versionCut;
    server->setResponse(versionPath, version);
    const QByteArray archive = randomBytes(200000);
    TestResponse response = served(archive);
    response.holdAfter = 50000;
    server->setResponse("/download/vxkt/VXKT_.zip", response); // no version known yet
    InstallerWindow window;
    window.show();
    QCOMPARE(window.status(), QString("Checking latest version..."));

    window.press();
    QCOMPARE(window.status(), QString("Downloading..."));
    QTRY_COMPARE(QFileInfo(tempArchive()).size(), 50000);
    // release() reaches only transfers that already exist, so the request must have arrived first;
    // otherwise its hold would remain and the wait below would time out.
    QTRY_VERIFY(server->requestedPaths().contains(versionPath));
    server->release(versionPath);
    // The version reply overwrites the status line in the middle of the download, but the button
    // must keep belonging to the download.
    QVERIFY(window.waitFor(status));
    QCOMPARE(window.installText(), install);
    QCOMPARE(window.button(), QString("Cancel"));

    window.press(); // still aborts the download
    QCOMPARE(window.status(), QString("Download aborted"));
    QCOMPARE(window.button(), QString("Install"));
    // Aborting leaves the part received so far on disk.
    QCOMPARE(fileContent(tempArchive()), archive.left(50000));
}

void TestDownload::unusableTempFile_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("requested"); // whether the archive was asked for before it failed
    QTest::newRow("folder in the way") << "folder" << false;
    QTest::newRow("no temporary folder") << "missing" << false;
    // /dev/full can be opened but refuses every write, so this failure shows only once the reply's
    // data is written, after the request went out.
    QTest::newRow("disk full") << "full" << true;
}

void TestDownload::unusableTempFile()
{
    QFETCH(QString, problem);
    QFETCH(bool, requested);
    const QByteArray archive = randomBytes(200000);
    server->setResponse(archivePath, served(archive));
    QTemporaryDir folder;
    QString path = folder.path();
    if (problem == "folder")
        QVERIFY(QDir(path).mkdir("temp.zip"));
    else if (problem == "missing")
        path += "/missing";
    else
        QVERIFY(QFile::link("/dev/full", path + "/temp.zip"));
    InstallerWindow window;
    QVERIFY(window.open());

    {
        ScopedEnvironment unusable("TMPDIR", path);
        window.press();
        QVERIFY(window.waitFor("Error at download"));
        QCOMPARE(window.button(), QString("Install"));
        QVERIFY(window.buttonEnabled());
        // The version request is always the first entry; a file that cannot be opened must stop
        // the download before a second one is made.
        QCOMPARE(server->requestedPaths().size(), requested ? 2 : 1);
    }
    // The inner TMPDIR has been undone, so this press shows that a failure does not prevent
    // another attempt.
    window.press(); // a usable folder again
    QVERIFY(window.waitFor("Installer error"));
    QCOMPARE(fileContent(tempArchive()), archive);
}

void TestDownload::percentage_data()
{
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("bar"); // 7 is the value before the report

    // 100 / 3 is cut to 33, not rounded up.
    QTest::newRow("1 of 3") << qint64(1) << qint64(3) << 33;
    // Both numbers exceed the 32-bit signed limit of 2147483647, so the calculation has to stay in
    // 64 bits.
    QTest::newRow("past 2 GiB") << qint64(3000000000) << qint64(4000000000) << 75;
    QTest::newRow("all of 5 GB") << qint64(5000000000) << qint64(5000000000) << 100;
    // Would come to 150 percent; such a report must leave the bar alone.
    QTest::newRow("more than announced") << qint64(300) << qint64(200) << 7;
    // A total of zero must not be used as a divisor.
    QTest::newRow("empty body") << qint64(0) << qint64(0) << 7;
    QTest::newRow("no length") << qint64(500) << qint64(-1) << 7;
}

// Archives of this size are not served here, so the reports are made up.
void TestDownload::percentage()
{
    QFETCH(qint64, read);
    QFETCH(qint64, total);
    QFETCH(int, bar);
    InstallerWindow window;
    // No row computes 7, so finding it afterwards means that the report was ignored.
    window.window().findChild<QProgressBar *>("progressBar")->setValue(7);
    // The slot is called by name, and invokeMethod() returns false if no slot matches the name and
    // argument types. The direct connection runs it at once, so the bar can be read on the next
    // line.
    QVERIFY(QMetaObject::invokeMethod(&window.window(), "downloadProgress", Qt::DirectConnection,
                                      Q_ARG(qint64, read), Q_ARG(qint64, total)));
    QCOMPARE(window.bar(), bar);
}

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
