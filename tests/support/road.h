// SPDX-License-Identifier: MIT
// One installation's road for the window's tests: the window on its stick, the test server
// with version 2.0.1 and the archive the test gives, and the stick's files.
#pragma once

#include "installerwindow.h"
#include "testarchive.h"
#include "testserver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

QByteArray zipBytes(const std::vector<testarchive::Entry> &entries);

class Road : public InstallerWindow
{
public:
    // The server lives for the whole test program; call once from initTestCase().
    static TestServer &server();
    static const QString archivePath;

    Road();

    void put(const QString &relative, const QByteArray &content = "old") const;
    bool exists(const QString &relative) const;
    QByteArray read(const QString &relative) const;
    // Every path on the stick, sorted; folders end with '/', links with '@'.
    QStringList tree() const;

    void serveArchive(const QByteArray &archive, TestResponse response = {});
};
