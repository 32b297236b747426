// SPDX-License-Identifier: MIT
// Every value the progress bar takes, with the status line shown at that moment.
#pragma once

#include <QLabel>
#include <QList>
#include <QObject>
#include <QProgressBar>
#include <QWidget>

#include <functional>

class ProgressRecord : public QObject
{
public:
    explicit ProgressRecord(QWidget *window)
    {
        auto *bar = window->findChild<QProgressBar *>("progressBar");
        auto *status = window->findChild<QLabel *>("progress_label");
        connect(bar, &QProgressBar::valueChanged, this, [this, status](int value) {
            entries.append({status->text(), value});
            if (onValue)
                onValue(status->text(), value);
        });
    }

    // The values shown while the status line read `status`, in order.
    QList<int> during(const QString &status) const
    {
        QList<int> values;
        for (const auto &entry : entries) {
            if (entry.first == status)
                values.append(entry.second);
        }
        return values;
    }

    std::function<void(const QString &status, int value)> onValue;

private:
    QList<QPair<QString, int>> entries;
};
