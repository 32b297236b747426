// SPDX-License-Identifier: MIT
#include "cktask.h"

#include "taskstate.h"
#include "worker.h"

#include <utility>

// Forwards a task's calls to a state object held by shared pointer, which Run() also passes to the
// worker. Tasks with an operation are made by CkZip through the private constructor; the public
// one makes a task that has none.
CkTask::CkTask()
    : m_state(std::make_shared<zipkit::TaskState>())
{
}

CkTask::CkTask(std::shared_ptr<zipkit::TaskState> state)
    : m_state(std::move(state))
{
}

CkTask::~CkTask()
{
    // Nobody could read the outcome any more.
    m_state->cancel();
}

void CkTask::setCollectProgressInfo(bool collect)
{
    m_state->setCollectProgress(collect);
}

bool CkTask::collectProgressInfo() const
{
    return m_state->collectProgress();
}

std::vector<std::pair<std::string, std::string>> CkTask::progressInfo() const
{
    return m_state->progressInfo();
}

bool CkTask::Run()
{
    if (!m_state->markQueued()) {
        setLastErrorLog("Run: refused, the task is not loaded (status "
                        + std::to_string(statusCode()) + ")\n");
        return false;
    }
    // Drops the text of an earlier refusal, which currentLog() would otherwise put before the
    // operation's log.
    setLastErrorLog({});
    zipkit::Worker::instance().post(m_state);
    return true;
}

bool CkTask::Cancel()
{
    return m_state->cancel();
}

bool CkTask::isFinished() const
{
    return m_state->finished();
}

int CkTask::percentDone() const
{
    return m_state->percent();
}

int CkTask::statusCode() const
{
    return m_state->status();
}

int CkTask::resultInt() const
{
    return m_state->result();
}

std::string CkTask::currentLog() const
{
    // This object's own text, such as a refused Run(), comes first, then what the operation
    // logged.
    return CkMultiByteBase::currentLog() + m_state->log();
}
