// SPDX-License-Identifier: MIT
// An asynchronous operation of the ZIP kit, run on the kit's worker thread.
#pragma once

#include "ckmultibytebase.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr int TASK_STATUS_EMPTY = 1;
inline constexpr int TASK_STATUS_LOADED = 2;
inline constexpr int TASK_STATUS_QUEUED = 3;
inline constexpr int TASK_STATUS_RUNNING = 4;
inline constexpr int TASK_STATUS_CANCELED = 5;
inline constexpr int TASK_STATUS_ABORTED = 6;
inline constexpr int TASK_STATUS_COMPLETED = 7;

namespace zipkit {
class TaskState;
}

class CkTask : public CkMultiByteBase
{
public:
    // A task without an operation.
    CkTask();
    // Deleting a task that has not finished cancels it.
    ~CkTask() override;

    // Keep the operation's progress events (name and value) for progressInfo().
    void setCollectProgressInfo(bool collect);
    bool collectProgressInfo() const;
    std::vector<std::pair<std::string, std::string>> progressInfo() const;

    // Queues a loaded task and returns at once; a task in any other state is refused.
    bool Run();
    // Queued: canceled at once. Running: stops at its next progress step. Otherwise nothing.
    bool Cancel();

    // These may be called from any thread while the worker runs.
    bool isFinished() const;
    int percentDone() const;
    int statusCode() const;
    // The operation's result once it has run: files extracted, or -1 when not all were.
    int resultInt() const;

protected:
    std::string currentLog() const override;

private:
    friend class CkZip;
    explicit CkTask(std::shared_ptr<zipkit::TaskState> state);

    std::shared_ptr<zipkit::TaskState> m_state;
};
