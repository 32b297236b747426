// SPDX-License-Identifier: MIT
// Collects what the program writes to Qt's debug output while the log exists.
#pragma once

#include <QStringList>

class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    QStringList lines() const;
    int count(const QString &line) const;
    void clear();
};
