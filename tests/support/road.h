// SPDX-License-Identifier: MIT
// One installation's road for the window's tests: a stick folder on drive E: labelled VEXA,
// the test server with version 2.0.1 and its archive, and a window shown on them.
#pragma once

#include "testarchive.h"
#include "testserver.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class MainWindow;

QByteArray zipBytes(const std::vector<testarchive::Entry> &entries);

class Road
{
public:
    // The server lives for the whole test program; call once from initTestCase().
    static TestServer &server();
    static const QString archivePath;

    Road();
    ~Road();

    QString stick(const QString &relative = {}) const;
    void put(const QString &relative, const QByteArray &content = "old") const;
    bool exists(const QString &relative) const;
    QByteArray read(const QString &relative) const;
    // Every path on the stick, sorted; folders end with '/', links with '@'.
    QStringList tree() const;

    void serveArchive(const QByteArray &archive, TestResponse response = {});

    // Shows the window and waits for the version document.
    MainWindow &open();
    MainWindow &window() const { return *m_window; }
    void closeWindow();

    QString status() const;
    QString button() const;
    bool buttonEnabled() const;
    int bar() const;
    void press();
    // Waits until the status line reads `status`.
    bool waitFor(const QString &status, int timeout = 20000) const;

private:
    QTemporaryDir m_stick;
    std::unique_ptr<MainWindow> m_window;
};
