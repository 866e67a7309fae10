#pragma once
// Test doubles of the core services: a clock that stands still, timers moved by hand, a
// launcher and a telemetry client that record, an in-memory clipboard and credential store, a
// network state set by hand.

#include "Clock.h"
#include "CredentialStore.h"
#include "NetworkState.h"
#include "Platform.h"
#include "Telemetry.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

// A clock that stands still until moved.
class FixedClock : public IClock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }
    void Set(QDateTime now) { now_ = std::move(now); }
    void Advance(qint64 ms) { now_ = now_.addMSecs(ms); }
private:
    QDateTime now_;
};

// Timers that fire only when the test advances time; Delay completes on the next Advance that
// passes its deadline. Advancing also moves an attached FixedClock.
class ManualTimerFactory : public ITimerFactory {
public:
    explicit ManualTimerFactory(std::shared_ptr<FixedClock> clock = nullptr);
    ~ManualTimerFactory() override;
    std::unique_ptr<ITimer> Create() override;
    QCoro::Task<void> Delay(int ms) override;
    // Moves time forward by `ms`, firing every timer whose deadline is reached, in order.
    void Advance(qint64 ms);
    qint64 Elapsed() const { return now_; }
    // The total of all Delay calls made so far (what a retry loop waited).
    qint64 DelayedMs() const { return delayed_; }

    struct Impl;
private:
    std::shared_ptr<FixedClock> clock_;
    qint64 now_ = 0;
    qint64 delayed_ = 0;
    std::shared_ptr<Impl> impl_;
    friend class ManualTimer;
};

class RecordingLauncher : public ILauncher {
public:
    bool OpenUrl(const QUrl& url) override
    {
        urls.push_back(url);
        return true;
    }
    bool OpenFile(const QString& path) override
    {
        files.push_back(path);
        return true;
    }
    std::vector<QUrl> urls;
    std::vector<QString> files;
};

class MemoryClipboard : public IClipboard {
public:
    void SetText(const QString& text) override { text_ = text; }
    QString Text() const override { return text_; }
private:
    QString text_;
};

class MemoryCredentialStore : public ICredentialStore {
public:
    QCoro::Task<std::optional<QString>> Read(QString key) override;
    QCoro::Task<void> Write(QString key, QString secret) override;
    QCoro::Task<void> Remove(QString key) override;
    std::map<QString, QString> secrets;
};

// A credential store that fails as the desktop's does when nothing keeps secrets: QtKeychain
// answers OtherError "Unknown error" when no Secret Service is on the session bus.
class UnavailableCredentialStore : public ICredentialStore {
public:
    QCoro::Task<std::optional<QString>> Read(QString key) override;
    QCoro::Task<void> Write(QString key, QString secret) override;
    QCoro::Task<void> Remove(QString key) override;
    int calls = 0;
};

// Records the events in memory, for tests.
class RecordingTelemetryClient : public TelemetryClient {
public:
    void TrackEvent(const TelemetryEvent& event) override { events.push_back(event); }
    std::vector<TelemetryEvent> events;
};

// A network state that the test switches; a change is signalled as the system's is.
class FakeNetworkState : public INetworkState {
public:
    bool InternetAvailable() const override { return available_; }
    void Set(bool available)
    {
        if (available == available_) return;
        available_ = available;
        Q_EMIT internetAvailableChanged(available);
    }
private:
    bool available_ = true;
};
