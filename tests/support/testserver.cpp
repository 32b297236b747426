// SPDX-License-Identifier: MIT
#include "testserver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace {

// Answers one request per TLS connection with the response set for its path, or with a 404.
// onConnection() starts collecting the request head, onReadyRead() completes it, and respond()
// writes the header and creates a Transfer. From then on pump() sends the body, called again
// whenever the socket has written encrypted bytes or release() lifts a hold. The socket's
// destruction ends the Transfer, so both share one lifetime.
constexpr qint64 pieceSize = 64 * 1024;
// Checked before each piece, so the queue may pass the limit by about one piece. It keeps a large
// body file from being loaded into memory at once.
constexpr qint64 queueLimit = 1024 * 1024;

QByteArray readCertificateFile(const QString &name)
{
    QFile file(QStringLiteral(TEST_CERTIFICATE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read test certificate %s", qPrintable(file.fileName()));
    return file.readAll();
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

// The response is a copy: setResponse() does not affect a transfer under way, and release() lifts
// the hold for this transfer alone, not for later requests to the path.
struct TestServer::Transfer
{
    QSslSocket *socket = nullptr;
    QString path;
    TestResponse response;
    QFile file;
    qint64 offset = 0;
    qint64 total = 0;
};

TestServer::TestServer(bool trusted, QObject *parent) : QObject(parent)
{
    const QString name = trusted ? "server" : "untrusted";
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(readCertificateFile(name + ".pem")));
    configuration.setPrivateKey(QSslKey(readCertificateFile(name + ".key"), QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(configuration);
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, &TestServer::onConnection);
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("test server cannot listen: %s", qPrintable(server.errorString()));
}

TestServer::~TestServer()
{
    // A socket's end reaches this object's members, so sockets go while those still exist.
    qDeleteAll(server.findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly));
    // Each socket deleted above has already removed its own transfer through destroyed(); this
    // takes whatever is left.
    qDeleteAll(transfers);
}

void TestServer::trustTestAuthority()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromData(readCertificateFile("ca.pem")));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QString TestServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
}

void TestServer::setResponse(const QString &path, const TestResponse &response)
{
    responses.insert(path, response);
}

QStringList TestServer::requestedPaths() const
{
    return paths;
}

qint64 TestServer::bodyBytesSent() const
{
    return sentBytes;
}

void TestServer::release()
{
    // pump() may close a connection, but the socket goes through deleteLater(), so closing does
    // not shrink the list under this loop.
    for (Transfer *transfer : transfers) {
        transfer->response.holdAfter = -1;
        pump(transfer);
    }
}

void TestServer::release(const QString &path)
{
    for (Transfer *transfer : transfers) {
        if (transfer->path == path) {
            transfer->response.holdAfter = -1;
            pump(transfer);
        }
    }
}

void TestServer::onConnection()
{
    while (server.hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection());
        // An entry in `heads` marks a connection whose request is not yet answered.
        heads.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { heads.remove(socket); });
    }
}

void TestServer::onReadyRead(QSslSocket *socket)
{
    if (!heads.contains(socket))
        return; // answered already; this server takes one request per connection
    QByteArray &head = heads[socket];
    head += socket->readAll();
    // A head may arrive in several reads, so nothing is parsed before the blank line that ends it.
    if (!head.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // `head` refers into this hash and is invalid from here on; requestLine holds its own copies.
    heads.remove(socket);
    const QString path = QString::fromLatin1(requestLine.value(1));
    paths.append(path);
    emit requested(path);
    respond(socket, path);
}

void TestServer::respond(QSslSocket *socket, const QString &path)
{
    auto *transfer = new Transfer;
    transfer->socket = socket;
    transfer->path = path;
    TestResponse notFound;
    notFound.status = 404;
    notFound.body = "not found";
    transfer->response = responses.value(path, notFound);
    const TestResponse &response = transfer->response;
    if (!response.bodyFile.isEmpty()) {
        transfer->file.setFileName(response.bodyFile);
        transfer->file.open(QIODevice::ReadOnly);
        transfer->total = transfer->file.size();
    } else {
        transfer->total = response.body.size();
    }
    QByteArray header = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reason(response.status) + "\r\nConnection: close\r\n";
    if (!response.location.isEmpty())
        header += "Location: " + response.location + "\r\n";
    if (response.sendLength)
        header += "Content-Length: " + QByteArray::number(transfer->total) + "\r\n";
    socket->write(header + "\r\n");
    transfers.append(transfer);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, transfer] { pump(transfer); });
    // The transfer dies with its socket, so the pump() connection above cannot run on a deleted
    // one.
    connect(socket, &QObject::destroyed, this, [this, transfer] {
        transfers.removeOne(transfer);
        delete transfer;
    });
    pump(transfer);
}

// Fills the socket's queue up to the limit and returns; later signals resume it at `offset`. With
// 300000 bytes and holdAfter 100000, it sends 65536, then 34464, and stops at exactly 100000.
// While that queue drains it is called again, so held() may be emitted several times for one hold.
void TestServer::pump(Transfer *transfer)
{
    QSslSocket *socket = transfer->socket;
    const TestResponse &response = transfer->response;
    while (transfer->offset < transfer->total
           && socket->bytesToWrite() + socket->encryptedBytesToWrite() < queueLimit) {
        // The hold is tested before the cut, so a response with holdAfter 0 and cutAfter 5 waits
        // with only its header sent, and after release() sends five bytes and closes.
        if (response.holdAfter >= 0 && transfer->offset >= response.holdAfter) {
            emit held();
            return;
        }
        qint64 size = qMin(pieceSize, transfer->total - transfer->offset);
        if (response.cutAfter >= 0)
            size = qMin(size, response.cutAfter - transfer->offset);
        if (response.holdAfter >= 0)
            size = qMin(size, response.holdAfter - transfer->offset);
        // The size is 0 when a call comes in after the cut was reached; nothing more is sent then,
        // and the closing below is repeated.
        if (size > 0) {
            const QByteArray piece = transfer->file.isOpen()
                ? transfer->file.read(size) : response.body.mid(transfer->offset, size);
            socket->write(piece);
            transfer->offset += piece.size();
            sentBytes += piece.size();
        }
        if (response.cutAfter >= 0 && transfer->offset >= response.cutAfter) {
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
    }
    // Both queues must be empty before closing. For an empty body the header is still queued on
    // the first call, so a later signal does the closing.
    if (transfer->offset >= transfer->total && socket->bytesToWrite() == 0
        && socket->encryptedBytesToWrite() == 0)
        socket->disconnectFromHost();
}
