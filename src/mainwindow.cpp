// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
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
    delete ui;
}
