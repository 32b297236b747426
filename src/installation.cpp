// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::installDownloadedArchive()
{
}

void MainWindow::startExtraction()
{
}

void MainWindow::ckupdate()
{
}
