#pragma once
// A small CDDB server over HTTP on 127.0.0.1 for the client and dialog tests:
// answers each GET from a handler and keeps the request paths. A reply can
// also never come, never end, or wait until the test releases it.

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace zz::test {

// Runs the event loop until done() holds, for a client that does not wait
// for the server. The bound only keeps a broken build from hanging the
// suite; nothing here measures time.
inline bool runUntil(const std::function<bool()> &done)
{
    QTimer tick; // wakes the loop when nothing else does
    tick.start(10);
    const QDeadlineTimer bound(60000);
    while (!done() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

struct ServerReply
{
    enum Mode { Body, Silent, Endless, Held } mode = Body;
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

    // Held replies: how many wait on a connection the client still keeps
    // open, and sending them now (to those connections only).
    int heldOpen() const
    {
        int open = 0;
        for (const auto &held : m_held)
            open += held.first && held.first->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }
    void releaseHeld()
    {
        const auto held = std::exchange(m_held, {});
        for (const auto &[socket, body] : held)
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                send(socket, body);
    }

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
        if (reply.mode == ServerReply::Held) {
            m_held.emplace_back(socket, reply.body);
            return;
        }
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
        send(socket, reply.body);
    }

    static void send(QTcpSocket *socket, const QByteArray &body)
    {
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QTcpSocket *, QByteArray> m_buffers;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
};

} // namespace zz::test
