#pragma once
// One HTTP exchange on a network client of its own, with a time-out over the whole exchange.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QNetworkReply;

struct HttpExchangeResult {
    bool gotReply = false; // an HTTP status came back
    int status = 0;
    QByteArray body; // the reply read in full
    bool timedOut = false;
    bool networkError = false; // a failure other than the status (connection, TLS, broken reply)
    QString errorString;
};

// Sends `verb` with `body` (none for GET and DELETE) and waits at most `timeoutMs` for the
// whole exchange; the reply is aborted when the time runs out.
QCoro::Task<HttpExchangeResult> HttpExchange(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body,
                                             int timeoutMs);

// Lets another thread abort an exchange that runs in a thread of its own.
class HttpCancel {
public:
    // Any thread: the exchange ends at once (or does not start) and reports a network error.
    void Cancel();
    bool Cancelled() const;

    // The exchange's own thread: the reply that Cancel aborts, while it runs.
    void Attach(QNetworkReply* reply);
    void Detach();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    QNetworkReply* reply_ = nullptr;
};

// The same exchange waited for in the calling thread, which need not be the UI thread: a
// network client of its own and a local event loop until the reply ends, the time runs out or
// `cancel` aborts it.
HttpExchangeResult HttpExchangeHere(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body,
                                    int timeoutMs, const std::shared_ptr<HttpCancel>& cancel);

// The headers every request carries: "Accept-Language" and "User-Agent".
void SetCommonHeaders(QNetworkRequest& request);

// True for "localhost" and loopback addresses.
bool IsLoopbackHost(const QString& host);

// Credentials (Basic pairs, the client secret, tokens) travel over https only, or over plain
// http to this machine (test servers): InvalidOperationException otherwise, before anything
// is sent.
void RequireCredentialTransport(const QUrl& url);
