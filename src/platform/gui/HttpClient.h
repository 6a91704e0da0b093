#pragma once
// An HTTP request with a time limit and a cap on the reply's size, so a
// silent or endless server cannot hang or exhaust the program. httpGet and
// httpPost ask and wait (in a local event loop that takes no user input);
// HttpRequest asks without waiting, for a window that must stay usable.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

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

// One request that runs while the caller's event loop goes on. finished
// comes exactly once, always from the event loop after the constructor has
// returned (its receiver may deleteLater the request there). Deleting the
// request before that aborts it and reports nothing.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    HttpRequest(const QUrl &url, const HttpOptions &options, QObject *parent = nullptr); // GET
    HttpRequest(const QUrl &url, const QByteArray &postBody, const HttpOptions &options,
                QObject *parent = nullptr);
    ~HttpRequest() override;

signals:
    void finished(const zz::HttpResult &result);

private:
    void start(const QUrl &url, const QByteArray *postBody);
    void replyFinished();
    void report();

    HttpOptions m_options;
    HttpResult m_result;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply *m_reply = nullptr;
    QTimer m_timer;
    bool m_timedOut = false;
    bool m_tooBig = false;
    bool m_requestSent = false;
};

} // namespace zz
