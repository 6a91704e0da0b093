#pragma once
// A one-shot HTTP server on 127.0.0.1 for client tests: records each request
// and answers with a canned reply (or never answers, to test time limits).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtNetwork/QTcpServer>

#include <functional>

namespace zz::test {

struct HttpRequestSeen
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray headers;
    QByteArray body;
};

class LocalHttpServer : public QTcpServer
{
public:
    explicit LocalHttpServer(QObject *parent = nullptr);
    // Returns "127.0.0.1:<port>".
    QString hostAndPort() const;
    // The reply body for a request; status 200 unless set.
    std::function<QByteArray(const HttpRequestSeen &)> respond;
    int status = 200;
    bool silent = false; // accept and never answer
    QList<HttpRequestSeen> requests;

protected:
    void incomingConnection(qintptr handle) override;
};

} // namespace zz::test
