#pragma once
// A synchronous HTTP request (the program asks and waits, as it always did),
// run in a local event loop with a time limit and a cap on the reply's size,
// so a silent or endless server cannot hang or exhaust the program.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace zz {

struct HttpResult
{
    // Why the reply is not complete; an HTTP error status is not a failure
    // of the transport (its body is kept).
    enum Failure { None, TimedOut, TooLarge, HostNotFound, Refused, HttpStatus, Other };
    Failure failure = None;
    bool sent = false;      // connected and the request went out
    bool complete = false;  // the whole reply was read
    int status = 0;         // HTTP status code, 0 when none
    QByteArray body;
    QString error;          // empty when complete
};

struct HttpOptions
{
    int timeoutMs = 20000;
    qint64 maxBytes = 1 << 20;
    QByteArray contentType; // for POST
    QByteArray userAgent = "Zozivo";
};

HttpResult httpGet(const QUrl &url, const HttpOptions &options = {});
HttpResult httpPost(const QUrl &url, const QByteArray &body, const HttpOptions &options = {});

} // namespace zz
