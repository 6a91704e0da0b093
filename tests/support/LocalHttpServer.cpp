/*
 * Buffers each accepted connection's bytes until the headers and any Content-Length body have
 * arrived, then records the parsed request in requests. Unless silent is set, it sends one reply
 * whose body comes from respond and whose code comes from status, then closes the connection.
 */
#include "LocalHttpServer.h"

#include <QtNetwork/QTcpSocket>

namespace zz::test {

LocalHttpServer::LocalHttpServer(QObject *parent) : QTcpServer(parent)
{
    // Port 0 lets the system pick a free port, which hostAndPort reads back through serverPort.
    listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void LocalHttpServer::incomingConnection(qintptr handle)
{
    auto *sock = new QTcpSocket(this);
    sock->setSocketDescriptor(handle);
    // The buffer is shared so the lambda keeps it alive across readyRead calls while a request
    // arrives in pieces.
    auto buffer = std::make_shared<QByteArray>();
    connect(sock, &QTcpSocket::readyRead, this, [this, sock, buffer] {
        *buffer += sock->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        HttpRequestSeen req;
        const QByteArray head = buffer->left(headerEnd);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        req.headers = head;
        qsizetype length = 0;
        for (const QByteArray &l : lines) {
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        // For example, with headers ending at index 40 and a Content-Length of 5, the request
        // counts as complete only at 49 buffered bytes.
        if (buffer->size() < headerEnd + 4 + length)
            return;
        req.body = buffer->mid(headerEnd + 4, length);
        // Clearing the buffer lets a later request on a socket that stays open, as with silent,
        // start fresh.
        buffer->clear();
        requests << req;
        if (silent)
            return;
        const QByteArray body = respond ? respond(req) : QByteArray();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " OK\r\nContent-Type: text/plain\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        sock->write(out);
        sock->disconnectFromHost();
    });
    connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
}

} // namespace zz::test
