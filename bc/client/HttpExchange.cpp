#include "HttpExchange.h"

#include "Config.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

void SetCommonHeaders(QNetworkRequest& request)
{
    request.setRawHeader("Accept-Language", "fr-FR");
    request.setRawHeader("User-Agent", (QStringLiteral("Orvane Commerce ") + Config::GetAppVersion()).toUtf8());
}

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QCoro::Task<HttpExchangeResult> HttpExchange(QNetworkRequest request, QByteArray verb,
                                             std::optional<QByteArray> body, int timeoutMs)
{
    // A client of its own for this exchange: nothing is shared with other requests.
    auto* network = new QNetworkAccessManager();
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(0);
    // Nothing is kept for later requests: the connection ends with the exchange.
    request.setRawHeader("Connection", "close");

    QNetworkReply* reply = nullptr;
    if (verb == "GET") reply = network->get(request);
    else if (verb == "DELETE") reply = network->deleteResource(request);
    else if (verb == "POST") reply = network->post(request, body.value_or(QByteArray()));
    else reply = network->sendCustomRequest(request, verb, body.value_or(QByteArray()));

    auto timedOut = std::make_shared<bool>(false);
    QTimer timer;
    timer.setSingleShot(true);
    QPointer<QNetworkReply> guard(reply);
    QObject::connect(&timer, &QTimer::timeout, reply, [guard, timedOut] {
        *timedOut = true;
        if (guard) guard->abort();
    });
    timer.start(std::max(timeoutMs, 0));

    if (!reply->isFinished()) co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();

    HttpExchangeResult result;
    result.timedOut = *timedOut;
    result.body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.gotReply = status.isValid();
    result.status = status.toInt();
    const auto error = reply->error();
    // Qt reports 4xx and 5xx replies as errors too; those are told by their status.
    const bool statusError = error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError
        && result.gotReply;
    result.networkError = error != QNetworkReply::NoError && !statusError;
    result.errorString = reply->errorString();
    reply->deleteLater();
    network->deleteLater();
    co_return result;
}
