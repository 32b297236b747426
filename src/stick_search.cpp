// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QShowEvent>

void MainWindow::showEvent(QShowEvent *)
{
}

void MainWindow::requestVersionInfo()
{
}
