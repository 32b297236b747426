// SPDX-License-Identifier: MIT
// Usage: zipkit_bench [tmpfs-folder [disk-folder [rounds [keep]]]]
// Makes a realistic installer archive, then extracts it with the kit, Info-ZIP unzip and bsdtar
// into tmpfs and onto disk, and prints speed, ratios and peak memory.
#include "benchrun.h"
#include "makearchive.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Compares the kit with outside extraction programs on one archive, first in a memory-backed
// folder and then on disk. The archive is made in a child process or kept from an earlier run, and
// its facts supply the byte count for the speeds. For each target the tools run in table order,
// each several times into an emptied folder, and the fastest good run is printed. A tool without a
// command builder is the kit itself, which runs in this process.
struct Tool
{
    const char *name;
    std::vector<std::string> (*command)(const std::string &archive, const std::string &target);
};

// unzip has to stay first, as its speed is the reference for the ratios printed on its own line
// and on the later ones.
const Tool Tools[] = {
    {"unzip -o -q", [](const std::string &a, const std::string &t) {
         return std::vector<std::string>{"unzip", "-o", "-q", a, "-d", t};
     }},
    {"bsdtar -xf", [](const std::string &a, const std::string &t) {
         // bsdtar expects the folder after -C to exist; it is created before every run.
         return std::vector<std::string>{"bsdtar", "-xf", a, "-C", t};
     }},
    {"zipkit", nullptr},
};

// Best of `rounds` runs into a fresh folder each time.
RunResult best(const Tool &tool, const std::string &archive, const std::string &target,
               bool onDisk, int rounds)
{
    // If every round fails this stays as it is, with ok false and zero seconds.
    RunResult fastest;
    for (int i = 0; i < rounds; ++i) {
        removeTree(target);
        makeFolder(target);
        ::sync(); // start from a device with nothing pending
        // The flush flag goes to outside programs alone, because the kit's measured time already
        // contains its own flush.
        const RunResult run = tool.command ? runProgram(tool.command(archive, target), onDisk)
                                           : runKit(archive, target);
        if (run.ok && (!fastest.ok || run.seconds < fastest.seconds))
            fastest = run;
        if (!run.ok)
            std::printf("  %s failed in round %d\n", tool.name, i + 1);
    }
    removeTree(target);
    return fastest;
}

void compare(const char *label, const std::string &archive, const std::string &target,
             bool onDisk, const ArchiveFacts &facts, int rounds)
{
    std::printf("\n%s (%s)%s, best of %d:\n", label, target.c_str(),
                onDisk ? ", flushed to the device" : "", rounds);
    double unzipSpeed = 0;
    for (const Tool &tool : Tools) {
        // The builder is called with empty paths just to read the program's name from the first
        // element. The kit has no builder and skips the check.
        if (tool.command && !programExists(tool.command("", "")[0])) {
            std::printf("  %-12s not installed\n", tool.name);
            continue;
        }
        const RunResult run = best(tool, archive, target, onDisk, rounds);
        // Speed counts unpacked bytes: 500 MB in 2.5 s is 200 MB/s. A failed tool gets 0, which
        // also keeps it out of the ratios.
        const double speed = run.ok ? facts.bytes / 1e6 / run.seconds : 0;
        if (std::string(tool.name).rfind("unzip", 0) == 0)
            unzipSpeed = speed;
        std::printf("  %-12s %7.2f s %8.1f MB/s  peak %7.1f MB", tool.name, run.seconds, speed,
                    run.peakKb / 1024.0);
        // Without a good unzip run no ratio is printed at all. unzip's own line reads 1.00x.
        if (unzipSpeed > 0 && speed > 0)
            std::printf("  %.2fx unzip", speed / unzipSpeed);
        std::printf("\n");
    }
}

// In a child process, so that neither libzip's writing nor its memory weighs on the figures.
bool makeArchiveAside(const std::string &path, ArchiveFacts *facts, std::string *error)
{
    // After the fork the child fills its own copies of the facts and the error text, which the
    // parent cannot see, so both come back through this pipe.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const bool ok = makeArchive(path, facts, error);
        const std::string message = ok ? std::string() : *error;
        // The raw bytes of the struct can be sent because both ends are the same program. The
        // facts go first, and the parent reads in that order.
        ssize_t written = ::write(pipeFds[1], facts, sizeof *facts);
        written += ::write(pipeFds[1], message.data(), message.size());
        ::_exit(ok && written > 0 ? 0 : 1);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    const ssize_t got = ::read(pipeFds[0], facts, sizeof *facts);
    // After a success the message is empty, and this read returns 0 once the child has closed its
    // end. A longer message is cut at 4096 bytes.
    const ssize_t more = got == sizeof *facts ? ::read(pipeFds[0], buffer, sizeof buffer) : 0;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    *error = std::string(buffer, more > 0 ? static_cast<size_t>(more) : 0);
    // The facts count only if the child exited normally with 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string tmpfs = argc > 1 ? argv[1] : "/dev/shm/zipkit-bench";
    const std::string disk = argc > 2 ? argv[2] : "/var/tmp/zipkit-bench";
    // Text that is not a number becomes 0 and is raised to one round.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    makeFolder(tmpfs);
    makeFolder(disk);
    const std::string archive = tmpfs + "/bench.zip";
    ArchiveFacts facts;
    std::string error;
    // "keep" leaves the archive for the next run, which then takes it as it is.
    const bool keep = argc > 4 && std::string(argv[4]) == "keep";
    std::printf("making %s ...\n", archive.c_str());
    std::fflush(stdout);
    // Without "keep" an existing archive is not even looked at; with it, one that cannot be read
    // is made anew.
    if (!(keep && describeArchive(archive, &facts)) && !makeArchiveAside(archive, &facts, &error)) {
        std::printf("cannot make the archive: %s\n", error.c_str());
        return 1;
    }
    std::printf("%llu files, %.1f MB, archive %.1f MB; this process's peak so far %.1f MB\n",
                static_cast<unsigned long long>(facts.files), facts.bytes / 1e6,
                facts.archiveBytes / 1e6, currentPeakKb() / 1024.0);
    // Both comparisons read the archive from the first folder, so only the place written to
    // differs.
    compare("tmpfs", archive, tmpfs + "/out", false, facts, rounds);
    compare("disk", archive, disk + "/out", true, facts, rounds);
    if (!keep)
        ::unlink(archive.c_str());
    return 0;
}
