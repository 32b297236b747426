// SPDX-License-Identifier: MIT
#include "benchrun.h"

#include "cktask.h"
#include "ckzip.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// Times one extraction, either by the kit inside this process or by a child program, and reports
// success, seconds and peak memory in the same record. The kit's peak comes from this process's
// own high-water mark, which is reset just before the start; a child's peak comes from the
// kernel's accounting when it is waited for. Small helpers create and remove the target folders
// and look for programs.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Linux lets a process reset its own high-water mark.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    // This removes files and empty folders alike, so the walk has to visit contents before their
    // folder. A nonzero return stops the walk.
    return ::remove(path);
}

} // namespace

long currentPeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

RunResult runKit(const std::string &archive, const std::string &target)
{
    RunResult result;
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    CkZip zip;
    if (!zip.OpenZip(archive.c_str()))
        return result;
    // Declared after the zip object, so the task is destroyed first.
    std::unique_ptr<CkTask> task(zip.UnzipAsync(target.c_str()));
    if (!task || !task->Run())
        return result;
    while (!task->isFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result.seconds = secondsSince(start);
    // A completed task whose result is 0 or less still counts as a failure.
    result.ok = task->statusCode() == TASK_STATUS_COMPLETED && task->resultInt() > 0;
    result.peakKb = currentPeakKb();
    return result;
}

RunResult runProgram(const std::vector<std::string> &argv, bool syncAfter)
{
    RunResult result;
    std::vector<char *> args;
    // The pointers lead into the caller's strings, which must stay unchanged until the child has
    // started.
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 returns the usage of this child, so memory used by earlier children does not mix in.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return result;
    if (syncAfter)
        ::sync();
    result.seconds = secondsSince(start);
    // A program that could not be started exits with 127 and so fails here.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKb = usage.ru_maxrss;
    return result;
}

void removeTree(const std::string &path)
{
    ::nftw(path.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
}

bool makeFolder(const std::string &path)
{
    // Only the last path component is created; a path that already exists counts as success.
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

bool programExists(const std::string &name)
{
    return runProgram({"sh", "-c", "command -v " + name + " >/dev/null"}, false).ok;
}
