/*
 * Runs the register gate, Config::AllowBCConnect, and the update check, Config::CheckForUpdates,
 * against an HTTP server on loopback. The fixture points the deployment's updatesUrl at that
 * server, and a test then serves manifests, sets the running version and stores a register with
 * its extension version. The outcome is read from the answer, the manifests requested, the stored
 * channel and the notifications recorded by the fake dialog host. A table covers the version
 * combinations; single tests cover the debug log, the download button and the embedded minimum
 * version.
 */
#include "UpdateCheck.h"

#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "Config.h"
#include "DeploymentFile.h"
#include "ORCRealmConfig.h"
#include "Preferences.h"
#include "ShellTestFixture.h"

#include <QFile>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

const std::string kStable = "/ziduvazodadezi/ZiduvaZodadezi.App.json";
const std::string kBeta = "/ziduvazodadezi/ZiduvaZodadezi.App-beta.json";
const std::string kCanary = "/ziduvazodadezi/ZiduvaZodadezi.App-canary.json";

// The download endpoint on loopback: serves the manifests it is given and counts the requests.
class ManifestServer {
public:
    ManifestServer()
    {
        // The handler runs on the server's threads while the test reads and fills the same maps,
        // so both maps are used only under mutex_.
        server_.Get(R"(/ziduvazodadezi/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // Counted before the lookup, so a request that ends in 404 is counted too. The case
            // without a manifest relies on this: it still expects one request for kStable.
            ++requests_[req.path];
            const auto it = manifests_.find(req.path);
            if (it == manifests_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/json");
        });
        // Binding happens here, before the thread starts, so port_ is already known when the
        // fixture asks for Address().
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the listening loop has started would leave it running for ever.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ManifestServer()
    {
        // stop() makes listen_after_bind() return, which lets join() finish. Destroying a thread
        // that is still joinable would end the whole test program.
        server_.stop();
        thread_.join();
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // "__PORT__" in `body` becomes the server's port (download links on the update host).
    void Serve(const std::string& path, std::string body)
    {
        // Replaces each placeholder, whose length is 8. The inserted text is only digits, so it
        // can't form a new placeholder and the loop ends.
        for (auto at = body.find("__PORT__"); at != std::string::npos; at = body.find("__PORT__"))
            body.replace(at, 8, std::to_string(port_));
        std::lock_guard lock(mutex_);
        manifests_[path] = body;
    }
    std::map<std::string, int> Requests()
    {
        // Returns a copy taken under the lock, so the caller can compare it while the server goes
        // on counting.
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void ClearRequests()
    {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::string> manifests_;
    std::map<std::string, int> requests_;
};

std::string Manifest(const std::string& version)
{
    return R"({"version":")" + version + R"(","downloadLink":"https://127.0.0.1:__PORT__/till-)" + version
        + R"(.zip","minServerVersion":"1.0","notes":[1,2]})";
}

class UpdateCheckTest : public ShellTest {
protected:
    UpdateCheckTest()
    {
        // The fixed date also decides the name of the debug log: 5 March 2025 gives the
        // "Debug_05032025.txt" that DebugLog() opens.
        ctx->Provide<IClock>(std::make_shared<FixedClock>(QDateTime(QDate(2025, 3, 5), QTime(9, 0))));
        ctx->Provide<IBackgroundTaskRegistry>(tasks);
        // Has to follow the registry's Provide. It gives the scheduler a registration, without
        // which the download test's check for an empty list would prove nothing.
        Config::RegisterDownloadDataTask();
    }

    void Running(const QString& version)
    {
        ctx->Provide(std::make_shared<RunningAppVersion>([version] { return version; }));
    }
    void StoreRegister(const QString& serverVersion)
    {
        auto db = ORCRealmConfig::realm();
        auto cashRegister = std::make_shared<CashRegister>();
        cashRegister->Id = "7d5e1c1e-0000-4000-8000-000000000001";
        cashRegister->serverAppVersion = serverVersion;
        db->Write([&] { db->Add(cashRegister); });
    }
    void SetChannel(const QString& channel)
    {
        auto settings = OtherSettings::GetOtherSettings();
        auto db = ORCRealmConfig::realm();
        db->Write([&] { settings->UpdateChannel = channel; });
    }
    QString StoredChannel() { return OtherSettings::GetOtherSettings()->UpdateChannel; }
    // A log that can't be opened gives an empty string, so a check on its content fails normally.
    QString DebugLog() const
    {
        QFile log(ctx.dataFolder.File("Debug_05032025.txt"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // The declaration order matters: deployment's initialiser calls server.Address(), and tasks
    // takes network, so server and network must each be declared before their user.
    ManifestServer server;
    DeploymentFile deployment{nlohmann::json{{"updatesUrl", server.Address()}}};
    std::shared_ptr<FakeNetworkState> network = std::make_shared<FakeNetworkState>();
    std::shared_ptr<BackgroundTaskScheduler> tasks = std::make_shared<BackgroundTaskScheduler>(
        Time::Timers(), network, [](QString, auto) -> QCoro::Task<void> { co_return; });
};

// The embedded minimum of this build is 24.202408.29501.
struct GateCase {
    const char* name;
    QString running;
    // A null QString leaves the setting untouched, while "" is stored as an empty channel; the
    // test tells them apart with isNull().
    QString channel;
    std::map<std::string, std::string> manifests;
    // nullopt means that no register is stored at all.
    std::optional<QString> registerVersion;
    bool allowed;
    std::optional<QString> checkAnswer; // what CheckForUpdates(true, true) answers
    QString notice;                     // the notification it shows, none when empty
    int noticeDuration;
    std::string gateFetches; // the one manifest the gate asks for
};

class VersionGate : public UpdateCheckTest, public ::testing::WithParamInterface<GateCase> {};

} // namespace

TEST_P(VersionGate, GateAndUpdateCheck)
{
    const GateCase& c = GetParam();
    for (const auto& [path, body] : c.manifests) server.Serve(path, body);
    Running(c.running);
    if (c.registerVersion) StoreRegister(*c.registerVersion);
    if (!c.channel.isNull()) SetChannel(c.channel);

    EXPECT_EQ(RunTask(Config::AllowBCConnect()), c.allowed);
    // The whole map is compared, so a second request or one for another manifest fails as well.
    EXPECT_EQ(server.Requests(), (std::map<std::string, int>{{c.gateFetches, 1}}));
    if (c.gateFetches == kStable) {
        // Also covers the case that stores an empty channel: after the gate has run, it must read
        // "Stable".
        EXPECT_EQ(StoredChannel(), "Stable");
    }

    // Without this the gate's request would be counted with those of the update check.
    server.ClearRequests();
    EXPECT_EQ(RunTask(Config::CheckForUpdates(true, true)), c.checkAnswer);
    // The check reads the channel's manifest only, never the canary one of a canary build.
    const std::string checked = c.channel == "Canary" ? kCanary : c.channel == "Beta" ? kBeta : kStable;
    EXPECT_EQ(server.Requests(), (std::map<std::string, int>{{checked, 1}}));
    if (checked == kStable) {
        EXPECT_EQ(StoredChannel(), "Stable");
    }

    if (c.notice.isEmpty()) {
        EXPECT_TRUE(fake->notifications.empty());
    } else {
        // The notifications are not cleared between the two calls, so this count covers the gate
        // and the check together.
        ASSERT_EQ(fake->notifications.size(), 1u);
        EXPECT_EQ(fake->notifications[0].notification->Content(), c.notice);
        EXPECT_EQ(fake->notifications[0].durationMs, c.noticeDuration);
        EXPECT_EQ(fake->notifications[0].notification->SecondaryButtonTitle(), "Fermer");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionGate,
    ::testing::Values(
        GateCase{"OlderThanPublished", "1.2.3.0", QString(), {{kStable, Manifest("1.2.4.0")}}, "25.0.0.0", true,
                 std::nullopt, "Nouvelle mise à jour STABLE disponible\nVersion 1.2.4.0", 0, kStable},
        GateCase{"ExtensionTooOld", "1.2.4.0", QString(), {{kStable, Manifest("1.2.4.0")}}, "24.1.0.0", false,
                 Config::newVersionAvailableWithBCUpdate, Config::newVersionAvailableWithBCUpdate, 5000, kStable},
        GateCase{"ExtensionAtTheMinimum", "1.2.4.0", QString(), {{kStable, Manifest("1.2.4.0")}}, "24.202408.29501",
                 true, std::nullopt, "Aucune mise à jour disponible.\nVous avez déjà la dernière version 1.2.4.0", 5000,
                 kStable},
        GateCase{"CanaryBuildOnTheStableChannel", "1.2.4.3", "Stable",
                 {{kStable, Manifest("1.2.4.0")}, {kCanary, Manifest("1.2.4.3")}}, "25.0.0.0", true, std::nullopt,
                 "Aucune mise à jour disponible.\nVous avez déjà la dernière version 1.2.4.3", 5000, kCanary},
        GateCase{"EmptyChannelBecomesStable", "1.2.4.0", "", {{kStable, Manifest("1.2.4.0")}}, "25.0.0.0", true,
                 std::nullopt, "Aucune mise à jour disponible.\nVous avez déjà la dernière version 1.2.4.0", 5000,
                 kStable},
        GateCase{"NoManifestExtensionNotOlder", "1.2.4.0", QString(), {}, "25.0.0.0", true, std::nullopt,
                 "Aucune mise à jour disponible.\nVous avez déjà la dernière version 1.2.4.0", 5000, kStable},
        GateCase{"NoRegisterStored", "1.2.4.0", QString(), {{kStable, Manifest("1.2.3.0")}}, std::nullopt, false,
                 std::nullopt, "Aucune mise à jour disponible.\nVous avez déjà la dernière version 1.2.4.0", 5000,
                 kStable},
        GateCase{"FourthNumberRanksAboveNone", "1.2.4.0", "Beta", {{kBeta, Manifest("1.2.4.0")}},
                 "24.202408.29501.0", true, std::nullopt,
                 "Aucune mise à jour disponible.\nVous avez déjà la dernière version 1.2.4.0", 5000, kBeta},
        // Not one of the gate's let-through cases: a manifest that is not JSON refuses and shows nothing.
        GateCase{"ManifestNotJson", "1.2.3.0", QString(), {{kStable, "<html>"}}, "25.0.0.0", false, std::nullopt,
                 QString(), 0, kStable},
        GateCase{"PublishedVersionInvalid", "1.2.3.0", QString(), {{kStable, Manifest("1.2.x")}}, "25.0.0.0", false,
                 std::nullopt, QString(), 0, kStable}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, AnUnreadableManifestIsLoggedAndTheExtensionIsStillChecked)
{
    Config::_Debug = true;
    Running("1.2.4.0");
    StoreRegister("24.1.0.0");
    EXPECT_FALSE(RunTask(Config::AllowBCConnect()));
    // _Debug is static and would stay on for the tests that follow, so it is reset before the log
    // is examined.
    Config::_Debug = false;
    EXPECT_TRUE(DebugLog().contains("AllowBCConnect called at")) << DebugLog().toStdString();
    EXPECT_TRUE(DebugLog().contains("Manifeste de mise à jour illisible : ")) << DebugLog().toStdString();
}

TEST_F(UpdateCheckTest, TheUpdateNoticeDownloadsFromTheUpdateHostAndStopsTheTasks)
{
    server.Serve(kStable, Manifest("1.2.4.0"));
    Running("1.2.3.0");
    StoreRegister("25.0.0.0");
    // The first flag covers the notice that there is no update, the second the notice that there
    // is one; only the second is needed here.
    EXPECT_EQ(RunTask(Config::CheckForUpdates(false, true)), std::nullopt);
    ASSERT_EQ(fake->notifications.size(), 1u);
    const auto notice = fake->notifications[0].notification;
    EXPECT_EQ(notice->PrimaryButtonTitle(), "Télécharger");
    // Runs the download button's action: it opens the link, empties the task registrations and
    // asks for the exit, which the fixture only counts.
    RunTask(notice->OnPrimary());
    ASSERT_EQ(launcher->urls.size(), 1u);
    // The manifest's link uses https while Address() starts with http, so the scheme is swapped
    // before the two are compared.
    EXPECT_EQ(launcher->urls[0].toString(), QString::fromStdString(server.Address()).replace("http:", "https:")
                                                + "/till-1.2.4.0.zip");
    EXPECT_TRUE(tasks->Registrations().empty());
    EXPECT_EQ(exits, 1);
    notice->PrimaryAction = nullptr;
}

TEST_F(UpdateCheckTest, AnUnreadableMinimumIsReportedAndRefusesTheRegister)
{
    server.Serve(kStable, Manifest("1.2.4.0"));
    Running("1.2.4.0");
    StoreRegister("25.0.0.0");
    // Replaces the embedded document with one whose minimum is the single number "24", which is
    // refused as a version.
    ctx->Provide(std::make_shared<EmbeddedServerConfig>([] { return QByteArray(R"({"minServerVersion":"24"})"); }));
    EXPECT_THROW(RunTask(Config::GetMinServerVersion()), VersionDocumentError);
    ASSERT_FALSE(ctx.telemetry->events.empty());
    EXPECT_EQ(ctx.telemetry->events.back().name, "Exception");
    EXPECT_FALSE(RunTask(Config::AllowBCConnect()));
    EXPECT_EQ(RunTask(Config::CheckForUpdates(true, true)), std::nullopt);
    EXPECT_TRUE(fake->notifications.empty());
}

// No EmbeddedServerConfig is provided here, so the value comes from the build's own resource. When
// the shipped minimum changes, this test and the versions in the table must follow.
TEST_F(UpdateCheckTest, TheShippedMinimumIsReadFromTheEmbeddedResource)
{
    EXPECT_EQ(RunTask(Config::GetMinServerVersion()), *AppVersion::Parse("24.202408.29501"));
}
