// SPDX-License-Identifier: MIT
// Usage: road_bench [work-folder [rounds]]
// The whole road through the window's own code, from the press on "Install" to
// "Installer ready.", for a realistic archive on a local HTTPS server; beside it, in the same
// run, curl -o followed by unzip -o -q and sync of the same archive into the same kind of
// folder. Also the longest gap between two poll ticks during the extraction.
#include "drives_double.h"
#include "mainwindow.h"
#include "makearchive.h"
#include "serverthread.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Measures a whole installation driven through the real window, from the click to the final status
// text, against curl, unzip and sync on the same archive. The main function prepares the archive,
// the server and the environment, and each round then builds a new window over an emptied folder
// that stands in for the stick. Progress is followed from outside by polling the window's status
// label, while a second listener on the window's own timer measures how long the event loop was
// held up. Errors end the process through qFatal, so the printed figures come from completed runs.
const QString archivePath = "/download/vxkt/VXKT_2.0.1.zip";

struct RoadRun
{
    double seconds = 0;
    // Stays 0 with fewer than two ticks, as a gap needs two ends.
    qint64 longestTickGapMs = 0;
    int ticks = 0;
    QString stages; // each status text and when it was first seen
};

// The label is found by its object name and used without a null check, so renaming it in the form
// breaks this bench.
QString status(const MainWindow &window)
{
    return window.findChild<QLabel *>("progress_label")->text();
}

// Runs the event loop, as the program does (QTest's waiting sleeps between its turns), until
// `done` holds or the time is up.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The loop is the context object, so a timeout still pending when the loop is destroyed is
    // dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    // Asking once more tells success from a timeout, since both end the loop the same way. The
    // condition therefore has to bear being called again after it has held.
    return done();
}

// The text must match exactly; false means the time ran out first.
bool waitFor(const MainWindow &window, const QString &text, int timeoutMs)
{
    return runUntil([&] { return status(window) == text; }, timeoutMs);
}

RoadRun runRoad(const QString &stick)
{
    // Every round starts from an empty stick, so no file from the last round is overwritten or
    // left to be counted.
    QDir(stick).removeRecursively();
    QDir().mkpath(stick);
    // The drive list is replaced before the window is built, so the window finds this folder as
    // drive E with the label VEXA.
    drives_double::set({{'E', stick, "VEXA"}});
    MainWindow window;
    window.show();
    // The archive's name is made from the online version, so the click has to wait until the
    // version document has been taken in.
    if (!waitFor(window, "Ready to install.", 10000))
        qFatal("no version document");

    RoadRun run;
    QElapsedTimer sinceTick;
    // The lookup takes the first timer found below the window, and the listener only observes it.
    // The first tick merely starts the clock: ticks at 0, 10 and 60 ms give a longest gap of 50
    // ms. The wait before the first tick is not part of the figure.
    QObject::connect(window.findChild<QTimer *>(), &QTimer::timeout, &window, [&] {
        if (run.ticks++ > 0)
            run.longestTickGapMs = qMax(run.longestTickGapMs, sinceTick.elapsed());
        sinceTick.start();
    });
    QElapsedTimer clock;
    clock.start();
    window.findChild<QPushButton *>("pushButton")->click();
    QString shown;
    // The condition also keeps the log: each new text is stored with its time. A text shown for
    // less than one 5 ms poll can be missed.
    const bool ready = runUntil([&] {
        if (status(window) != shown) {
            shown = status(window);
            run.stages += QString::asprintf("%s %.2f s; ", qPrintable(shown), clock.nsecsElapsed() / 1e9);
        }
        // Other texts starting with "Installer " and all errors end the wait as well, so a failed
        // installation stops at once instead of using up the ten minutes. The check after the loop
        // accepts the exact success text alone.
        return shown == "Installer ready." || shown.startsWith("Installer ") || shown.startsWith("Error");
    }, 600000);
    if (!ready || shown != "Installer ready.")
        qFatal("the installation ended with \"%s\"", qPrintable(shown));
    run.seconds = clock.nsecsElapsed() / 1e9;
    return run;
}

double runCommand(const QString &program, const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    // QProcess::execute returns a negative value when the program cannot start or crashes, so this
    // test covers those cases along with a nonzero exit code.
    if (QProcess::execute(program, arguments) != 0)
        qFatal("%s failed", qPrintable(program));
    return clock.nsecsElapsed() / 1e9;
}

long peakMegabytes()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kB figure is cut to whole units of 1024: 300000 kB gives 292. This mark is not reset
        // between rounds, so it covers the process from its start.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The default folder is worked out before TMPDIR changes below, so it lies in the caller's
    // temporary folder.
    const QString work = arguments.value(1, QDir::tempPath() + "/road_bench");
    const int rounds = arguments.value(2, "2").toInt();
    QDir().mkpath(work);
    qputenv("TMPDIR", work.toLocal8Bit()); // where the window puts temp.zip
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    const QString archive = work + "/archive.zip";
    ArchiveFacts facts;
    std::string error;
    // An archive left by an earlier run is used again if it can be read; one is made only
    // otherwise.
    if (!describeArchive(archive.toStdString(), &facts)
        && !makeArchive(archive.toStdString(), &facts, &error))
        qFatal("cannot make the archive: %s", error.c_str());
    std::printf("archive: %.1f MB in %llu files (%.1f MB unpacked), work folder %s\n",
                facts.archiveBytes / 1e6, static_cast<unsigned long long>(facts.files),
                facts.bytes / 1e6, qPrintable(work));

    ServerThread server;
    server.call([&](TestServer &s) {
        TestResponse version;
        version.body = R"({"vxkt": {"version": "2.0.1"}})";
        s.setResponse("/download/latest.json", version);
        TestResponse body;
        body.bodyFile = archive;
        s.setResponse(archivePath, body);
    });
    TestServer::trustTestAuthority();
    // Set before the first window exists, so that its requests go to the local server.
    qputenv(settings::downloadServerVariable, server.origin().toLatin1());
    // Taken before the first round. If the archive was made in this run, the memory for that is
    // already part of this baseline.
    const long idle = peakMegabytes();

    double bestRoad = 0, bestCurl = 0, bestUnzip = 0;
    qint64 longestGap = 0;
    for (int round = 0; round < rounds; ++round) {
        const RoadRun run = runRoad(work + "/stick");
        longestGap = qMax(longestGap, run.longestTickGapMs);
        // The first round is stored as it is, because the initial 0 would win every minimum.
        bestRoad = round == 0 ? run.seconds : qMin(bestRoad, run.seconds);

        const QString target = work + "/unzipped";
        QDir(target).removeRecursively();
        // Pending writes from the installer's round are flushed first, so curl and unzip do not
        // pay for them.
        QProcess::execute("sync", {});
        const double curl = runCommand("curl", {"-s", "--cacert", TEST_CERTIFICATE_DIR "/ca.pem",
                                                "-o", work + "/curl.zip", server.origin() + archivePath});
        // The paths reach the shell as $0 and $1, so spaces in them do no harm. The sync is inside
        // the timed command, so the time includes getting the files onto the device.
        const double unzip = runCommand("sh", {"-c", "unzip -o -q \"$0\" -d \"$1\" && sync",
                                               work + "/curl.zip", target});
        // Both times are kept as a pair from one round. With rounds of 2 + 6 s and 3 + 4 s the
        // result is 3 + 4, not a 2 + 4 that never happened.
        if (round == 0 || curl + unzip < bestCurl + bestUnzip) {
            bestCurl = curl;
            bestUnzip = unzip;
        }
        std::printf("round %d: installer %.2f s (%d ticks, longest gap %lld ms); "
                    "curl %.2f s + unzip and sync %.2f s\n", round + 1, run.seconds, run.ticks,
                    static_cast<long long>(run.longestTickGapMs), curl, unzip);
        std::printf("  %s\n", qPrintable(run.stages));
    }
    const double reference = bestCurl + bestUnzip;
    // This is a ratio of times, so below 1 means the installer was faster: 9 s against 12 s prints
    // 0.75x.
    std::printf("\nbest: installer %.2f s, curl + unzip %.2f s (%.2f + %.2f): %.2fx the time\n",
                bestRoad, reference, bestCurl, bestUnzip, bestRoad / reference);
    std::printf("longest gap between poll ticks: %lld ms\n", static_cast<long long>(longestGap));
    std::printf("peak memory: %ld MB, %ld MB above the idle window\n", peakMegabytes(),
                peakMegabytes() - idle);
    // The archive stays in the work folder for the next run to use again.
    QDir(work + "/stick").removeRecursively();
    QDir(work + "/unzipped").removeRecursively();
    return 0;
}
