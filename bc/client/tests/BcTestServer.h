#pragma once
// A scripted HTTP server on loopback for the connection tests, and the test environment of
// the connection layer (deployment settings, token cache, telemetry and log sinks, timings).

#include "Clock.h"
#include "Config.h"
#include "CredentialStore.h"
#include "DataProvider.h"
#include "DeploymentSettings.h"
#include "Platform.h"
#include "RecordingSyncLog.h"
#include "Telemetry.h"
#include "TestContext.h"
#include "TestSupport.h"

#include <QFile>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Readable failures of QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string target;
    std::multimap<std::string, std::string> params;
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::string Header(const std::string& name) const
    {
        for (const auto& [k, v] : headers)
            if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return v;
        return {};
    }
    bool HasHeader(const std::string& name) const
    {
        for (const auto& [k, v] : headers)
            if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    std::string Param(const std::string& name) const
    {
        const auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
};

// Answers the token requests of the client-credentials grant with a valid token.
inline bool ServeToken(const httplib::Request& req, httplib::Response& res)
{
    if (req.path.find("/oauth2/v2.0/token") == std::string::npos) return false;
    res.set_content(R"({"token_type":"Bearer","expires_in":3599,"ext_expires_in":3599,"access_token":"s2s-token"})",
                    "application/json");
    return true;
}

class ScriptedServer {
public:
    // Answers one request; the default answers 200 with "{}".
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    ScriptedServer()
    {
        auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
            Handler handler;
            Handler tokenHandler;
            {
                std::lock_guard lock(mutex_);
                ReceivedRequest r{req.method, req.path, req.target, {}, {}, req.body};
                for (const auto& p : req.params) r.params.insert(p);
                for (const auto& h : req.headers) r.headers.insert(h);
                requests_.push_back(std::move(r));
                handler = handler_;
                tokenHandler = tokenHandler_;
            }
            if (tokenHandler && req.path.find("/oauth2/v2.0/token") != std::string::npos) {
                tokenHandler(req, res);
                return;
            }
            if (ServeToken(req, res)) return;
            if (handler) handler(req, res);
            else res.set_content("{}", "application/json");
        };
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", dispatch);
        server_.Post(".*", dispatch);
        server_.Patch(".*", dispatch);
        server_.Delete(".*", dispatch);
        server_.Put(".*", dispatch);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer()
    {
        server_.stop();
        thread_.join();
    }

    // Token requests are answered by `tokenHandler` when set, otherwise with a valid token.
    void OnToken(Handler handler)
    {
        std::lock_guard lock(mutex_);
        tokenHandler_ = std::move(handler);
    }
    void On(Handler handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::vector<ReceivedRequest> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void ClearRequests()
    {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    int Port() const { return port_; }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    Handler handler_;
    Handler tokenHandler_;
};

// The in-memory store, reading copies (the shared one hands its stored text out as a moved
// value, which empties the stored entry after the first read).
class CopyingMemoryCredentialStore : public MemoryCredentialStore {
public:
    QCoro::Task<std::optional<QString>> Read(QString key) override
    {
        const auto it = secrets.find(key);
        if (it == secrets.end()) co_return std::nullopt;
        co_return std::optional<QString>(it->second);
    }
};

// A scripted interactive sign-in: an account cache and a token for the interactive request.
class FakeSignIn : public IInteractiveSignIn {
public:
    void Build(const Options& options) override { built.push_back(options); }
    QCoro::Task<QStringList> GetAccounts() override { co_return QStringList(accounts); }
    QCoro::Task<void> RemoveAccount(QString account) override
    {
        removed << account;
        accounts.removeAll(account);
        co_return;
    }
    QCoro::Task<QString> AcquireTokenSilent(QStringList, std::optional<QString> account) override
    {
        ++silentCalls;
        if (!account || !accounts.contains(*account)) throw UiRequiredException(QStringLiteral("interaction required"));
        co_return QStringLiteral("silent-token");
    }
    QCoro::Task<QString> AcquireTokenInteractive(QStringList requested) override
    {
        ++interactiveCalls;
        scopes = requested;
        if (cancel) throw AuthenticationException(QStringLiteral("User canceled authentication."));
        co_return QString(interactiveToken);
    }
    std::vector<Options> built;
    QStringList accounts{QStringLiteral("cached@example.com")};
    QStringList removed;
    QStringList scopes;
    QString interactiveToken = QStringLiteral("user-token");
    bool cancel = false;
    int silentCalls = 0;
    int interactiveCalls = 0;
};

// The environment of one test: deployment settings pointing at the server, fresh token cache,
// recording telemetry and synchronisation log, fast timings, an in-memory credential store.
class BcTestEnvironment {
public:
    // First member: installed before, and gone after, everything else of the environment.
    TestContext ctx;
    explicit BcTestEnvironment(const ScriptedServer& server, bool withSecret = true)
        : BcTestEnvironment(server.Base(),
                            withSecret ? QStringLiteral("11111111-2222-3333-4444-555555555555") : QString(),
                            withSecret ? QStringLiteral("s3cr3t+&=value-of-forty-characters-xxxxx") : QString())
    {
    }
    // Against any server: its base address and the client of the client-credentials grant.
    BcTestEnvironment(const QString& base, const QString& clientId, const QString& clientSecret)
    {
        settingsPath_ = folder_.File("deployment.json");
        nlohmann::json settings = {
            {"businessCentralApiEndpoint", base.toStdString()},
            {"identityEndpoint", base.toStdString()},
            {"businessCentralResourceId", "https://api.businesscentral.dynamics.com"},
        };
        if (!clientId.isEmpty()) settings["S2SClientId"] = clientId.toStdString();
        if (!clientSecret.isEmpty()) settings["S2SClientSecret"] = clientSecret.toStdString();
        QFile file(settingsPath_);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(settings.dump()));
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("TILL_DEPLOYMENT_SETTINGS", settingsPath_.toLocal8Bit());
        DeploymentSettings::Reload();

        Config::S2SToken.clear();
        Config::S2STokenValidity = QDateTime();
        telemetry = std::make_shared<RecordingTelemetryClient>();
        ctx->Provide<TelemetryClient>(telemetry);
        syncLog = std::make_shared<RecordingSyncLog>();
        ctx->Provide<ISyncLog>(syncLog);
        credentials = std::make_shared<CopyingMemoryCredentialStore>();
        ctx->Provide<ICredentialStore>(credentials);
        ctx.UseDataFolder(folder_.Path());
        BcTiming timing;
        timing.msPerSecond = 100;
        timing.waitTimeIncrement = 20;
        timing.maxWaitTime = 80;
        timing.tokenRequestTimeout = 20;
        ctx->Provide(std::make_shared<BcTiming>(timing));
        signIn = std::make_shared<FakeSignIn>();
        ctx->Provide<IInteractiveSignIn>(signIn);
        UseService(std::nullopt); // no service set up until a test gives one
    }
    ~BcTestEnvironment()
    {
        Config::_Debug = false;
        Config::S2SToken.clear();
        Config::S2STokenValidity = QDateTime();
        qunsetenv("TILL_DEPLOYMENT_SETTINGS");
        DeploymentSettings::Reload();
    }

    // The effective service of the requests (none: no service is set up).
    void UseService(std::optional<ServiceConnection> service)
    {
        ctx->Provide(std::make_shared<BcServiceSettingsSource>([service] { return service; }));
    }

    // The functionName of every Exception event, in order.
    std::vector<QString> ExceptionFunctions() const
    {
        std::vector<QString> names;
        for (const auto& e : telemetry->events)
            if (e.name == QLatin1String("Exception")) names.push_back(e.Property(QStringLiteral("functionName")));
        return names;
    }
    std::vector<QString> ExceptionMessages() const
    {
        std::vector<QString> messages;
        for (const auto& e : telemetry->events)
            if (e.name == QLatin1String("Exception")) messages.push_back(e.Property(QStringLiteral("message")));
        return messages;
    }
    std::vector<QString> EventNames() const
    {
        std::vector<QString> names;
        for (const auto& e : telemetry->events) names.push_back(e.name);
        return names;
    }
    QString Folder() const { return folder_.Path(); }

    std::shared_ptr<RecordingTelemetryClient> telemetry;
    std::shared_ptr<RecordingSyncLog> syncLog;
    std::shared_ptr<CopyingMemoryCredentialStore> credentials;
    std::shared_ptr<FakeSignIn> signIn;

private:
    TempFolder folder_;
    QString settingsPath_;
};

// Services as the set-up page stores them, pointing at the scripted server.
inline ServiceConnection CloudService(const ScriptedServer& server)
{
    ServiceConnection s;
    s.Id = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001");
    s.OAuth = true;
    s.MicrosoftAzureID = QStringLiteral("dir-id");
    s.EnvironmentName = QStringLiteral("Production");
    s.Companyid = QStringLiteral("c0ffee00-0000-0000-0000-000000000001");
    s.CompanyUrl = server.Base() + QStringLiteral("/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies");
    return s;
}

inline ServiceConnection OnPremService(const ScriptedServer& server, const QString& tenant = QStringLiteral("t1"))
{
    ServiceConnection s;
    s.Id = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000002");
    s.OAuth = false;
    s.BaseUrl = server.Base() + QStringLiteral("/BC");
    s.Tenant = tenant;
    s.Username = QStringLiteral("caisse");
    s.Companyid = QStringLiteral("c0ffee00-0000-0000-0000-000000000001");
    s.CompanyUrl = server.Base() + QStringLiteral("/BC/api/kestrani/ziduvazodadezi/v1.0/companies?tenant=") + tenant;
    return s;
}

// Runs a task whose pauses come from a ManualTimerFactory, advancing time whenever it waits.
template <typename T>
T RunWithManualTimers(QCoro::Task<T> task, ManualTimerFactory& timers)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    } outcome;
    auto wrap = [](QCoro::Task<T> inner, Outcome* out) -> QCoro::Task<void> {
        try {
            out->value = co_await std::move(inner);
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    auto running = wrap(std::move(task), &outcome);
    qint64 seen = 0;
    while (!outcome.done) {
        WaitUntil([&] { return outcome.done || timers.DelayedMs() > seen; }, 10000);
        if (timers.DelayedMs() > seen) {
            const qint64 step = timers.DelayedMs() - seen;
            seen = timers.DelayedMs();
            timers.Advance(step);
        } else if (!outcome.done) {
            break;
        }
    }
    RunTask(std::move(running));
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}
