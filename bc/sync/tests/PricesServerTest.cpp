// The price-list lines and posting setups downloaded from the stand-in server through the
// $batch engine: the register's price lists only, every page, UTC dates, and the purge of the
// lines that a run did not bring again.
#include "BatchEngine.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "DataProvider.h"
#include "FakeBc.h"
#include "ItemSync.h"
#include "PostingSetup.h"
#include "PriceListLine.h"
#include "PriceSets.h"
#include "RecordHandlers.h"
#include "ServerTestSupport.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <QCoreApplication>

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";

// Gives items 70001 to 70026 with prices from 3 to 28. Odd numbers get TVA20 and even ones TVA5_5,
// so 70001 costs 3 at TVA20 and 70002 costs 4 at TVA5_5.
json Items()
{
    json items = json::array();
    for (int i = 1; i <= 26; ++i)
        items.push_back({{"no", std::to_string(70000 + i)},
                         {"unitPrice", 2.0 + i},
                         {"salesUoM", "PCE"},
                         {"vatProdPostingGroup", i % 2 ? "TVA20" : "TVA5_5"}});
    return items;
}

// The tests call SamplePriceListLines(Items()) again to work out the counts they expect, so both
// calls have to yield the same lines.
json Fixture()
{
    return ServerFixture("d0d0d0d0-0000-4000-8000-000000000001", kCompany,
                         {{"priceListLines", fakebc::SamplePriceListLines(Items())},
                          {"vatPostingSetup", fakebc::SampleVatPostingSetup()},
                          {"genPostingSetup", fakebc::SampleGenPostingSetup()}});
}

class PricesServerTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        server.LoadFixture(Fixture());
        server.Start();
        ctx->Provide<TelemetryClient>(telemetry);
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        db = ORCRealmConfig::realm();
        auto reg = std::make_shared<CashRegister>();
        reg->Id = "R1";
        reg->Code = "CAISSE01";
        reg->IsSelect = true;
        // The download filter is built from this field of the selected register; changing it
        // changes which lines the next run asks for.
        reg->priceList = "VENTE";
        db->Write([&] { db->Add(reg); });
    }
    void TearDown() override
    {
        // The client is disconnected and the database handle released before the base fixture
        // tears down the store.
        DisconnectFromServer(server);
        db.reset();
        StoreTest::TearDown();
    }
    // Sends the three reads in one batch and hands each answer to its record handler. The result
    // tells whether the run as a whole succeeded, which is not the same as lines having arrived.
    bool Download()
    {
        BatchRequests batch;
        // A missing filter becomes an empty string, which means the request goes out without a
        // restriction on the price list.
        const auto filter = PriceListLineSync::GetPriceListLineFilters();
        batch.Add(
            BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::priceListLines, filter.value_or(QString()), kCompany));
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::vatPostingSetup, QString(), kCompany));
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::genPostingSetup, QString(), kCompany));
        return RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600));
    }
    static std::size_t Count(const json& lines, const std::string& list)
    {
        std::size_t n = 0;
        // The comparison yields a bool, so each matching line adds one.
        for (const auto& l : lines) n += l["priceListCode"] == list;
        return n;
    }
    fakebc::FakeBc server;
    // The same handlers serve the download and the later clean-up, which finds the set to purge
    // through them.
    BatchHandlers handlers = RecordHandlers();
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
    std::shared_ptr<Store::Database> db;
};

} // namespace

TEST_F(PricesServerTest, DownloadsTheRegistersPriceListsOnEveryPage)
{
    // Seven records per page makes any longer set arrive in several answers.
    server.SetPageSize(7);
    server.SetAcceptAbsoluteBatchUrls(true); // on-premises next links are absolute
    const json lines = fakebc::SamplePriceListLines(Items());
    // The sample must contain PROMO lines, or the count of zero below would prove nothing about
    // the filter.
    ASSERT_GT(Count(lines, "PROMO"), 0u);
    ASSERT_TRUE(Download());
    EXPECT_EQ(db->All<PriceListLine>().Count(), Count(lines, "VENTE"));
    EXPECT_EQ(
        db->All<PriceListLine>().Where(Store::Field(&PriceListLine::priceListCode) == QStringLiteral("PROMO")).Count(),
        0u);
    auto dated = db->All<PriceListLine>()
                     .Where(Store::Field(&PriceListLine::startingDate) == QStringLiteral("2024-01-01"))
                     .First();
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->startingDateDTO, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    // The end date covers its whole day, so the point in time is the last second of 31 December
    // and not midnight.
    EXPECT_EQ(dated->endingDateDTO, QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(db->All<VATPostingSetup>().Count(), 6u);
    EXPECT_DOUBLE_EQ(
        VATPostingSetup::GetVATPostingSetupFromPostingGroup(QStringLiteral("NATIONAL"), QStringLiteral("TVA5_5")), 5.5);
    EXPECT_EQ(GeneralPostingSetup::GetAllGeneralBusinessPostingGroups(),
              (std::vector<QString>{"NATIONAL", "EXPORT", "INTRA"}));
    // A handler failure could be reported through telemetry only, so the recorded events are
    // checked as well as the result of the run.
    for (const auto& e : telemetry->events) EXPECT_NE(e.name, "Exception") << e.Property("Message").toStdString();
}

TEST_F(PricesServerTest, NextRunPurgesLinesThatLeftThePriceListsButKeepsFallbackLinesInUse)
{
    ASSERT_TRUE(Download());
    const auto before = db->All<PriceListLine>().Count();
    // The register now prices from PROMO only; two fallback lines were kept by documents, one
    // of them is still open.
    db->Write([&] {
        // Stamps have whole seconds: the first run is made older than the next one.
        for (const auto& line : db->All<PriceListLine>().ToList()) line->lastsync = QStringLiteral("01012024000000");
        // From here the filter asks for PROMO alone. The VENTE lines of the first run are not sent
        // again and keep their old stamp.
        CashRegister::GetCashRegisterSelected()->priceList = QStringLiteral("PROMO");
        for (const char* no : {"70001", "70002"}) {
            auto fallback = std::make_shared<PriceListLine>();
            // The ids become "UNITPRICE_70001" and "UNITPRICE_70002". Neither line comes from the
            // server, so no run ever renews its stamp.
            fallback->Id = PriceListLine::FallbackId(QString::fromLatin1(no));
            fallback = db->Add(fallback);
            // The line of 70002 is stored but no document refers to it, which makes it the one
            // that has to go.
            if (QString::fromLatin1(no) != QStringLiteral("70001")) continue;
            // The open ticket that prices with it.
            auto ticket = std::make_shared<CashRegisterReceiptHeader>();
            ticket->Id = ticket->No = QStringLiteral("open-ticket");
            ticket = db->Add(ticket);
            auto line = ticket->CreateLine();
            line->SetLineNo(10000);
            line->SetSalesPrice(fallback);
            ticket->AddReceiptLine(line);
        }
    });
    ASSERT_TRUE(Download());
    // The synchronisation's clean-up after the run, with the run's stamp.
    const QString stamp = db->All<PriceListLine>()
                              .Where(Store::Field(&PriceListLine::priceListCode) == QStringLiteral("PROMO"))
                              .First()
                              ->lastsync;
    // The run does not return its stamp, so the test takes it from a line that the run has just
    // written. An empty value could not tell the new lines from the old.
    ASSERT_FALSE(stamp.isEmpty());
    BatchEngine::DeleteAllDataNotSynced(handlers, {OrvaneAPIs::priceListLines}, stamp);
    const json lines = fakebc::SamplePriceListLines(Items());
    // The two price lists differ in size, so the count after the clean-up cannot match by chance
    // if the old lines had stayed.
    EXPECT_NE(before, Count(lines, "PROMO"));
    EXPECT_EQ(
        db->All<PriceListLine>().Where(Store::Field(&PriceListLine::priceListCode) == QStringLiteral("PROMO")).Count(),
        Count(lines, "PROMO"));
    // The one line beyond PROMO is the fallback line of 70001, held by the open ticket.
    EXPECT_EQ(db->All<PriceListLine>().Count(), Count(lines, "PROMO") + 1);
    EXPECT_TRUE(db->Find<PriceListLine>("UNITPRICE_70001"));
    EXPECT_FALSE(db->Find<PriceListLine>("UNITPRICE_70002"));
}

TEST_F(PricesServerTest, RunWhosePriceAnswerIsNotACollectionKeepsTheStoredLines)
{
    ASSERT_TRUE(Download());
    const auto before = db->All<PriceListLine>().Count();
    // With an empty store the final comparison would pass whatever the run did.
    ASSERT_GT(before, 0u);
    // Stamps have whole seconds: the first run is made older than the next one.
    db->Write([&] {
        // With the old stamp, every stored line would fall to a purge made with the second run's
        // stamp.
        for (const auto& line : db->All<PriceListLine>().ToList()) line->lastsync = QStringLiteral("01012024000000");
    });
    fakebc::Fault fault;
    fault.method = "GET";
    fault.target = "priceListLines";
    fault.status = 200;
    // The body is a valid object with status 200 but has no "value" member. The request itself
    // counts as answered, so the run still reports success, and the two posting setups are read as
    // usual.
    fault.body = json{{"@odata.context", "$metadata#priceListLines"}};
    server.AddFault(fault);
    EXPECT_TRUE(Download());
    // Nothing came, so nothing was removed when the run ended.
    EXPECT_EQ(db->All<PriceListLine>().Count(), before);
}
