// SPDX-License-Identifier: MIT
// A TestServer on a thread of its own, so that it serves while the window's thread is busy.
#pragma once

#include "testserver.h"

#include <QThread>

#include <functional>

class ServerThread
{
public:
    explicit ServerThread(bool trusted = true);
    ~ServerThread();

    // Runs `work` with the server on the server's thread and returns when it is done.
    void call(const std::function<void(TestServer &)> &work);
    QString origin();

private:
    QThread thread;
    QObject *context = nullptr;
    TestServer *server = nullptr;
};
