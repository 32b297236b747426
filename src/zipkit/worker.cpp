// SPDX-License-Identifier: MIT
#include "worker.h"

#include "taskstate.h"

#include <utility>

namespace zipkit {

// Runs posted tasks on one thread, started by the first call of instance(). post() appends under
// the mutex and wakes loop(), which releases the mutex while a task runs, so posting need not wait
// for it. m_current keeps the running task within the destructor's reach.
Worker &Worker::instance()
{
    static Worker worker;
    return worker;
}

// m_thread is declared last, so the mutex, queue and stop flag exist before loop() uses them.
Worker::Worker()
    : m_thread([this] { loop(); })
{
}

Worker::~Worker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        for (const auto &task : m_queue)
            task->cancel();
        m_queue.clear();
        if (m_current)
            m_current->cancel();
    }
    m_wake.notify_all();
    m_thread.join();
}

void Worker::post(std::shared_ptr<TaskState> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) {
            task->cancel();
            return;
        }
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void Worker::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        std::shared_ptr<TaskState> task = m_current;
        lock.unlock();
        task->run();
        lock.lock();
        m_current.reset();
        task.reset();
    }
}

} // namespace zipkit
