// SPDX-License-Identifier: MIT
// The version document and the archive download.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

void MainWindow::sslErrors(QNetworkReply *, QList<QSslError>)
{
    // Deliberately empty: no certificate error is ever ignored, so the request fails.
}

void MainWindow::replyFinished(QNetworkReply *reply)
{
    const bool isVersion = reply->request().url().toString().contains("latest.json");
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            ui->progress_label->setText("Download aborted");
            ui->pushButton->setText("Install");
            ui->pushButton->setEnabled(true);
        } else if (isVersion) {
            ui->progress_label->setText("Error at downloading\nversion information.");
        } else {
            ui->progress_label->setText("Error at download");
            ui->pushButton->setText("Install");
            ui->pushButton->setEnabled(true);
        }
    } else if (isVersion) {
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        onlineVersion = document.object().value("vxkt").toObject().value("version").toString();
        ui->install_label->setText(QString::asprintf("Current online version: %s\nInstall location: %s",
                                                     onlineVersion.toLatin1().constData(),
                                                     installRoot.toLatin1().constData()));
        ui->progress_label->setText("Ready to install.");
    } else {
        currentReply = nullptr;
        reply->deleteLater();
        archiveFile.close();
        ui->progress_label->setText("Download ready.");
        installDownloadedArchive();
        return;
    }
    reply->deleteLater();
    if (currentReply == reply)
        currentReply = nullptr;
}

void MainWindow::startArchiveDownload()
{
}

void MainWindow::downloadProgress(qint64, qint64)
{
}
