// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cktask.h"
#include "ckzip.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);

    networkManager = new QNetworkAccessManager(this);
    connect(networkManager, SIGNAL(sslErrors(QNetworkReply*,QList<QSslError>)),
            this, SLOT(sslErrors(QNetworkReply*,QList<QSslError>)));
    connect(networkManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(replyFinished(QNetworkReply*)));
    // Queued, so a quit() from the first show waits until the event loop runs.
    connect(this, SIGNAL(quit()), QCoreApplication::instance(), SLOT(quit()), Qt::QueuedConnection);

    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    setWindowTitle("VEXA Live USB online installer");

    currentReply = nullptr;
    zip = nullptr;
    unzipTask = nullptr;
    uninstallRunning = false;

    pollTimer = new QTimer(this);
    connect(pollTimer, SIGNAL(timeout()), this, SLOT(ckupdate()));
}

MainWindow::~MainWindow()
{
    // An extraction must not go on writing to the stick after the program has ended, nor end
    // with a file half-written: stop it and wait for the worker to leave the task.
    if (unzipTask) {
        unzipTask->Cancel();
        while (!unzipTask->isFinished())
            QThread::msleep(10);
    }
    delete unzipTask;
    delete zip;
    delete ui;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The removal runs inside a finished download's handling and would go on, and start the
    // extraction, after the window has gone: stop it at its next check.
    uninstallRunning = false;
    if (unzipTask)
        unzipTask->Cancel();
    QMainWindow::closeEvent(event);
}
