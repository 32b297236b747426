// SPDX-License-Identifier: MIT
#include "kithelpers.h"

#include "cktask.h"
#include "ckzip.h"

#include <chrono>
#include <memory>
#include <thread>

namespace kithelpers {

// Drives the kit's asynchronous tasks synchronously: extract starts one, waitFinished polls it
// until it ends or time runs out, and the results are copied out.
bool waitFinished(const CkTask &task, int seconds)
{
    // A steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!task.isFinished()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Outcome extract(const std::string &archive, const std::string &target)
{
    Outcome outcome;
    CkZip zip;
    outcome.opened = zip.OpenZip(archive.c_str());
    if (!outcome.opened)
        return outcome;
    // Declared after zip, so the task is destroyed before the archive it came from.
    std::unique_ptr<CkTask> task(zip.UnzipAsync(target.c_str()));
    if (!task || !task->Run() || !waitFinished(*task))
        return outcome;
    outcome.status = task->statusCode();
    outcome.result = task->resultInt();
    outcome.percent = task->percentDone();
    outcome.log = task->lastErrorLog();
    return outcome;
}

} // namespace kithelpers
