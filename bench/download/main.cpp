// SPDX-License-Identifier: MIT
// Usage: download_bench [MiB [rounds [folder]]]: the window's download beside curl's, and its memory.
#include "installerwindow.h"
#include "serverthread.h"
#include "settings.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Times a download of one random archive from a local HTTPS server, first through the installer
// window and then through curl, and prints the fastest run of each with the window's memory
// growth. The main function writes the archive, then points the temporary folder and the download
// origin at its own places; both must be set before a window opens. The rounds alternate the two
// clients and fold their results into two records, which the report turns into rates. The served
// version 2.0.1 and this path belong together, because the client builds the archive's name from
// the version document.
const QString archivePath = "/download/vxkt/VXKT_2.0.1.zip";
constexpr qint64 block = 1024 * 1024;

// A fresh record has ok false, which marks "no good run yet" when results are folded together.
// Curl rounds leave both memory fields at zero.
struct Round
{
    bool ok = false;
    double seconds = 0;
    long peakAboveIdleKb = 0;
    long idleKb = 0;
};

// The field name must include its colon. A line such as "VmRSS:   51200 kB" loses the name, is
// trimmed to "51200 kB" and gives 51200. A file that cannot be opened or a missing field gives 0.
long statusKb(const QByteArray &field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Lets VmHWM start again from the memory in use now.
void resetPeak()
{
    QFile refs("/proc/self/clear_refs");
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        std::printf("cannot reset the peak; VmHWM counts from the start\n");
}

// Random blocks, each marked with its number, so that misplaced blocks show.
bool makeArchive(const QString &path, qint64 size)
{
    QByteArray data(block, Qt::Uninitialized);
    // The fixed seed makes the same archive content on every run, so figures from separate runs
    // compare.
    QRandomGenerator generator(7);
    // The range is counted in 32-bit values, not bytes: 1048576 / 4 = 262144 values fill the
    // block.
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 written = 0; written < size; written += block) {
        const qint64 number = written / block;
        // Only the first eight bytes change from block to block, so one buffer serves the whole
        // file and two swapped blocks still compare as different.
        memcpy(data.data(), &number, sizeof number);
        if (file.write(data.constData(), qMin(block, size - written)) < 0)
            return false;
    }
    return true;
}

bool sameContent(const QString &a, const QString &b)
{
    // Sizes are compared before contents, so the loop may stop at the end of the first file
    // without missing extra bytes in the second. A file that cannot be opened counts as different.
    QFile first(a), second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)
        || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(block) != second.read(block))
            return false;
    }
    return true;
}

// Runs the event loop, as the program does, while the status line reads `status`.
void runWhile(const InstallerWindow &window, const QString &status)
{
    QEventLoop loop;
    QTimer poll;
    // The status is looked at every 20 ms, so a measured time can be late by about that much. A
    // status that already differs on entry ends the wait at the first tick. There is no time
    // limit.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window.status() != status)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

Round windowRound()
{
    Round round;
    InstallerWindow window;
    if (!window.open())
        return round;
    // Work left over from opening is handled before the idle figure is taken, so it does not count
    // as download memory.
    QCoreApplication::processEvents();
    round.idleKb = statusKb("VmRSS:");
    // The reset must come after the idle reading and before the press, so that the peak read at
    // the end belongs to this download alone.
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    window.press();
    // The end of the download changes the status line, whatever comes after it.
    runWhile(window, "Downloading...");
    round.seconds = clock.nsecsElapsed() / 1e9;
    // Any status other than the download error counts as success here; the content is compared
    // later, by the caller.
    round.ok = window.status() != "Error at download";
    round.peakAboveIdleKb = statusKb("VmHWM:") - round.idleKb;
    return round;
}

Round curlRound(const QString &url, const QString &output)
{
    Round round;
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    // With --fail an HTTP error becomes a nonzero exit code instead of a saved error page. The CA
    // file lets curl accept the local server's certificate.
    curl.start("curl", {"-s", "-S", "--fail", "--cacert", TEST_CA_FILE, "-o", output, url});
    // The wait has no time limit and returns false when curl could not be started, so that case
    // ends as a failed round too. The time includes starting the process.
    round.ok = curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit
        && curl.exitCode() == 0;
    round.seconds = clock.nsecsElapsed() / 1e9;
    if (!round.ok)
        std::printf("curl failed: %s\n", curl.readAllStandardError().constData());
    return round;
}

// The fastest run, with the highest peak of all runs.
void keepBest(Round *best, const Round &round)
{
    // The peak is worked out before the record is replaced, since the copy would overwrite it. A
    // run of 5 s with 900 kB followed by one of 4 s with 700 kB leaves 4 s with 900 kB. Failed
    // rounds can raise the peak too.
    const long peak = qMax(best->peakAboveIdleKb, round.peakAboveIdleKb);
    if (round.ok && (!best->ok || round.seconds < best->seconds))
        *best = round;
    best->peakAboveIdleKb = peak;
}

// The program's debug lines would swamp the figures; everything else still shows.
void dropDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void serve(ServerThread &server, const QString &archive)
{
    server.call([&](TestServer &server) {
        TestResponse version, body;
        version.body = R"({"vxkt": {"version": "2.0.1"}})";
        body.bodyFile = archive;
        server.setResponse("/download/latest.json", version);
        server.setResponse(archivePath, body);
    });
}

// Alternates the window and curl, each from a clean start, and keeps the best of each.
void runRounds(int rounds, const QString &folder, const QString &url, Round *window, Round *curl)
{
    // The window writes temp.zip into the temporary folder, which main sets to this "window"
    // subfolder.
    const QString windowFile = folder + "/window/temp.zip";
    const QString curlFile = folder + "/curl.zip";
    for (int i = 0; i < rounds; ++i) {
        // No file to empty and no writeback pending from the last run.
        QFile::remove(windowFile);
        ::sync();
        keepBest(window, windowRound());
        // The comparison runs after the clock has stopped, so it costs the window no time. A
        // difference is printed but does not turn the round into a failed one.
        if (!sameContent(folder + "/archive.zip", windowFile))
            std::printf("round %d: the window's temp.zip differs from the archive\n", i + 1);
        QFile::remove(curlFile);
        ::sync();
        keepBest(curl, curlRound(url, curlFile));
    }
    QFile::remove(windowFile);
    QFile::remove(curlFile);
}

// The event dispatcher is named because GLib's weighs on Qt's network thread here;
// QT_NO_GLIB=1 runs Qt's own.
void report(qint64 size, int rounds, const Round &window, const Round &curl)
{
    // Rates use millions of bytes while the archive size is printed in MiB: 1024 MiB is 1073.7 MB,
    // so 2 s gives 536.9 MB/s.
    const double mb = size / 1e6;
    std::printf("archive %lld MiB, best of %d rounds, %s\n", size / block, rounds,
                QAbstractEventDispatcher::instance()->metaObject()->className());
    std::printf("window  %7.2f s %8.1f MB/s  peak %.1f MB above the idle window (idle %.1f MB)\n",
                window.seconds, mb / window.seconds, window.peakAboveIdleKb / 1024.0,
                window.idleKb / 1024.0);
    std::printf("curl    %7.2f s %8.1f MB/s\n", curl.seconds, mb / curl.seconds);
    // This is a ratio of speeds, so the times are swapped: curl at 2 s and the window at 4 s print
    // 0.50x.
    std::printf("window/curl %.2fx\n", curl.seconds / window.seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(dropDebugLines);
    // The platform must be chosen before QApplication is built. A value the caller has set is
    // kept, so the bench can also run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    // The argument is in MiB. Text that is not a number becomes 0 and gives an empty archive.
    const qint64 size = args.value(1, "1024").toLongLong() * block;
    const int rounds = args.value(2, "3").toInt();
    QTemporaryDir work(args.size() > 3 ? args.at(3) + "/download_bench-XXXXXX" : QString());
    if (!work.isValid() || !QDir().mkpath(work.path() + "/window")
        || !makeArchive(work.path() + "/archive.zip", size)) {
        std::printf("cannot make the archive in %s\n", qPrintable(work.path()));
        return 1;
    }
    ScopedEnvironment tempFolder("TMPDIR", work.path() + "/window");

    TestServer::trustTestAuthority();
    ServerThread server;
    serve(server, work.path() + "/archive.zip");
    ScopedEnvironment origin(settings::downloadServerVariable, server.origin());

    Round window, curl;
    runRounds(rounds, work.path(), server.origin() + archivePath, &window, &curl);
    report(size, rounds, window, curl);
    // Success needs at least one good round from each client, so a round count of zero ends with
    // exit code 1.
    return window.ok && curl.ok ? 0 : 1;
}
