// SPDX-License-Identifier: MIT
// Finding the install stick when the window is shown, and asking for the current version.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "platform/drives.h"
#include "registry_fallback.h"
#include "settings.h"

#include <QDebug>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace {

// True when the user asks to search again; every other way of leaving the box gives up.
bool askForStick()
{
    QMessageBox box(QMessageBox::Critical, MainWindow::tr("No USB"),
                    MainWindow::tr("Can not find a VEXA compatible USB drive.\n"
                                   "Please insert a VEXA USB drive to your computer."),
                    QMessageBox::NoButton, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.addButton("Finish", QMessageBox::RejectRole);
    QPushButton *retry = box.addButton("Retry", QMessageBox::AcceptRole);
    box.exec();
    return box.clickedButton() == retry;
}

} // namespace

void MainWindow::showEvent(QShowEvent *)
{
    // A show while something is under way (a restore, say) must not start anything new.
    if (currentReply || uninstallRunning || unzipTask)
        return;

    for (;;) {
        for (const Drive &drive : drives::list()) {
            qDebug() << drive.absoluteFilePath;
            qDebug() << drive.path << drive.displayName << drive.name << drive.fileSystemType
                     << drive.readOnly;
            if (drive.name.startsWith("VEXA", Qt::CaseInsensitive)) {
                qDebug() << "Found it!";
                settleOnDrive(drive.path.left(2));
            }
        }
        if (!installRoot.isEmpty())
            break;

        char fallback[] = "A:";
        if (!registryDriveFallback(fallback)) {
            settleOnDrive(QString::fromLatin1(fallback));
            break;
        }
        if (!askForStick()) {
            emit quit();
            return;
        }
    }
    requestVersionInfo();
}

// The letter alone could name another volume by the time the stick is worked on.
void MainWindow::settleOnDrive(const QString &drive)
{
    installRoot = drive;
    installVolume = drives::volumeIdentity(drive);
}

// False when the volume found is no longer on the drive: pulled, or swapped for another.
bool MainWindow::stickStillInPlace() const
{
    const QString now = drives::volumeIdentity(installRoot);
    return !now.isEmpty() && now == installVolume;
}

void MainWindow::requestVersionInfo()
{
    const QUrl url(settings::downloadServer() + "/download/latest.json", QUrl::TolerantMode);
    currentReply = networkManager->get(QNetworkRequest(url));
    ui->progress_label->setText("Checking latest version...");
}
