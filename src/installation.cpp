// SPDX-License-Identifier: MIT
// The installation run: the archive opened, the removal, then the extraction on the ZIP kit's
// worker, polled every 100 ms.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cktask.h"
#include "ckzip.h"
#include "platform/drives.h"

#include <QDebug>
#include <QTimer>

// Nothing on the stick is touched until the archive is known to open and the stick found is
// still the one in the drive. Each stop ends the run as an error: ckupdate without a task.
void MainWindow::installDownloadedArchive()
{
    delete zip;
    zip = new CkZip;
    if (!zip->OpenZip(archiveFile.fileName().toLocal8Bit().constData())) {
        qDebug() << zip->lastErrorLog() << "\r\n";
        ckupdate();
        return;
    }
    if (!stickStillInPlace()) {
        ckupdate();
        return;
    }
    if (!removePreviousInstallation()) {
        // Open, it would hold the temporary archive that the next download writes anew.
        delete zip;
        zip = nullptr;
        return;
    }
    startExtraction();
}

void MainWindow::startExtraction()
{
    // The removal lets events run for a while, time enough to pull the stick.
    if (!stickStillInPlace()) {
        ckupdate();
        return;
    }
    pollTimer->start(100);
    unzipTask = zip->UnzipAsync(drives::localPath(installRoot).toLocal8Bit().constData());
    if (unzipTask) {
        unzipTask->setCollectProgressInfo(true);
        if (!unzipTask->Run()) {
            // A refused task would never finish; without it the next tick reports the error.
            delete unzipTask;
            unzipTask = nullptr;
        }
    }
    ui->progressBar->setValue(0);
    ui->progress_label->setText("Installing...");
}

void MainWindow::ckupdate()
{
    if (unzipTask && !unzipTask->isFinished()) {
        const qint64 maximum = ui->progressBar->maximum();
        ui->progressBar->setValue(int(maximum * unzipTask->percentDone() / 100));
        return;
    }
    const int status = unzipTask ? unzipTask->statusCode() : 0;
    // Entries left out (a file held open, a damaged entry) make a mix of old and new files,
    // which must not be offered as a ready installation.
    if (status == TASK_STATUS_COMPLETED && unzipTask->resultInt() >= 0) {
        ui->progress_label->setText(tr("Installer ready."));
        ui->progressBar->setValue(ui->progressBar->maximum());
        ui->pushButton->setEnabled(true);
        ui->pushButton->setText("Start VEXA Live");
    } else if (status == TASK_STATUS_ABORTED) {
        ui->progress_label->setText(tr("Installer cancelled"));
        ui->pushButton->setText("Install");
        ui->pushButton->setEnabled(true);
    } else {
        ui->progress_label->setText(tr("Installer error"));
        ui->pushButton->setText("Install");
        ui->pushButton->setEnabled(true);
    }
    delete unzipTask;
    unzipTask = nullptr;
    delete zip;
    zip = nullptr;
    pollTimer->stop();
}
