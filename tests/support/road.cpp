// SPDX-License-Identifier: MIT
#include "road.h"

#include "settings.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Adds the stick's files and a served archive to the window helper. One server is shared by every
// Road, so a response set by one test stays until another replaces it.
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
    // The whole file is read here because the temporary folder disappears on return.
    return file.readAll();
}

TestServer &Road::server()
{
    // Built on the first call and never deleted; that call also points the download variable at
    // the server.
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
    // The base constructor has already built the window by now, hence the earlier call from
    // initTestCase().
    server();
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
    // exists() follows links, so a dangling link is found only by the second test.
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
    // Only the body is replaced; a status, cut or hold given by the caller stays in force.
    response.body = archive;
    server().setResponse(archivePath, response);
}
