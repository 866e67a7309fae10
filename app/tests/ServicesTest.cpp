#include "Services.h"
#include "BackgroundTaskLog.h"
#include "BatchEngine.h"
#include "DataProvider.h"
#include "DetailedErrorDialogVM.h"
#include "FakeDialogHost.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"

#include <stdexcept>

TEST_F(StoreTest, FailedExchangesReachTheSynchronisationLogAndItsDialog)
{
    ConnectServices(*ctx);
    auto host = std::make_shared<FakeDialogHost>();
    ctx->Provide<IDialogHost>(host);

    BatchRequests envelope;
    BatchRequest request;
    request.Method = "GET";
    request.Id = "1";
    request.Url = "companies(x)/items";
    envelope.Add(request);
    const auto failed = BatchResponse::FromJson(nlohmann::json{
        {"id", "1"}, {"status", 500}, {"body", {{"error", {{"code", "Internal"}, {"message", "Boom"}}}}}});
    BatchEngine::ErrorAPIDial(failed, &envelope, true, nullptr, nullptr);
    auto db = ORCRealmConfig::realm();
    ASSERT_EQ(db->All<BackgroundTaskLog>().Count(), 1u);
    ASSERT_EQ(host->shown.size(), 1u);
    ASSERT_TRUE(host->shown[0]->error);
    EXPECT_TRUE(host->shown[0]->error->Title().endsWith(" - Erreur : API items, status 500"))
        << host->shown[0]->error->Title().toStdString();
    EXPECT_TRUE(host->shown[0]->error->SimpleMessage().endsWith("\n\n\n\nBoom"));

    // The client's own records go to the same log.
    SyncLog::CreateLog("null", std::nullopt, "failure of a request");
    EXPECT_EQ(db->All<BackgroundTaskLog>().Count(), 2u);

    // The effective service reaches the client.
    EXPECT_EQ(DataProvider::GetServiceSettings(), std::nullopt);
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = std::make_shared<ServiceSettings>();
    settings->Companyid = "company";
    settings->LastModification = QDateTime::currentDateTime();
    master->Write([&] { master->Add(settings); });
    ASSERT_TRUE(DataProvider::GetServiceSettings());
    EXPECT_EQ(DataProvider::GetServiceSettings()->Companyid, "company");
}
