// SPDX-License-Identifier: MIT
// Answers the next modal dialog from the event loop that runs it.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls `answer` with the first modal widget that appears, once.
inline void answerNextModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer(qApp);
    timer->setObjectName("modal answer");
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->deleteLater();
            timer->stop();
            answer(modal);
        }
    });
    timer->start(10);
}

// Drops answers still waiting for a dialog that never came, so they cannot answer a later one.
inline void cancelModalAnswers()
{
    for (QTimer *timer : qApp->findChildren<QTimer *>("modal answer", Qt::FindDirectChildrenOnly))
        delete timer;
}

// Delivers a quit() still queued by a window of the last test and lets the application's
// loops run again afterwards (an application-wide quit otherwise ends every later dialog).
inline void drainQueuedQuits()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
