/*
 * Checks telemetry in two halves: which properties AITrackEvent puts in an event, and how the
 * queue stores events and delivers them. The first half uses a recording client handed over
 * through the test context, so nothing leaves the process. The second writes to a file in a
 * temporary folder, reopens it with another client and flushes it to an HTTP server running on a
 * thread of the test.
 */
#include "Telemetry.h"
#include "Config.h"
#include "TelemetryQueue.h"
#include "TestContext.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <thread>

class TelemetryTest : public ::testing::Test {
protected:
    // Must run before any AITrackEvent call, so that events reach the recorder. The fixture is
    // built anew for each test, so the recorder starts empty.
    void SetUp() override { ctx->Provide<TelemetryClient>(recorder); }
    // Keeps the order of the properties, which the comparison with the expected list depends on.
    static QStringList Keys(const TelemetryEvent& e)
    {
        QStringList keys;
        for (const auto& [k, v] : e.properties) keys << k;
        return keys;
    }
    // Shared with the context, so the test can read the events while the code under test writes
    // them.
    std::shared_ptr<RecordingTelemetryClient> recorder = std::make_shared<RecordingTelemetryClient>();
    TestContext ctx;
};

TEST_F(TelemetryTest, PropertiesByEventKind)
{
    // With the identifier emptied, the first event has to cause a new one to be made, which the
    // deviceId checks below confirm.
    Config::UniqueDeviceId.clear();
    // Sent before any identity is provided, to show that the tenant, environment and company
    // properties are then present but empty.
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, std::nullopt, std::nullopt, std::nullopt, "DataProvider",
                                    "SendBatchRequests:HttpRequestException");
    ctx->Provide(std::make_shared<AppInsightsHelper::TelemetryIdentity>([] {
        return std::optional(TelemetryServiceIds{"tenant-guid", "Production", "company-guid"});
    }));
    AppInsightsHelper::AITrackEvent(AIEvents::ApplicationLaunched, std::nullopt, "NotRunning");
    AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage, {}, {}, {}, {}, {}, AIFeatureUsages::ReceiptCancel);
    AppInsightsHelper::AITrackEvent(AIEvents::SynchronizationStarted);

    // An ASSERT, because the indexes below would run past the end if fewer events had been
    // recorded.
    ASSERT_EQ(recorder->events.size(), 4u);
    const auto& ex = recorder->events[0];
    EXPECT_EQ(ex.name, "Exception");
    // The first five are common to the events, and the last four belong to exceptions. Call stack
    // and message were passed as nullopt, yet their keys are present.
    EXPECT_EQ(Keys(ex),
              QStringList({"appVersion", "deviceId", "aadTenantId", "environmentName", "companyId", "callStack",
                           "message", "className", "functionName"}));
    EXPECT_EQ(ex.Property("aadTenantId"), "");
    EXPECT_EQ(ex.Property("message"), "");
    EXPECT_EQ(ex.Property("functionName"), "SendBatchRequests:HttpRequestException");
    EXPECT_EQ(ex.Property("appVersion"), Config::GetAppVersion());
    EXPECT_FALSE(ex.Property("deviceId").isEmpty());
    EXPECT_EQ(ex.Property("deviceId"), Config::UniqueDeviceId);

    const auto& launch = recorder->events[1];
    EXPECT_EQ(launch.name, "ApplicationLaunched");
    EXPECT_EQ(launch.Property("previousState"), "NotRunning");
    EXPECT_EQ(launch.Property("aadTenantId"), "tenant-guid");
    EXPECT_EQ(launch.Property("environmentName"), "Production");
    EXPECT_EQ(launch.Property("companyId"), "company-guid");

    EXPECT_EQ(recorder->events[2].name, "FeatureUsage");
    EXPECT_EQ(recorder->events[2].Property("name"), "Receipt.Cancel");
    // This kind adds nothing to the five common properties.
    EXPECT_EQ(Keys(recorder->events[3]).size(), 5);
}

TEST_F(TelemetryTest, FeatureUsageWithoutFeatureFailsAndSendsNothing)
{
    try {
        AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage);
        FAIL() << "expected a failure";
    } catch (const TelemetryUsageError& e) {
        EXPECT_STREQ(e.what(), "FeatureUsage must be used with enum AIFeatureUsages != None");
    }
    // The check comes before the event is sent, so the failed call leaves no trace.
    EXPECT_TRUE(recorder->events.empty());
}

TEST(TelemetryQueue, BoundedQueueKeptAcrossRestartsAndDeliveredToTheEndpoint)
{
    TempFolder dir;
    const QString path = dir.File("telemetry.sqlite");
    TelemetryEvent event{"ApplicationLaunched", {{"appVersion", "1.0.0.0"}, {"previousState", "NotRunning"}}};
    {
        // With an empty URL nothing can be delivered, so events only pile up. The limit is 3, so
        // five calls leave three; the client is destroyed at the end of the block and the file
        // remains.
        QueuedTelemetryClient noEndpoint(path, QUrl(), QString(), 3);
        for (int i = 0; i < 5; ++i) noEndpoint.TrackEvent(event);
        EXPECT_FALSE(noEndpoint.CanDeliver());
        EXPECT_EQ(noEndpoint.Pending().size(), 3u);
    }

    httplib::Server server;
    std::string received;
    std::string secret;
    // Runs on the server's thread. The strings it fills are read only after that thread has been
    // joined, so they need no lock.
    server.Post("/events", [&](const httplib::Request& req, httplib::Response& res) {
        received = req.body;
        secret = req.get_header_value("App-Secret");
        res.status = 200;
    });
    // Bound before the thread starts, because the client's URL needs the port number.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    QueuedTelemetryClient client(path, QUrl(QStringLiteral("http://127.0.0.1:%1/events").arg(port)), "app-secret", 3);
    ASSERT_TRUE(client.CanDeliver());
    // A new client on the same path finds the three events left by the first.
    EXPECT_EQ(client.Pending().size(), 3u);
    {
        QNetworkAccessManager network; // gone before the server stops, with its connection
        EXPECT_EQ(RunTask(client.Flush(network)), 3);
    }
    server.stop();
    // stop() makes the listening call return, which lets the join finish. A std::thread destroyed
    // while still joinable would end the program.
    serving.join();

    EXPECT_TRUE(client.Pending().empty());
    EXPECT_EQ(secret, "app-secret");
    const auto body = nlohmann::json::parse(received);
    // Each request overwrites the stored body, so finding three events in it shows that they
    // travelled together.
    ASSERT_EQ(body["events"].size(), 3u);
    EXPECT_EQ(body["events"][0]["name"], "ApplicationLaunched");
    EXPECT_EQ(body["events"][0]["properties"]["previousState"], "NotRunning");
}

TEST(TelemetryQueue, PlainHttpOnlyToThisMachine)
{
    TempFolder dir;
    // Plain HTTP to another host is refused, though the test above may use it for 127.0.0.1. These
    // clients are only asked whether they could deliver, so nothing is sent.
    EXPECT_FALSE(QueuedTelemetryClient(dir.File("a"), QUrl("http://telemetry.example.com/e"), "s").CanDeliver());
    EXPECT_TRUE(QueuedTelemetryClient(dir.File("b"), QUrl("https://telemetry.example.com/e"), "s").CanDeliver());
    // An empty secret prevents delivery even over HTTPS.
    EXPECT_FALSE(QueuedTelemetryClient(dir.File("c"), QUrl("https://telemetry.example.com/e"), "").CanDeliver());
}
