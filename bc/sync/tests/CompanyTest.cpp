/*
 * Runs the company download against a local fake Business Central server and checks what lands in
 * the master store. The fixture starts the server, gives the context a password source and a
 * recording telemetry client, and points the settings at the on-premises addresses. Each test then
 * chooses the companies served, runs CompanySync::Read to its end and looks at the result, the
 * stored records, the telemetry or the requests the server saw. The outcomes covered are a paged
 * download, an empty list and a cancelled run.
 */
#include "Company.h"
#include "Cancellation.h"
#include "ContactSync.h"
#include "DataProvider.h"
#include "FakeBc.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <QCoreApplication>
#include <QUuid>

namespace {

// Builds records with fresh ids. Record 0 gets an empty display name, so a test can see the name
// lookup fall back to "name".
nlohmann::json Companies(int count)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                        {"systemVersion", "24.0"},
                        {"name", "CRONUS " + std::to_string(i)},
                        {"displayName", i == 0 ? "" : "Boutique " + std::to_string(i)},
                        {"businessProfileId", ""}});
    return list;
}

// The server, settings and telemetry recorder are members, so a test starts with its own set and
// can count events from zero.
class CompanyTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        fakebc::Credentials creds;
        creds.directoryId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        creds.environment = "Production";
        creds.onPremTenant = "default";
        creds.onPremPath = "/BC";
        creds.user = "DEMO";
        creds.password = "demo-password";
        creds.clientId = "client";
        creds.clientSecret = "secret";
        server.SetCredentials(creds);
        server.Start();
        // The password, like the tenant and user name set below, has to match the credentials
        // given to the server above.
        ctx->Provide(std::make_shared<BcPasswordSource>(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("demo-password"); }));
        ctx->Provide<TelemetryClient>(telemetry);
        settings.BaseUrl = QString::fromStdString(server.OnPremBaseUrl());
        settings.CompanyUrl = QString::fromStdString(server.OnPremCompanyUrl());
        settings.Tenant = "default";
        settings.Username = "DEMO";
    }
    void TearDown() override
    {
        // The network clients of the requests go first, with their open connections.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
        StoreTest::TearDown();
    }
    fakebc::FakeBc server;
    ServiceSettings settings;
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
};

} // namespace

TEST_F(CompanyTest, ReadsEveryPageIntoTheMasterFile)
{
    auto list = Companies(5);
    list[4]["id"] = list[1]["id"]; // the same company twice: stored once, with the last values
    server.SetCompanies(list);
    // Five entries at two per page make pages of 2, 2 and 1, hence the three progress calls
    // expected below. The duplicate pair is split between the first and the third page, so it is
    // matched across pages.
    server.SetPageSize(2);
    std::vector<QString> progress;
    const BaseResult result = RunTask(
        CompanySync::Read([&](const QString& t) { progress.push_back(t); }, settings, nullptr));
    ASSERT_TRUE(result.success) << result.error.toStdString();

    auto master = ORCRealmConfig::MasterRealm();
    EXPECT_EQ(master->All<Company>().Count(), 4u);
    EXPECT_EQ(progress.size(), 3u);
    const QString first = QString::fromStdString(list[0]["id"].get<std::string>());
    const QString twice = QString::fromStdString(list[1]["id"].get<std::string>());
    EXPECT_EQ(Company::GetCompanyName(first), "CRONUS 0");   // empty display name
    EXPECT_EQ(Company::GetCompanyName(twice), "Boutique 4"); // the later copy
    // QUuid writes its hex digits in lower case, so the upper-case text is a different key: the
    // lookup compares case.
    EXPECT_EQ(Company::GetCompanyName(first.toUpper()), std::nullopt);

    Company::DeleteAll();
    // The handle opened before the deletion sees it without being fetched again.
    EXPECT_EQ(master->All<Company>().Count(), 0u);
    EXPECT_EQ(Company::GetCompanyName(first), std::nullopt);
}

TEST_F(CompanyTest, APageWithoutCompaniesIsAnError)
{
    server.SetCompanies(nlohmann::json::array());
    // Without a cancellation source the failure comes back in the result instead of being thrown.
    const BaseResult result = RunTask(CompanySync::Read(nullptr, settings, nullptr));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.error.contains("\"value\"")) << result.error.toStdString();
    ASSERT_EQ(telemetry->events.size(), 1u);
    EXPECT_EQ(telemetry->events[0].Property("className"), "Company");
    EXPECT_EQ(telemetry->events[0].Property("functionName"), "Read");

    // The source is never cancelled. Passing one is enough to have the same failure thrown to the
    // caller, and it is still reported: the event count goes from 1 to 2.
    auto cts = std::make_shared<CancellationSource>();
    EXPECT_THROW(RunTask(CompanySync::Read(nullptr, settings, cts)), std::exception);
    EXPECT_EQ(telemetry->events.size(), 2u);
}

TEST_F(CompanyTest, CancelledBeforeTheFirstPageStoresNothing)
{
    server.SetCompanies(Companies(2));
    auto cts = std::make_shared<CancellationSource>();
    cts->Cancel();
    EXPECT_THROW(RunTask(CompanySync::Read(nullptr, settings, cts)), std::exception);
    EXPECT_EQ(ORCRealmConfig::MasterRealm()->All<Company>().Count(), 0u);
    // The cancellation is noticed before the first request goes out, so the server has seen none.
    EXPECT_TRUE(server.Requests().empty());
}
