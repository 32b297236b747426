// SPDX-License-Identifier: MIT
// The kit's one worker thread: queued tasks run one after another, in the order queued.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace zipkit {

class TaskState;

class Worker
{
public:
    static Worker &instance();

    // At process exit queued tasks are canceled, the running one is asked to stop, and the
    // thread is joined.
    ~Worker();

    void post(std::shared_ptr<TaskState> task);

private:
    Worker();
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<TaskState>> m_queue;
    std::shared_ptr<TaskState> m_current;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace zipkit
