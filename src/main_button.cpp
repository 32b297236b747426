// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::on_pushButton_clicked()
{
}

void MainWindow::startInstalledProgram()
{
    emit quit();
}
