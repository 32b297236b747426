// SPDX-License-Identifier: MIT
#include "messagelog.h"

#include <QtGlobal>

namespace {
// Swaps in a process-wide message handler that gathers debug messages in one shared list and
// passes other types on to the handler it replaced.
QStringList collected;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg)
        collected.append(message);
    else if (previous)
        previous(type, context, message);
}
} // namespace

MessageLog::MessageLog()
{
    collected.clear();
    // Logs must not overlap: a second one would store collect() as its own predecessor.
    previous = qInstallMessageHandler(collect);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(previous);
}

QStringList MessageLog::lines() const
{
    return collected;
}

int MessageLog::count(const QString &line) const
{
    return int(collected.count(line));
}

void MessageLog::clear()
{
    collected.clear();
}
