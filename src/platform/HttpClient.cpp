/*
 * Runs one blocking HTTP GET or POST inside a nested event loop, bounded by a single-shot timer
 * and a byte cap, and sorts the outcome into HttpResult's failure kinds. httpGet and httpPost
 * share run and differ only in whether a body pointer is passed. The lambdas write to locals of
 * run through captured references, so the loop must end before run returns.
 */
#include "platform/HttpClient.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace zz {

namespace {

HttpResult run(const QUrl &url, const QByteArray *postBody, const HttpOptions &opt)
{
    HttpResult result;
    // A relative or host-less URL fails before any network object is made, leaving sent false and
    // failure None.
    if (!url.isValid() || url.host().isEmpty()) {
        result.error = QStringLiteral("No server address");
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, opt.userAgent);
    // Redirects are followed only when they do not go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (postBody) {
        if (!opt.contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, opt.contentType);
        reply = manager.post(request, *postBody);
    } else {
        reply = manager.get(request);
    }

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooBig = false;
    // Aborting makes the reply finish, which quits the loop; the flag tells this abort apart from
    // a network error.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        result.body += reply->readAll();
        // Bytes are gathered as they arrive, so the cap stops a long reply early: with the default
        // cap of 1,048,576, a body reaching 1,048,577 bytes is aborted and later cut back to the
        // cap.
        if (result.body.size() > opt.maxBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    bool requestSent = false;
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] { requestSent = true; });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(opt.timeoutMs);
    // A reply that has already finished will not emit finished again, so exec would wait for the
    // timer.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    // After an abort whatever is still buffered is dropped; otherwise the bytes that came after
    // the last readyRead are added.
    if (!tooBig && !timedOut)
        result.body += reply->readAll();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status code means a response came back, so the request went out even when requestSent was
    // not seen.
    result.sent = requestSent || result.status != 0;
    const QNetworkReply::NetworkError error = reply->error();
    // Timeout and size are checked before error() because the abort sets an error code of its own,
    // which would otherwise fall into Other.
    if (timedOut) {
        result.failure = HttpResult::TimedOut;
        result.error = QStringLiteral("The server did not answer in time");
    } else if (tooBig) {
        result.failure = HttpResult::TooLarge;
        result.error = QStringLiteral("The server's reply is too large");
        result.body.truncate(opt.maxBytes);
    } else if (error != QNetworkReply::NoError) {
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
    reply->deleteLater();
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
