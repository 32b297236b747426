// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QNetworkReply>

void MainWindow::sslErrors(QNetworkReply *, QList<QSslError>)
{
}

void MainWindow::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
}

void MainWindow::startArchiveDownload()
{
}

void MainWindow::downloadProgress(qint64, qint64)
{
}
