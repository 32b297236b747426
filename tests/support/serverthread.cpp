// SPDX-License-Identifier: MIT
#include "serverthread.h"

// Creates, uses and deletes a TestServer on one worker thread, through blocking calls to an object
// living there. Calling from that thread itself would deadlock.
ServerThread::ServerThread(bool trusted)
{
    thread.start();
    context = new QObject;
    context->moveToThread(&thread);
    QMetaObject::invokeMethod(context, [this, trusted] { server = new TestServer(trusted); },
                              Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread()
{
    // Runs before quit(), since the blocking call needs the thread's event loop.
    QMetaObject::invokeMethod(context, [this] {
        delete server;
        delete context;
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void ServerThread::call(const std::function<void(TestServer &)> &work)
{
    QMetaObject::invokeMethod(context, [this, &work] { work(*server); },
                              Qt::BlockingQueuedConnection);
}

QString ServerThread::origin()
{
    QString origin;
    call([&origin](TestServer &server) { origin = server.origin(); });
    return origin;
}
