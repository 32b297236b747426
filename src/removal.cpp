// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "ui_mainwindow.h"

bool MainWindow::removePreviousInstallation()
{
    return true;
}
