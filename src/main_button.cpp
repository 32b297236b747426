// SPDX-License-Identifier: MIT
// The main button: download, cancel of the running stage, or start of the installed program.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cktask.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkReply>
#include <QThread>

void MainWindow::on_pushButton_clicked()
{
    const QString text = ui->pushButton->text();
    if (text == "Cancel")
        cancelRunningStage();
    else if (text.startsWith("Start"))
        startInstalledProgram();
    else
        startArchiveDownload();
}

// The pause lets the stage's own end arrive first; a target that has ended by then is left
// as its handling left it.
void MainWindow::cancelRunningStage()
{
    if (currentReply) {
        showCancelling();
        if (currentReply)
            currentReply->abort();
    } else if (uninstallRunning) {
        showCancelling();
        uninstallRunning = false;
    } else if (unzipTask) {
        showCancelling();
        if (unzipTask)
            unzipTask->Cancel();
    }
}

void MainWindow::showCancelling()
{
    ui->pushButton->setText("Cancelling...");
    ui->pushButton->setEnabled(false);
    QThread::msleep(100);
    QCoreApplication::processEvents();
}

void MainWindow::startInstalledProgram()
{
    const QString program = installRoot + "/Windows/VexaLive.exe";
    const QString folder = installRoot + "/Windows";
    // A program of another volume under the same letter is not the one installed.
    if (!stickStillInPlace()
        || !shell::openProgram(reinterpret_cast<const char16_t *>(program.utf16()),
                               reinterpret_cast<const char16_t *>(folder.utf16())))
        qDebug() << "Can not start";
    emit quit();
}
