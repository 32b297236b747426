// SPDX-License-Identifier: MIT
// The version document and the archive download.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "settings.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Bounds what the reply holds unread, so the archive never piles up in memory.
constexpr qint64 archiveReadBufferSize = 1024 * 1024;

} // namespace

void MainWindow::sslErrors(QNetworkReply *, QList<QSslError>)
{
    // Deliberately empty: no certificate error is ever ignored, so the request fails.
}

void MainWindow::replyFinished(QNetworkReply *reply)
{
    // The requested URL tells the kind, so a redirect cannot turn one into the other.
    const bool isVersion = reply->request().url().toString().contains("latest.json");
    if (reply->error() == QNetworkReply::NoError && !isVersion) {
        finishArchive(reply);
        return;
    }
    if (reply->error() != QNetworkReply::NoError)
        showReplyError(reply, isVersion);
    else
        takeVersionDocument(reply);
    reply->deleteLater();
    if (currentReply == reply)
        currentReply = nullptr;
}

void MainWindow::showReplyError(QNetworkReply *reply, bool isVersion)
{
    // A failed write aborts the reply itself; that is a failed download, not a user's cancel.
    const bool writeFailed = !isVersion && archiveWriteFailed;
    if (reply->error() == QNetworkReply::OperationCanceledError && !writeFailed) {
        ui->progress_label->setText("Download aborted");
        ui->pushButton->setText("Install");
        ui->pushButton->setEnabled(true);
    } else if (isVersion) {
        ui->progress_label->setText("Error at downloading\nversion information.");
    } else {
        showDownloadFailed();
    }
}

void MainWindow::showDownloadFailed()
{
    ui->progress_label->setText("Error at download");
    ui->pushButton->setText("Install");
    ui->pushButton->setEnabled(true);
}

void MainWindow::takeVersionDocument(QNetworkReply *reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    onlineVersion = document.object().value("vxkt").toObject().value("version").toString();
    ui->install_label->setText(QString::asprintf("Current online version: %s\nInstall location: %s",
                                                 onlineVersion.toLatin1().constData(),
                                                 installRoot.toLatin1().constData()));
    ui->progress_label->setText("Ready to install.");
}

void MainWindow::finishArchive(QNetworkReply *reply)
{
    appendToArchive(reply); // whatever arrived after the last signal
    currentReply = nullptr;
    reply->deleteLater();
    archiveFile.close();
    if (archiveWriteFailed) {
        showDownloadFailed();
        return;
    }
    ui->progress_label->setText("Download ready.");
    installDownloadedArchive();
}

void MainWindow::startArchiveDownload()
{
    if (!openArchiveFile()) {
        showDownloadFailed();
        return;
    }
    // The version comes from the server: keep it inside the one path segment it names.
    const QByteArray version = QUrl::toPercentEncoding(onlineVersion);
    const QString name = QString::asprintf("vxkt/VXKT_%s.zip", version.constData());
    const QUrl url(settings::downloadServer() + "/download/" + name, QUrl::TolerantMode);
    currentReply = networkManager->get(QNetworkRequest(url));
    currentReply->setReadBufferSize(archiveReadBufferSize);
    ui->progress_label->setText("Downloading...");
    ui->pushButton->setText("Cancel");
    connect(currentReply, SIGNAL(downloadProgress(qint64,qint64)),
            this, SLOT(downloadProgress(qint64,qint64)));
    // Progress reports are spaced out by Qt; draining only there would let the reply fill up.
    connect(currentReply, SIGNAL(readyRead()), this, SLOT(writeArchiveData()));
}

// Names, empties and opens "temp.zip" in the temporary folder.
bool MainWindow::openArchiveFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString path = folder + "/temp.zip";
    if (archiveFile.isOpen())
        archiveFile.close();
    archiveFile.setFileName(path);
    qDebug() << "temp file:" << path;
    archiveWriteFailed = false;
    // No temporary folder at all would put the file in the root of the drive.
    if (folder.isEmpty()) {
        qDebug() << "No temporary folder";
        return false;
    }
    // Unbuffered: a failed write shows at once, and what arrived is on disk after a failure.
    if (!archiveFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qDebug() << "Can not open temp file:" << archiveFile.errorString();
        return false;
    }
    return true;
}

void MainWindow::downloadProgress(qint64 read, qint64 total)
{
    if (total > 0) {
        const qint64 percent = read * 100 / total;
        if (percent >= 0 && percent <= 100)
            ui->progressBar->setValue(int(percent));
    }
    const qint64 written = appendToArchive(qobject_cast<QNetworkReply *>(sender()));
    qDebug() << "written bytes:" << written;
}

void MainWindow::writeArchiveData()
{
    appendToArchive(qobject_cast<QNetworkReply *>(sender()));
}

// Moves what the reply holds into the temporary archive and returns how much that was. A
// block that cannot be written ends the download, so no short archive is handed on.
qint64 MainWindow::appendToArchive(QNetworkReply *reply)
{
    if (!reply || !reply->isOpen() || archiveWriteFailed)
        return 0;
    const QByteArray data = reply->readAll();
    if (archiveFile.write(data) != data.size()) {
        archiveWriteFailed = true;
        qDebug() << "Can not write temp file:" << archiveFile.errorString();
        if (reply->isRunning())
            reply->abort();
    }
    return data.size();
}
