#pragma once
// A small CDDB server over HTTP on 127.0.0.1 for the client and dialog tests:
// answers each GET from a handler and keeps the request paths. A reply can
// also never come, or never end.

#include <QtCore/QObject>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <map>

namespace zz::test {

struct ServerReply
{
    enum Mode { Body, Silent, Endless } mode = Body;
    QByteArray body;
};

// Answers each GET with the handler's reply and keeps the request paths.
class CddbTestServer : public QObject
{
public:
    std::function<ServerReply(const QByteArray &path)> handler;
    QList<QByteArray> paths;

    CddbTestServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &CddbTestServer::accept);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        buffer.clear();
        paths << path;
        const ServerReply reply = handler ? handler(path) : ServerReply{};
        if (reply.mode == ServerReply::Silent)
            return;
        if (reply.mode == ServerReply::Endless) {
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n210 rock 1c028803 CD database entry follows\r\n");
            const auto more = [socket] {
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 65536)
                    socket->write(QByteArray(16384, 'x') + "\r\n");
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace zz::test
