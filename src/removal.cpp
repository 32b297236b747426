// SPDX-License-Identifier: MIT
// Removal of the previous installation's program files from the stick.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "platform/drives.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

const QStringList programPatterns = {"*.exe", "*.dll", "*.ico", "*.wav"};
const QStringList programFolders = {"audio", "mediaservice", "platforms", "multimedia", "tls",
                                    "translations"};

bool isLink(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

// True when `relativePath` below `dir` leads through a link, which could lead off the stick.
bool throughLink(const QDir &dir, const QString &relativePath)
{
    QString path = dir.path();
    for (const QString &part : relativePath.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (part != ".." && isLink(path))
            return true;
    }
    return false;
}

// A link in place of a folder goes as a link: what it points to is not ours to delete.
void removeFolder(const QString &path)
{
    if (isLink(path)) {
        if (!QFile::remove(path))
            QDir().rmdir(path); // a junction or folder link on Windows
        return;
    }
    QDir(path).removeRecursively();
}

// Moves into `relativePath` as QDir::cd does, but a link at its end is not entered: the link's
// path is taken, so that removing it removes the link alone.
bool enter(QDir &dir, const QString &relativePath)
{
    const QString path = QDir::cleanPath(dir.filePath(relativePath));
    if (isLink(path)) {
        if (!QFileInfo(path).isDir())
            return false;
        dir.setPath(path);
        return true;
    }
    return dir.cd(relativePath);
}

} // namespace

bool MainWindow::removePreviousInstallation()
{
    uninstallRunning = true;
    QDir dir(drives::localPath(installRoot));
    dir.remove("Autorun.inf");

    const bool windows = !throughLink(dir, "Windows") && dir.cd("Windows");
    if ((windows && !removeWindowsFiles(dir)) || !removeMacBundle(dir, windows))
        return showUninstallAborted();
    QCoreApplication::processEvents();
    if (!uninstallRunning)
        return showUninstallAborted();
    uninstallRunning = false;
    return true;
}

// Each step ends with events processed and the flag tested; false when it was cleared.
bool MainWindow::removeWindowsFiles(QDir &dir)
{
    ui->progress_label->setText("Uninstalling Windows files...");
    ui->progressBar->setValue(0);
    QThread::msleep(40);
    QCoreApplication::processEvents();

    const QStringList names = dir.entryList(programPatterns, QDir::NoFilter, QDir::NoSort);
    const int n = int(names.size());
    for (int i = 0; i < n; ++i) {
        qDebug() << "deleting" << names.at(i);
        dir.remove(names.at(i));
        ui->progressBar->setValue(i * 100 / (n + 5));
        QCoreApplication::processEvents();
        if (!uninstallRunning)
            return false;
    }
    for (int k = 0; k < int(programFolders.size()); ++k) {
        QDir folder = dir;
        if (enter(folder, programFolders.at(k)))
            removeFolder(folder.path());
        QCoreApplication::processEvents();
        if (!uninstallRunning)
            return false;
        ui->progressBar->setValue((n + k) * 100 / (n + 5));
    }
    return true;
}

bool MainWindow::removeMacBundle(QDir &dir, bool fromWindows)
{
    const QString bundle = fromWindows ? "../OSX/VexaLive.app/" : "OSX/VexaLive.app";
    const bool found = !throughLink(dir, fromWindows ? "../OSX" : "OSX") && enter(dir, bundle);
    QCoreApplication::processEvents();
    if (!uninstallRunning)
        return false;
    if (!found)
        return true;
    ui->progress_label->setText("Uninstalling macOS files...");
    ui->progressBar->setValue(0);
    QThread::msleep(40);
    QCoreApplication::processEvents();
    if (!uninstallRunning)
        return false;
    qDebug() << "deleting OSX app";
    removeFolder(dir.path());
    ui->progressBar->setValue(100);
    return true;
}

bool MainWindow::showUninstallAborted()
{
    ui->progress_label->setText("Uninstall aborted");
    ui->pushButton->setText("Install");
    ui->pushButton->setEnabled(true);
    return false;
}
