/*
 * Runs one HTTP GET or POST per HttpRequest object. Each request has its own network manager, a
 * single-shot timer for the time limit and a running byte count for the size cap. start sends the
 * request and wires up the reply's signals. Reading, the timer and the cap all end in abort or in
 * the reply's finished, which replyFinished turns into an HttpResult. report always queues the
 * finished signal, so it never comes from inside the constructor or from inside abort. httpGet and
 * httpPost wrap one request in a local event loop and return its result.
 */
#include "platform/gui/HttpClient.h"

#include <QtCore/QEventLoop>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace zz {

HttpRequest::HttpRequest(const QUrl &url, const HttpOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    start(url, nullptr);
}

HttpRequest::HttpRequest(const QUrl &url, const QByteArray &postBody, const HttpOptions &options,
                         QObject *parent)
    : QObject(parent), m_options(options)
{
    start(url, &postBody);
}

HttpRequest::~HttpRequest()
{
    m_timer.stop();
    // m_reply is null when the URL was refused or the reply has already finished; replyFinished
    // clears it first, so the reply is never deleted twice.
    if (m_reply) {
        // Aborting emits the reply's signals at once; none may reach a
        // half-destroyed request.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

void HttpRequest::start(const QUrl &url, const QByteArray *postBody)
{
    // Nothing is sent and no manager is made; the error still reaches finished through report,
    // queued as always.
    if (!url.isValid() || url.host().isEmpty()) {
        m_result.error = QStringLiteral("No server address");
        report();
        return;
    }
    m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    // Redirects are followed, except a step down from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (postBody) {
        if (!m_options.contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, m_options.contentType);
        m_reply = m_manager->post(request, *postBody);
    } else {
        m_reply = m_manager->get(request);
    }

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Set before abort, which finishes the reply at once: replyFinished must already see the
        // timeout to tell it apart from any other error.
        m_timedOut = true;
        m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_tooBig)
            return;
        m_result.body += m_reply->readAll();
        // Example with the default cap of 1,048,576 bytes: a chunk that brings the body to
        // 1,100,000 sets m_tooBig and aborts, and replyFinished cuts the body back to the cap.
        if (m_result.body.size() > m_options.maxBytes) {
            m_tooBig = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::requestSent, this, [this] { m_requestSent = true; });
    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::replyFinished);
    m_timer.start(m_options.timeoutMs);
}

void HttpRequest::replyFinished()
{
    m_timer.stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    HttpResult &result = m_result;
    if (!m_tooBig && !m_timedOut)
        result.body += reply->readAll();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.sent = m_requestSent || result.status != 0;
    const QNetworkReply::NetworkError error = reply->error();
    // The timeout and the cap are checked before the reply's own error, because both end in abort,
    // whose cancel error would otherwise read as Other.
    if (m_timedOut) {
        result.failure = HttpResult::TimedOut;
        result.error = QStringLiteral("The server did not answer in time");
    } else if (m_tooBig) {
        result.failure = HttpResult::TooLarge;
        result.error = QStringLiteral("The server's reply is too large");
        result.body.truncate(m_options.maxBytes);
    } else if (error != QNetworkReply::NoError) {
        // Qt's transport errors map to their own failures; an error from ContentAccessDenied
        // upward in Qt's list that came with a status code is an HTTP error status.
        if (error == QNetworkReply::HostNotFoundError)
            result.failure = HttpResult::HostNotFound;
        else if (error == QNetworkReply::ConnectionRefusedError)
            result.failure = HttpResult::Refused;
        else if (error == QNetworkReply::TimeoutError)
            result.failure = HttpResult::TimedOut;
        else if (error >= QNetworkReply::ContentAccessDenied && result.status != 0)
            result.failure = HttpResult::HttpStatus;
        else
            result.failure = HttpResult::Other;
        result.error = reply->errorString();
    } else {
        result.complete = true;
    }
    // deleteLater, not delete, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    report();
}

void HttpRequest::report()
{
    // Queued: the reply may still be inside abort() here.
    QMetaObject::invokeMethod(this, [this] { emit finished(m_result); }, Qt::QueuedConnection);
}

namespace {

HttpResult run(const QUrl &url, const QByteArray *postBody, const HttpOptions &opt)
{
    std::unique_ptr<HttpRequest> request = postBody ? std::make_unique<HttpRequest>(url, *postBody, opt)
                                                    : std::make_unique<HttpRequest>(url, opt);
    HttpResult result;
    QEventLoop loop;
    // Connecting after construction loses nothing, because finished is always queued to this loop.
    QObject::connect(request.get(), &HttpRequest::finished, &loop, [&](const HttpResult &r) {
        result = r;
        loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

} // namespace

HttpResult httpGet(const QUrl &url, const HttpOptions &options)
{
    return run(url, nullptr, options);
}

HttpResult httpPost(const QUrl &url, const QByteArray &body, const HttpOptions &options)
{
    return run(url, &body, options);
}

} // namespace zz
