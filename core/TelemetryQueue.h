#pragma once
// The telemetry client of the till: events go into a bounded SQLite queue at once, from any
// thread, and are posted in groups to the configured endpoint by Flush. Without an endpoint or a
// secret they stay queued; beyond the bound the oldest are dropped.

#include "Telemetry.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include <mutex>

struct sqlite3;

class QueuedTelemetryClient : public TelemetryClient {
public:
    QueuedTelemetryClient(const QString& databasePath, QUrl endpoint, QString secret, int maxQueued = 1000);
    ~QueuedTelemetryClient() override;

    void TrackEvent(const TelemetryEvent& event) override;

    // The queued events, oldest first.
    std::vector<TelemetryEvent> Pending() const;
    // Posts up to `maxEvents` of the oldest queued events; those the endpoint accepted (2xx)
    // leave the queue. Answers how many were delivered.
    QCoro::Task<int> Flush(QNetworkAccessManager& network, int maxEvents = 100);
    bool CanDeliver() const;

private:
    void Execute(const char* sql) const;

    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    QUrl endpoint_;
    QString secret_;
    int maxQueued_;
};
