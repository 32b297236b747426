// SPDX-License-Identifier: MIT
// A small HTTPS server on the loopback address for the window's tests, with the tests' own
// certificate authority. Paths answer as the test sets them; bodies are sent in pieces.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QString>

class QSslSocket;

struct TestResponse
{
    int status = 200;
    QByteArray body;
    QString bodyFile;          // served from disk instead of `body`, for large archives
    QByteArray location;       // a redirect target (path or URL) for 301/302/307
    bool sendLength = true;    // false: no Content-Length, the end of the body closes the link
    qint64 cutAfter = -1;      // close the connection after this many body bytes
    qint64 holdAfter = -1;     // stop after this many body bytes until release() is called
};

class TestServer : public QObject
{
    Q_OBJECT

public:
    // `trusted` false serves a certificate that no trusted authority signed.
    explicit TestServer(bool trusted = true, QObject *parent = nullptr);
    ~TestServer() override;

    // Makes the tests' authority the only one trusted by this process.
    static void trustTestAuthority();

    QString origin() const;
    void setResponse(const QString &path, const TestResponse &response);
    QStringList requestedPaths() const;
    // Bytes of response bodies written to sockets so far.
    qint64 bodyBytesSent() const;
    // Lets held responses go on: all of them, or those of one path.
    void release();
    void release(const QString &path);

signals:
    void requested(const QString &path);
    void held();

private:
    struct Transfer;
    void onConnection();
    void onReadyRead(QSslSocket *socket);
    void respond(QSslSocket *socket, const QString &path);
    void pump(Transfer *transfer);

    QSslServer server;
    QHash<QString, TestResponse> responses;
    QStringList paths;
    QHash<QSslSocket *, QByteArray> heads;
    QList<Transfer *> transfers;
    qint64 sentBytes = 0;
};
