// SPDX-License-Identifier: MIT
#include "road.h"

#include "drives_double.h"
#include "mainwindow.h"
#include "settings.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

const QString Road::archivePath = "/download/vxkt/VXKT_2.0.1.zip";

QByteArray zipBytes(const std::vector<testarchive::Entry> &entries)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + "/archive.zip").toStdString();
    std::string error;
    if (!testarchive::write(path, entries, &error))
        qFatal("cannot make the test archive: %s", error.c_str());
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TestServer &Road::server()
{
    static TestServer *instance = [] {
        TestServer::trustTestAuthority();
        auto *made = new TestServer;
        TestResponse version;
        version.body = R"({"vxkt": {"version": "2.0.1"}})";
        made->setResponse("/download/latest.json", version);
        qputenv(settings::downloadServerVariable, made->origin().toLatin1());
        return made;
    }();
    return *instance;
}

Road::Road()
{
    server();
    drives_double::set({{'C', QDir::tempPath(), "System"}, {'E', m_stick.path(), "VEXA"}});
}

Road::~Road() = default;

QString Road::stick(const QString &relative) const
{
    return relative.isEmpty() ? m_stick.path() : m_stick.path() + '/' + relative;
}

void Road::put(const QString &relative, const QByteArray &content) const
{
    QDir().mkpath(QFileInfo(stick(relative)).path());
    QFile file(stick(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(stick(relative)));
}

bool Road::exists(const QString &relative) const
{
    return QFileInfo::exists(stick(relative)) || QFileInfo(stick(relative)).isSymLink();
}

QByteArray Road::read(const QString &relative) const
{
    QFile file(stick(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList Road::tree() const
{
    QStringList result;
    for (const std::string &line : testfiles::tree(stick().toStdString()))
        result << QString::fromStdString(line);
    return result;
}

void Road::serveArchive(const QByteArray &archive, TestResponse response)
{
    response.body = archive;
    server().setResponse(archivePath, response);
}

MainWindow &Road::open()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    if (!waitFor("Ready to install."))
        qFatal("the version document did not arrive");
    return *m_window;
}

void Road::closeWindow()
{
    m_window->close();
    m_window.reset();
}

QString Road::status() const
{
    return m_window->findChild<QLabel *>("progress_label")->text();
}

QString Road::button() const
{
    return m_window->findChild<QPushButton *>("pushButton")->text();
}

bool Road::buttonEnabled() const
{
    return m_window->findChild<QPushButton *>("pushButton")->isEnabled();
}

int Road::bar() const
{
    return m_window->findChild<QProgressBar *>("progressBar")->value();
}

void Road::press()
{
    m_window->findChild<QPushButton *>("pushButton")->click();
}

bool Road::waitFor(const QString &text, int timeout) const
{
    return QTest::qWaitFor([&] { return status() == text; }, timeout);
}
