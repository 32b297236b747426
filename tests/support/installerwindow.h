// SPDX-License-Identifier: MIT
// The window on a stick labelled VEXA (drive E:), shown against the server that the
// environment names, and what its widgets show; with helpers for the temporary archive.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class MainWindow;

class InstallerWindow
{
public:
    InstallerWindow();
    ~InstallerWindow();

    MainWindow &window() const { return *m_window; }
    // The folder that stands for drive E:.
    QString stick(const QString &relative = {}) const;
    void show();
    // Shows the window and waits for the version document.
    bool open();

    QString status() const;
    QString installText() const;
    QString button() const;
    bool buttonEnabled() const;
    int bar() const;
    // Stands in for a stage that would have left this text on the button.
    void setButtonText(const QString &text);
    void press();
    // Waits until the status line reads `status`.
    bool waitFor(const QString &status, int timeout = 20000) const;
    // Closes and destroys the window, as the end of the program does.
    void closeWindow();

private:
    QTemporaryDir m_stick;
    std::unique_ptr<MainWindow> m_window;
};

// Sets an environment variable for as long as it lives.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QString &value);
    ~ScopedEnvironment();

private:
    const char *m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

// "temp.zip" in the temporary folder, where the window puts the archive.
QString tempArchive();
QByteArray fileContent(const QString &path);
// True when a descriptor of this process refers to `path`.
bool heldOpen(const QString &path);
// The same bytes for the same size, in every run.
QByteArray randomBytes(qsizetype size);
// An https origin on the loopback address where nothing listens.
QString refusingOrigin();
