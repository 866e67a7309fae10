#include "HttpExchange.h"

#include "BcErrors.h"
#include "Config.h"

#include <QCoro/QCoroNetworkReply>
#include <QEventLoop>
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

void RequireCredentialTransport(const QUrl& url)
{
    if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) return;
    if (url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 && IsLoopbackHost(url.host())) return;
    throw InvalidOperationException(Config::CredentialsOnlyOverHttps.arg(url.toString(QUrl::RemoveQuery)));
}

namespace {

// A client of its own for each exchange: nothing is shared with other requests.
QNetworkAccessManager* NewClient()
{
    auto* network = new QNetworkAccessManager();
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    return network;
}

QNetworkReply* Send(QNetworkAccessManager* network, QNetworkRequest& request, const QByteArray& verb,
                    const std::optional<QByteArray>& body)
{
    request.setTransferTimeout(0);
    // Nothing is kept for later requests: the connection ends with the exchange.
    request.setRawHeader("Connection", "close");
    if (verb == "GET") return network->get(request);
    if (verb == "DELETE") return network->deleteResource(request);
    if (verb == "POST") return network->post(request, body.value_or(QByteArray()));
    return network->sendCustomRequest(request, verb, body.value_or(QByteArray()));
}

HttpExchangeResult ResultOf(QNetworkReply* reply, bool timedOut)
{
    HttpExchangeResult result;
    result.timedOut = timedOut;
    if (reply->isOpen()) result.body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.gotReply = status.isValid();
    result.status = status.toInt();
    const auto error = reply->error();
    // Qt reports 4xx and 5xx replies as errors too; those are told by their status.
    const bool statusError = error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError
        && result.gotReply;
    result.networkError = error != QNetworkReply::NoError && !statusError;
    result.errorString = reply->errorString();
    return result;
}

} // namespace

QCoro::Task<HttpExchangeResult> HttpExchange(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body,
                                             int timeoutMs)
{
    auto* network = NewClient();
    QNetworkReply* reply = Send(network, request, verb, body);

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

    HttpExchangeResult result = ResultOf(reply, *timedOut);
    reply->deleteLater();
    network->deleteLater();
    co_return result;
}

void HttpCancel::Cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Runs in the reply's thread; dropped when the reply is gone by then.
    if (reply_) QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool HttpCancel::Cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void HttpCancel::Attach(QNetworkReply* reply)
{
    std::lock_guard lock(mutex_);
    reply_ = reply;
    if (cancelled_) QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
}

void HttpCancel::Detach()
{
    std::lock_guard lock(mutex_);
    reply_ = nullptr;
}

HttpExchangeResult HttpExchangeHere(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body,
                                    int timeoutMs, const std::shared_ptr<HttpCancel>& cancel)
{
    std::unique_ptr<QNetworkAccessManager> network(NewClient());
    std::unique_ptr<QNetworkReply> reply(Send(network.get(), request, verb, body));
    if (cancel) cancel->Attach(reply.get());

    bool timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(std::max(timeoutMs, 0));
    if (!reply->isFinished()) loop.exec();
    timer.stop();
    if (cancel) cancel->Detach();
    return ResultOf(reply.get(), timedOut);
}
