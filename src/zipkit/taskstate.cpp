// SPDX-License-Identifier: MIT
#include "taskstate.h"

#include "cktask.h"

namespace zipkit {

// Takes one operation from loaded through queued and running to completed or aborted, or from
// queued straight to canceled. The first steps are compare-exchanges on an atomic status, so a
// cancel and a start that race for a queued task cannot both win. run() executes only a queued
// task, so markQueued() must succeed first; a state built without an operation is empty and cannot
// be queued. The result is stored before the final status, so whoever sees the task completed also
// reads its result. Log and progress entries sit behind a separate mutex and are handed out as
// copies.
TaskState::TaskState(Operation operation)
    : m_status(operation ? TASK_STATUS_LOADED : TASK_STATUS_EMPTY)
    , m_operation(std::move(operation))
{
}

bool TaskState::finished() const
{
    const int s = status();
    return s == TASK_STATUS_CANCELED || s == TASK_STATUS_ABORTED || s == TASK_STATUS_COMPLETED;
}

bool TaskState::markQueued()
{
    int expected = TASK_STATUS_LOADED;
    return m_status.compare_exchange_strong(expected, TASK_STATUS_QUEUED);
}

bool TaskState::cancel()
{
    std::lock_guard<std::mutex> lock(m_endMutex);
    int expected = TASK_STATUS_QUEUED;
    if (m_status.compare_exchange_strong(expected, TASK_STATUS_CANCELED))
        return true;
    // The failed exchange has put the actual status into expected: unless it is running, the task
    // was not queued yet or has ended.
    if (expected != TASK_STATUS_RUNNING)
        return false;
    m_cancelRequested.store(true);
    return true;
}

void TaskState::run()
{
    int expected = TASK_STATUS_QUEUED;
    if (!m_status.compare_exchange_strong(expected, TASK_STATUS_RUNNING)) {
        m_operation = nullptr; // canceled while queued: free what the operation holds
        return;
    }
    const int result = m_operation(*this);
    // Whatever the operation holds (the open archive) goes before the end is visible.
    m_operation = nullptr;
    m_result.store(result, std::memory_order_release);
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_status.store(cancelRequested() ? TASK_STATUS_ABORTED : TASK_STATUS_COMPLETED,
                   std::memory_order_release);
}

void TaskState::raisePercent(int percent)
{
    if (percent > m_percent.load(std::memory_order_relaxed))
        m_percent.store(percent, std::memory_order_relaxed);
}

void TaskState::addProgressInfo(std::string name, std::string value)
{
    if (!collectProgress())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressInfo.emplace_back(std::move(name), std::move(value));
}

void TaskState::appendLog(const std::string &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log += line;
    m_log += '\n';
}

std::vector<std::pair<std::string, std::string>> TaskState::progressInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progressInfo;
}

std::string TaskState::log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

} // namespace zipkit
