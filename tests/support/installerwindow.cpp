// SPDX-License-Identifier: MIT
#include "installerwindow.h"

#include "drives_double.h"
#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

// Drives a MainWindow through its own widgets, which are found by object name, so a test reads and
// clicks what a user would. The constructor sets the drive list and builds the window; open()
// shows it and runs the event loop until the status line reports readiness. The widget accessors
// need a live window, so none of them may follow closeWindow(). The free helpers prepare or
// inspect what surrounds the window: environment variables, the temporary archive, open
// descriptors, test data and a dead port.
InstallerWindow::InstallerWindow()
{
    // E: stands on m_stick, which is declared before m_window: the folder exists before the window
    // and is removed after it.
    drives_double::set({{'C', QDir::tempPath(), "System"}, {'E', m_stick.path(), "VEXA"}});
    m_window = std::make_unique<MainWindow>();
}

InstallerWindow::~InstallerWindow() = default;

QString InstallerWindow::stick(const QString &relative) const
{
    return relative.isEmpty() ? m_stick.path() : m_stick.path() + '/' + relative;
}

void InstallerWindow::closeWindow()
{
    m_window->close();
    m_window.reset();
}

void InstallerWindow::show()
{
    m_window->show();
}

bool InstallerWindow::open()
{
    show();
    return waitFor("Ready to install.");
}

QString InstallerWindow::status() const
{
    return m_window->findChild<QLabel *>("progress_label")->text();
}

QString InstallerWindow::installText() const
{
    return m_window->findChild<QLabel *>("install_label")->text();
}

QString InstallerWindow::button() const
{
    return m_window->findChild<QPushButton *>("pushButton")->text();
}

bool InstallerWindow::buttonEnabled() const
{
    return m_window->findChild<QPushButton *>("pushButton")->isEnabled();
}

int InstallerWindow::bar() const
{
    return m_window->findChild<QProgressBar *>("progressBar")->value();
}

void InstallerWindow::setButtonText(const QString &text)
{
    m_window->findChild<QPushButton *>("pushButton")->setText(text);
}

void InstallerWindow::press()
{
    m_window->findChild<QPushButton *>("pushButton")->click();
}

bool InstallerWindow::waitFor(const QString &text, int timeout) const
{
    // qWaitFor() keeps processing events between checks, so network replies arrive meanwhile. The
    // match is exact, line breaks included.
    return QTest::qWaitFor([&] { return status() == text; }, timeout);
}

// qgetenv() gives an empty array both for an unset and for an empty variable, hence the separate
// flag. The name is kept as a pointer and must outlive this object.
ScopedEnvironment::ScopedEnvironment(const char *name, const QString &value)
    : m_name(name), m_previous(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value.toLocal8Bit());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_wasSet)
        qputenv(m_name, m_previous);
    else
        qunsetenv(m_name);
}

QString tempArchive()
{
    return QDir::tempPath() + "/temp.zip";
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool heldOpen(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir descriptors("/proc/self/fd");
    // Without QDir::System, links to sockets, pipes or deleted files would be left out as broken.
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::System | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.symLinkTarget() == target)
            return true;
    }
    return false;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The size is the seed, so randomBytes(100000) is not the beginning of randomBytes(300000);
    // take a prefix with left().
    QRandomGenerator generator{quint32(size)};
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

QString refusingOrigin()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a closed server reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("https://127.0.0.1:%1").arg(port);
}
