// SPDX-License-Identifier: MIT
// The installer's only window. Each stage of an installation is one of its slots; their
// bodies live in files named for the stage (stick_search, download, main_button, removal,
// installation).
#pragma once

#include <QFile>
#include <QList>
#include <QMainWindow>
#include <QSslError>
#include <QString>

class CkTask;
class CkZip;
class QCloseEvent;
class QDir;
class QNetworkAccessManager;
class QNetworkReply;
class QShowEvent;
class QTimer;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

signals:
    void quit();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void sslErrors(QNetworkReply *reply, QList<QSslError> errors);
    void replyFinished(QNetworkReply *reply);
    void on_pushButton_clicked();
    void ckupdate();
    void downloadProgress(qint64 read, qint64 total);
    void writeArchiveData();

private:
    void requestVersionInfo();
    void settleOnDrive(const QString &drive);
    bool stickStillInPlace() const;
    void startArchiveDownload();
    bool openArchiveFile();
    void showReplyError(QNetworkReply *reply, bool isVersion);
    void showDownloadFailed();
    void takeVersionDocument(QNetworkReply *reply);
    void finishArchive(QNetworkReply *reply);
    qint64 appendToArchive(QNetworkReply *reply);
    void installDownloadedArchive();
    bool removePreviousInstallation();
    bool removeWindowsFiles(QDir &dir);
    bool removeMacBundle(QDir &dir, bool fromWindows);
    bool showUninstallAborted();
    void startExtraction();
    void cancelRunningStage();
    void showCancelling();
    void startInstalledProgram();

    QString onlineVersion;
    Ui::MainWindow *ui;
    QNetworkAccessManager *networkManager;
    QFile archiveFile;
    QNetworkReply *currentReply;
    CkZip *zip;
    CkTask *unzipTask;
    QTimer *pollTimer;
    QString installRoot;
    QString installVolume; // the volume that was on installRoot when the search settled on it
    bool uninstallRunning;
    bool archiveWriteFailed = false;
};
