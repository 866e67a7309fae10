#pragma once
// One HTTP exchange on a network client of its own, with a time-out over the whole exchange.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <optional>

struct HttpExchangeResult {
    bool gotReply = false;   // an HTTP status came back
    int status = 0;
    QByteArray body;         // the reply read in full
    bool timedOut = false;
    bool networkError = false; // a failure other than the status (connection, TLS, broken reply)
    QString errorString;
};

// Sends `verb` with `body` (none for GET and DELETE) and waits at most `timeoutMs` for the
// whole exchange; the reply is aborted when the time runs out.
QCoro::Task<HttpExchangeResult> HttpExchange(QNetworkRequest request, QByteArray verb,
                                             std::optional<QByteArray> body, int timeoutMs);

// The headers every request carries: "Accept-Language" and "User-Agent".
void SetCommonHeaders(QNetworkRequest& request);

// True for "localhost" and loopback addresses.
bool IsLoopbackHost(const QString& host);
