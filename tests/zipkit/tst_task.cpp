// SPDX-License-Identifier: MIT
// The task's states, progress, cancellation and lifetimes across the GUI and worker threads.
#include "check.h"
#include "cktask.h"
#include "ckzip.h"
#include "kithelpers.h"
#include "testarchive.h"
#include "testfiles.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using testarchive::Entry;
using testfiles::readFile;
using testfiles::tree;
using testfiles::TempDir;

namespace {

// Opens, creates and starts in the order the kit needs. The caller owns the task, and `zip` keeps
// the archive open for further tasks; the pointer is null if no task could be made.
std::unique_ptr<CkTask> startedTask(CkZip &zip, const std::string &archive, const std::string &target)
{
    CHECK(zip.OpenZip(archive.c_str()));
    std::unique_ptr<CkTask> task(zip.UnzipAsync(target.c_str()));
    CHECK(task && task->Run());
    return task;
}

// Waits until `done` holds; false after 60 s.
template<typename Condition>
bool waitFor(Condition done)
{
    // The steady clock is not moved by changes of the system time. The condition is tested before
    // the deadline, so one that already holds succeeds without waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// One entry large enough to keep the worker busy for a good while after it has started.
const std::string &bigArchive()
{
    // Built on the first call and shared by the tests after it. The folder is declared before the
    // path because the path's initialiser writes into it. The 128 MB of zeros take time to unpack
    // but little room in the archive.
    static TempDir dir;
    static const std::string path = [] {
        const std::string zip = dir / "big.zip";
        CHECK(testarchive::write(zip, {{"first.txt", "first"},
                                       {"big.bin", std::string(128u << 20, '\0')},
                                       {"last.txt", "last"}}));
        return zip;
    }();
    return path;
}

// Looks through the links that Linux keeps for the open files of this process. The comparison is
// by text, so the path must be absolute and contain no links itself.
bool archiveIsOpen(const std::string &path)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir("/proc/self/fd"), ::closedir);
    while (const dirent *entry = ::readdir(dir.get())) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminating zero, so the length has to be taken from its result. For
        // "." and "..", which are no links, it returns -1 and they are passed over.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
            return true;
    }
    return false;
}

} // namespace

// Run works once, from the loaded state alone, and Cancel does nothing before the start or after
// the end. A refused call returns false and leaves the status as it was.
TEST_CASE(runIsRefusedOutsideTheLoadedState)
{
    CkTask empty;
    CHECK_EQ(empty.statusCode(), TASK_STATUS_EMPTY);
    CHECK(!empty.Run());
    CHECK(!empty.Cancel());
    CHECK_EQ(empty.statusCode(), TASK_STATUS_EMPTY);
    CHECK(!empty.isFinished());

    TempDir dir;
    const std::string zip = dir / "small.zip";
    CHECK(testarchive::write(zip, {{"a.txt", "a"}}));
    CkZip archive;
    CHECK(archive.OpenZip(zip.c_str()));
    std::unique_ptr<CkTask> task(archive.UnzipAsync((dir / "out").c_str()));
    CHECK_EQ(task->statusCode(), TASK_STATUS_LOADED);
    CHECK(!task->isFinished());
    CHECK(!task->Cancel());
    CHECK_EQ(task->statusCode(), TASK_STATUS_LOADED);
    CHECK(task->Run());
    // Refused whether the first run is still queued, already running or done by now.
    CHECK(!task->Run());
    CHECK(kithelpers::waitFinished(*task));
    CHECK_EQ(task->statusCode(), TASK_STATUS_COMPLETED);
    CHECK_EQ(task->resultInt(), 1);
    CHECK(!task->Run());
    CHECK(!task->Cancel());
    CHECK_EQ(task->statusCode(), TASK_STATUS_COMPLETED);
}

TEST_CASE(percentOnlyRisesAndReaches100)
{
    TempDir dir;
    const std::string zip = dir / "mixed.zip";
    std::vector<Entry> entries;
    // The sizes differ, from 100000 to 408841 bytes, so that the entries do not end at even steps
    // of the percentage.
    for (int i = 0; i < 40; ++i)
        entries.push_back({"f" + std::to_string(i), std::string(100000 + 7919 * i, char('a' + i % 26))});
    CHECK(testarchive::write(zip, entries));
    CkZip archive;
    std::unique_ptr<CkTask> task = startedTask(archive, zip, dir / "out");
    int last = 0;
    bool rose = true;
    // Reads the progress from this thread while the worker changes it; a single step back or a
    // value above 100 clears `rose` for good.
    while (!task->isFinished()) {
        const int now = task->percentDone();
        rose = rose && now >= last && now <= 100;
        last = now;
    }
    CHECK(rose);
    CHECK_EQ(task->statusCode(), TASK_STATUS_COMPLETED);
    CHECK_EQ(task->percentDone(), 100);

    // A zip64 entry declaring 2^62 bytes holds three: it is left out, and counted as done.
    const std::string huge = dir / "huge.zip";
    // Sums over such a size overflow easily: 2^62 times 100 no longer fits in 64 bits. The small
    // entry after it must still be written and the progress end at 100.
    CHECK(testarchive::writeRaw(huge, {{"huge.bin", "abc", 0, std::uint64_t(1) << 62, 0},
                                       testarchive::stored("small.txt", "small")}));
    const kithelpers::Outcome hugeRun = kithelpers::extract(huge, dir / "huge");
    CHECK_EQ(hugeRun.status, TASK_STATUS_COMPLETED);
    CHECK_EQ(hugeRun.result, -1);
    CHECK_EQ(hugeRun.percent, 100);
    CHECK_EQ(readFile(dir / "huge/small.txt"), "small");

    const std::string empty = dir / "empty.zip";
    CHECK(testarchive::write(empty, {{"folder/", "", testarchive::Kind::Folder}, {"folder/zero", ""}}));
    const kithelpers::Outcome run = kithelpers::extract(empty, dir / "empty");
    CHECK_EQ(run.status, TASK_STATUS_COMPLETED);
    CHECK_EQ(run.result, 1);
    // With no bytes to unpack there is nothing to measure, so the percentage stays 0 although the
    // task completes.
    CHECK_EQ(run.percent, 0);
}

// The big archive keeps the worker busy, so the second task has to wait in the queue. Cancelled
// there, it ends as canceled at once, without the worker, and not as aborted.
TEST_CASE(cancelWhileQueuedRunsNothing)
{
    TempDir dir;
    CkZip busy;
    std::unique_ptr<CkTask> first = startedTask(busy, bigArchive(), dir / "first");
    CHECK(waitFor([&] { return first->statusCode() != TASK_STATUS_QUEUED; }));

    CkZip archive;
    std::unique_ptr<CkTask> second = startedTask(archive, bigArchive(), dir / "second");
    CHECK_EQ(second->statusCode(), TASK_STATUS_QUEUED);
    CHECK_EQ(first->statusCode(), TASK_STATUS_RUNNING);
    CHECK(second->Cancel());
    CHECK_EQ(second->statusCode(), TASK_STATUS_CANCELED);
    CHECK(second->isFinished());
    CHECK(!second->Cancel());

    first->Cancel();
    CHECK(kithelpers::waitFinished(*first));
    // Looked at again after the first task has ended, when the worker would be free to take the
    // second one; even its target folder must not exist.
    CHECK_EQ(second->statusCode(), TASK_STATUS_CANCELED);
    CHECK(!testfiles::exists(dir / "second"));
}

// A cancel that finds the task running ends it as aborted, also when it meets the worker's very
// last steps; one that comes after the end changes nothing. The cancels are aimed all around
// the end of a tiny archive's run: the timing only spreads them, the outcome is what counts.
TEST_CASE(aCancelThatFindsTheTaskRunningAlwaysEndsItAborted)
{
    using Clock = std::chrono::steady_clock;
    TempDir dir;
    const std::string zip = dir / "tiny.zip";
    CHECK(testarchive::write(zip, {{"a.txt", "a"}}));
    CkZip archive;
    CHECK(archive.OpenZip(zip.c_str()));
    const std::string target = dir / "out";
    const auto startedRun = [&] {
        std::unique_ptr<CkTask> task(archive.UnzipAsync(target.c_str()));
        CHECK(task->Run());
        // A cancel that met the task in the queue would end it as canceled, which is not the case
        // tested here, so the queue must be behind it first.
        CHECK(waitFor([&] { return task->statusCode() != TASK_STATUS_QUEUED; }));
        return task;
    };
    std::vector<Clock::duration> runTimes;
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<CkTask> task = startedRun();
        const Clock::time_point start = Clock::now();
        CHECK(waitFor([&] { return task->isFinished(); }));
        runTimes.push_back(Clock::now() - start);
    }
    std::sort(runTimes.begin(), runTimes.end());
    // The middle one of five sorted times, so a single slow run does not spoil the aim.
    const Clock::duration runTime = runTimes[runTimes.size() / 2];

    int running = 0;
    int late = 0;
    for (int i = 0; i < 1000; ++i) {
        std::unique_ptr<CkTask> task = startedRun();
        // The offsets run from 0 to 49/25 of the usual run time, each tried 20 times. With a run
        // time of 500 µs, i = 30 aims at 600 µs, shortly after the expected end.
        const Clock::time_point aim = Clock::now() + runTime * (i % 50) / 25;
        // Spins instead of sleeping, because a sleep may last longer than the whole run.
        while (Clock::now() < aim) {
        }
        // Past the queue the status never returns to 3, so true means the cancel found 4.
        const bool foundRunning = task->Cancel();
        if (!CHECK(kithelpers::waitFinished(*task)))
            return;
        if (!CHECK_EQ(task->statusCode(), foundRunning ? TASK_STATUS_ABORTED : TASK_STATUS_COMPLETED))
            return;
        ++(foundRunning ? running : late);
    }
    std::printf("  %d cancels found the task running, %d came after its end\n", running, late);
}

// The abort must leave the entries before it finished, the entry under way untouched on the
// target, and the ones after it unwritten.
TEST_CASE(cancelMidEntryRemovesOnlyThatFile)
{
    TempDir dir;
    const std::string target = dir / "out";
    testfiles::makeFolders(target);
    testfiles::writeFile(target + "/big.bin", "previous install");
    CkZip archive;
    std::unique_ptr<CkTask> task = startedTask(archive, bigArchive(), target);
    task->setCollectProgressInfo(true);
    // "first.txt" is 5 of more than 134 million bytes, so progress above 0 means that "big.bin" is
    // under way. Testing for the end as well saves a full minute of waiting if the run is over too
    // soon.
    CHECK(waitFor([&] { return task->percentDone() > 0 || task->isFinished(); }));
    CHECK(task->Cancel());
    CHECK(kithelpers::waitFinished(*task));
    CHECK_EQ(task->statusCode(), TASK_STATUS_ABORTED);
    CHECK_EQ(task->resultInt(), -1);
    CHECK(task->percentDone() < 100);
    CHECK_EQ(testfiles::join(tree(target)), "big.bin\nfirst.txt\n");
    CHECK_EQ(readFile(target + "/first.txt"), "first");
    CHECK_EQ(readFile(target + "/big.bin"), "previous install");
}

// A cancel that was looked at only when output arrives would go unseen here until the entry's data
// is used up.
TEST_CASE(cancelIsSeenWhileAnEntryYieldsNoOutput)
{
    // An empty file deflated as 16 MB of empty blocks: inflating it produces nothing for a while.
    std::string blocks;
    for (int i = 0; i < (16 << 20) / 5; ++i)
        blocks.append("\x02\x08\x20\x80\x00", 5); // four empty fixed-code blocks
    blocks.append("\x03\x00", 2);                   // the last one
    TempDir dir;
    const std::string zip = dir / "blocks.zip";
    CHECK(testarchive::writeRaw(zip, {testarchive::stored("first.txt", "first"), {"empty.bin", blocks, 8, 0, 0},
                                      testarchive::stored("last.txt", "last")}));
    const std::string target = dir / "out";
    CkZip archive;
    std::unique_ptr<CkTask> task = startedTask(archive, zip, target);
    // The temporary of empty.bin shows that the worker reads that entry.
    CHECK(waitFor([&] { return readFile(target + "/first.txt") == "first"
                               && testfiles::join(tree(target)).find(".zipkit-") != std::string::npos; }));
    CHECK(task->Cancel());
    CHECK(kithelpers::waitFinished(*task));
    CHECK_EQ(task->statusCode(), TASK_STATUS_ABORTED);
    CHECK_EQ(task->resultInt(), -1);
    CHECK_EQ(testfiles::join(tree(target)), "first.txt\n");
}

TEST_CASE(objectsMayBeDeletedAsSoonAsTheTaskHasFinished)
{
    TempDir dir;
    const std::string zip = dir / "small.zip";
    CHECK(testarchive::write(zip, {{"a/b.txt", "b"}, {"c.txt", std::string(70000, 'c')}}));
    // Repeated, because deleting right at the end races with the worker's last steps. The loop
    // below waits without a pause to come as close to that moment as it can.
    for (int i = 0; i < 30; ++i) {
        // As the window does it: the task first, then the archive, right at the end.
        auto archive = std::make_unique<CkZip>();
        std::unique_ptr<CkTask> task = startedTask(*archive, zip, dir / std::to_string(i));
        while (!task->isFinished()) {
        }
        CHECK_EQ(task->statusCode(), TASK_STATUS_COMPLETED);
        task.reset();
        archive.reset();
    }
    CHECK(!archiveIsOpen(zip));

    // The archive object may go first; the task keeps the archive open until it is done.
    auto archive = std::make_unique<CkZip>();
    std::unique_ptr<CkTask> task = startedTask(*archive, bigArchive(), dir / "late");
    // The task was started from this object and is still queued or running when the object goes.
    archive.reset();
    CHECK(archiveIsOpen(bigArchive()));
    CHECK(kithelpers::waitFinished(*task));
    CHECK_EQ(task->statusCode(), TASK_STATUS_COMPLETED);
    CHECK_EQ(task->resultInt(), 3);
    CHECK_EQ(readFile(dir / "late/last.txt"), "last");
    CHECK(!archiveIsOpen(bigArchive()));
}

// The archive has one folder and two files, and the task keeps two pieces of information, or none
// unless asked before the run.
TEST_CASE(progressInfoIsKeptOnlyWhenAskedFor)
{
    TempDir dir;
    const std::string zip = dir / "small.zip";
    CHECK(testarchive::write(zip, {{"d/", "", testarchive::Kind::Folder}, {"d/a", "a"}, {"b", "b"}}));
    for (const bool collect : {false, true}) {
        CkZip archive;
        CHECK(archive.OpenZip(zip.c_str()));
        std::unique_ptr<CkTask> task(archive.UnzipAsync((dir / "out").c_str()));
        task->setCollectProgressInfo(collect);
        CHECK(task->Run() && kithelpers::waitFinished(*task));
        CHECK_EQ(task->progressInfo().size(), collect ? 2u : 0u);
    }
}

// Last on purpose: the program ends while this task runs, and must neither crash nor leak.
static std::unique_ptr<CkZip> g_runningAtExitZip;
// Declared after the archive object and so destroyed before it, the same order as in the window.
static std::unique_ptr<CkTask> g_runningAtExitTask;
static TempDir g_runningAtExitDir;

TEST_CASE(aTaskStillRunningAtExitIsStopped)
{
    g_runningAtExitZip = std::make_unique<CkZip>();
    g_runningAtExitTask = startedTask(*g_runningAtExitZip, bigArchive(), g_runningAtExitDir / "out");
    // Waits until the worker has really begun, since a task still in the queue at the end of the
    // program would be a different case.
    CHECK(waitFor([] { return g_runningAtExitTask->statusCode() == TASK_STATUS_RUNNING; }));
}
