// SPDX-License-Identifier: MIT
// What a task shares with the worker thread. The worker keeps its own reference, so the task
// object may be deleted while the worker is still in its last steps.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zipkit {

class TaskState
{
public:
    using Operation = std::function<int(TaskState &)>;

    explicit TaskState(Operation operation = {});

    int status() const { return m_status.load(std::memory_order_acquire); }
    bool finished() const;
    int percent() const { return m_percent.load(std::memory_order_relaxed); }
    int result() const { return m_result.load(std::memory_order_acquire); }

    // GUI side.
    bool markQueued();
    bool cancel();
    void setCollectProgress(bool collect) { m_collect.store(collect); }
    bool collectProgress() const { return m_collect.load(); }

    // Worker side.
    void run();
    bool cancelRequested() const { return m_cancelRequested.load(std::memory_order_relaxed); }
    void raisePercent(int percent);
    void addProgressInfo(std::string name, std::string value);
    void appendLog(const std::string &line);

    std::vector<std::pair<std::string, std::string>> progressInfo() const;
    std::string log() const;

private:
    std::atomic<int> m_status;
    std::atomic<int> m_percent{0};
    std::atomic<int> m_result{0};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_collect{false};
    Operation m_operation; // set before queuing, released by the worker before it publishes the end
    // Makes a cancel request and the final status one step: a cancel either finds the task
    // running and its end sees the request, or finds it ended.
    std::mutex m_endMutex;

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_progressInfo;
    std::string m_log;
};

} // namespace zipkit
