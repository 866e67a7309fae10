// The connection layer against the stand-in Business Central server: sign-in forms, single
// reads, $batch envelopes with paging, writes and injected faults.

#include "BcTestServer.h"
#include "RecordingBatchUi.h"

#include "BatchDispatch.h"
#include "BatchEngine.h"
#include "BcErrors.h"
#include "CashRegister.h"
#include "FakeBc.h"
#include "FaultSchedule.h"

#include <QDirIterator>

#include <simdjson.h>

#include <atomic>

#include <gtest/gtest.h>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const char* kCompany = "4b3a2c1d-0000-4000-8000-00000000c001";

json Fixture()
{
    json salutations = json::array();
    for (int i = 1; i <= 5; ++i)
        salutations.push_back(
            {{"id", "00000000-0000-4000-8000-00000000000" + std::to_string(i)}, {"code", "S" + std::to_string(i)}});
    return {
        {"service",
         {{"directoryId", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"},
          {"environment", "Production"},
          {"onPremTenant", "shop"},
          {"onPremPath", "/BC"},
          {"user", "CAISSE"},
          {"password", "pa:ss wörd"},
          {"clientId", "12345678-1234-4234-8234-123456789012"},
          {"clientSecret", "the-client-secret"}}},
        {"companies", {{{"id", kCompany}, {"name", "CRONUS"}, {"displayName", "Cronus"}}}},
        {"entitySets",
         {{kCompany,
           {{"ziduvazodadezi",
             {{"salutationsv2", salutations}, {"contacts", json::array()}, {"items", json::array()}}}}}}},
    };
}

class FakeBcIntegration : public ::testing::Test {
protected:
    FakeBcIntegration()
    {
        bc.LoadFixture(Fixture());
        bc.Start();
        const auto c = bc.GetCredentials();
        env = std::make_unique<BcTestEnvironment>(QString::fromStdString(bc.BaseUrl()),
                                                  QString::fromStdString(c.clientId),
                                                  QString::fromStdString(c.clientSecret));
        env->credentials->secrets["svc-onprem"] = QString::fromStdString(c.password);
        cloud.Id = "svc-cloud";
        cloud.OAuth = true;
        cloud.MicrosoftAzureID = QString::fromStdString(c.directoryId);
        cloud.EnvironmentName = QString::fromStdString(c.environment);
        cloud.Companyid = kCompany;
        cloud.CompanyUrl = QString::fromStdString(bc.CloudCompanyUrl());
        onprem.Id = "svc-onprem";
        onprem.BaseUrl = QString::fromStdString(bc.OnPremBaseUrl());
        onprem.Tenant = QString::fromStdString(c.onPremTenant);
        onprem.Username = QString::fromStdString(c.user);
        onprem.Companyid = kCompany;
        onprem.CompanyUrl = QString::fromStdString(bc.OnPremCompanyUrl());
        env->ctx->Provide<IBatchUi>(std::make_shared<RecordingBatchUi>());
        handlers.Register(
            "salutationsv2",
            [this](const QString&, const json& body, const TreatArgs& args) {
                for (const auto& s : body["value"]) {
                    stored[s["code"]] = args.stamp;
                    order.push_back(s["code"]);
                }
            },
            [this](const QString& lastsync) { purgedWith.push_back(lastsync); });
        handlers.Register("contacts", [this](const QString& method, const json& body, const TreatArgs& args) {
            written.push_back({method, body.value("id", std::string()), args.localKey});
        });
    }
    ~FakeBcIntegration() override
    {
        env.reset();
        bc.Stop();
    }
    void Use(const ServiceConnection& s) { env->UseService(s); }
    bool Send(BatchRequests batch, bool interactive = false, int timeout = 600)
    {
        return RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, interactive, nullptr, timeout));
    }
    BatchRequests SalutationsAndContact()
    {
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::salutationsv2, "", kCompany));
        batch.Add(BatchRequest::CreateBatchRequest("POST", OrvaneAPIs::contacts, "", kCompany,
                                                   ordered_json{{"name", "Durand"}, {"email", nullptr}}, "local-7"));
        return batch;
    }

    fakebc::FakeBc bc;
    BatchHandlers handlers;
    std::unique_ptr<BcTestEnvironment> env;
    ServiceConnection cloud;
    ServiceConnection onprem;
    std::map<std::string, QString> stored;
    std::vector<std::string> order; // the salutations in the order they were handed over
    std::vector<QString> purgedWith;
    struct Written {
        QString method;
        std::string id;
        QString localKey;
    };
    std::vector<Written> written;
};

} // namespace

TEST_F(FakeBcIntegration, CloudEnvelopeWithPagesWritesAndPurge)
{
    Use(cloud);
    bc.SetPageSize(2);
    EXPECT_TRUE(Send(SalutationsAndContact()));
    EXPECT_EQ(stored.size(), 5u);
    ASSERT_EQ(purgedWith.size(), 1u);
    EXPECT_EQ(stored["S5"], purgedWith[0]);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].method, "POST");
    EXPECT_EQ(written[0].localKey, "local-7");
    const auto contacts = bc.EntitySet(kCompany, "contacts");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0]["name"], "Durand");
    EXPECT_FALSE(contacts[0].contains("email"));
    EXPECT_EQ(contacts[0]["id"], written[0].id);
    // One token for everything; three envelopes for the three pages.
    int tokens = 0, batches = 0;
    for (const auto& r : bc.Requests()) {
        tokens += r.path.find("/oauth2/v2.0/token") != std::string::npos;
        batches += r.path.ends_with("/$batch");
    }
    EXPECT_EQ(tokens, 1);
    EXPECT_EQ(batches, 3);
    EXPECT_TRUE(env->ExceptionFunctions().empty());
}

TEST_F(FakeBcIntegration, OnPremisesBasicCredentialsAndCompanyList)
{
    Use(onprem);
    const QString companies = RunTask(DataProvider::CreateAndSendRequestAsync(
        OrvaneAPIs::companies, APIVersions::V1, BCApplications::ziduvazodadezi, "GET", onprem, "", "", 5));
    EXPECT_EQ(json::parse(companies.toStdString())["value"][0]["id"], kCompany);
    const QString filtered = RunTask(DataProvider::CreateAndSendRequestAsync(
        OrvaneAPIs::salutationsv2, APIVersions::V1, BCApplications::ziduvazodadezi, "GET", onprem,
        "$filter=code eq " + OData::Literal("S'2") + " or code eq " + OData::Literal("S3"), "", 5));
    const auto page = json::parse(filtered.toStdString());
    ASSERT_EQ(page["value"].size(), 1u);
    EXPECT_EQ(page["value"][0]["code"], "S3");
    EXPECT_TRUE(Send(SalutationsAndContact()));

    // A wrong password is refused by the server: an HTTP failure.
    env->credentials->secrets["svc-onprem"] = "wrong";
    EXPECT_THROW(RunTask(DataProvider::CreateAndSendRequestAsync(
                     OrvaneAPIs::items, APIVersions::V1, BCApplications::ziduvazodadezi, "GET", onprem, "", "", 5)),
                 HttpRequestException);
}

TEST_F(FakeBcIntegration, OnPremisesNextLinksAreReadWithSingleGets)
{
    // The on-premises next link does not contain the companies address, and the server refuses
    // it as an absolute sub-request address: the pages after the first are read with single GETs
    // (keeping the tenant), every page handed over in order, the download complete and purged once.
    Use(onprem);
    bc.SetPageSize(1);
    EXPECT_TRUE(Send(SalutationsAndContact()));
    EXPECT_EQ(order, (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));
    ASSERT_EQ(purgedWith.size(), 1u);
    EXPECT_EQ(stored["S5"], purgedWith[0]);
    int batches = 0, pages = 0;
    for (const auto& r : bc.Requests()) {
        batches += r.path.ends_with("/$batch");
        if (r.method == "GET" && r.path.ends_with("/salutationsv2")) {
            ++pages;
            EXPECT_EQ(r.params.find("tenant")->second, "shop");
            EXPECT_EQ(r.params.find("$skiptoken")->second, std::to_string(pages));
        }
    }
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(pages, 4);
    EXPECT_TRUE(env->ExceptionFunctions().empty());

    // A page that fails leaves the read incomplete: the pages before it are handed over, the run
    // fails with the request's record and nothing is purged.
    struct Case {
        const char* name;
        fakebc::FaultKind kind;
        std::vector<QString> telemetry;
    };
    const Case cases[] = {
        {"refused page", fakebc::FaultKind::Status,
         {"SendRequestAsync:HttpRequestException", "SendRequest:nextLink"}},
        {"page cut off", fakebc::FaultKind::CloseMidReply,
         {"SendRequestAsync:HttpRequestException", "SendRequest:nextLink"}},
        {"page not JSON", fakebc::FaultKind::NonJsonReply, {"SendRequest:nextLink"}},
    };
    for (const auto& c : cases) {
        order.clear();
        purgedWith.clear();
        env->telemetry->events.clear();
        fakebc::Fault fault;
        fault.kind = c.kind;
        fault.status = c.kind == fakebc::FaultKind::Status ? 503 : 0;
        auto schedule = std::make_shared<fakebc::FaultSchedule>("GET", "salutationsv2");
        schedule->At(1, fault);
        bc.SetFaultSchedule(schedule);
        EXPECT_FALSE(Send(SalutationsAndContact())) << c.name;
        EXPECT_EQ(order, (std::vector<std::string>{"S1", "S2"})) << c.name;
        EXPECT_EQ(schedule->Counted(), 2) << c.name;
        EXPECT_EQ(env->ExceptionFunctions(), c.telemetry) << c.name;
        EXPECT_TRUE(purgedWith.empty()) << c.name;
    }
}

TEST_F(FakeBcIntegration, InteractiveCompanyListWithAUserToken)
{
    Use(cloud);
    env->signIn->interactiveToken = QString::fromStdString(bc.IssueToken());
    const QString companies = RunTask(DataProvider::CreateAndSendRequestAsync(
        OrvaneAPIs::companies, APIVersions::V1, BCApplications::ziduvazodadezi, "GET", cloud, "", "", 5));
    EXPECT_EQ(json::parse(companies.toStdString())["value"].size(), 1u);
    EXPECT_EQ(env->signIn->interactiveCalls, 1);

    // A wrong client secret: the token endpoint's error ends the attempt at once.
    auto c = bc.GetCredentials();
    c.clientSecret = "changed";
    bc.SetCredentials(c);
    EXPECT_THROW(RunTask(DataProvider::CreateAndSendRequestAsync(
                     OrvaneAPIs::items, APIVersions::V1, BCApplications::ziduvazodadezi, "GET", cloud, "", "", 5)),
                 AuthenticationException);
    EXPECT_TRUE(env->syncLog->entries.back().exception.contains("invalid_client"));
}

TEST_F(FakeBcIntegration, InjectedFaults)
{
    Use(cloud);
    struct Case {
        const char* name;
        fakebc::Fault fault;
        std::vector<QString> telemetry;
        size_t records;
    };
    fakebc::Fault missing;
    missing.kind = fakebc::FaultKind::MissingSubResponse;
    missing.target = "contacts";
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.target = "contacts";
    refused.status = 400;
    fakebc::Fault slow;
    slow.kind = fakebc::FaultKind::Delay;
    slow.target = "$batch";
    slow.delayMs = 400;
    fakebc::Fault cut;
    cut.kind = fakebc::FaultKind::CloseMidReply;
    cut.target = "$batch";
    const Case cases[] = {
        {"missing sub-response", missing, {"SendRequest:resp?.Body?.ToString()"}, 1},
        {"refused sub-request", refused, {"SendRequest:resp?.Body?.ToString()"}, 1},
        // The exchange's record and the engine's record.
        {"time-out", slow, {"SendBatchRequests", "DoSendRequest:e"}, 2},
        {"broken reply", cut, {"SendBatchRequests:HttpRequestException", "DoSendRequest:e"}, 1},
    };
    for (const auto& c : cases) {
        bc.ClearFaults();
        bc.AddFault(c.fault);
        env->telemetry->events.clear();
        env->syncLog->entries.clear();
        purgedWith.clear();
        EXPECT_FALSE(Send(SalutationsAndContact(), false, 2)) << c.name;
        EXPECT_EQ(env->ExceptionFunctions(), c.telemetry) << c.name;
        EXPECT_EQ(env->syncLog->entries.size(), c.records) << c.name;
        EXPECT_TRUE(purgedWith.empty()) << c.name;
    }
}

TEST_F(FakeBcIntegration, SingleReadsFollowTheirPages)
{
    bc.SetPageSize(2);
    for (const auto& service : {cloud, onprem}) {
        std::vector<std::string> codes;
        const int pages = RunTask(DataProvider::ReadPages(OrvaneAPIs::salutationsv2, service, "$orderby=code desc", 5,
                                                          nullptr, [&codes](const json& page) {
                                                              for (const auto& s : page["value"])
                                                                  codes.push_back(s["code"]);
                                                              return true;
                                                          }));
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(codes, (std::vector<std::string>{"S5", "S4", "S3", "S2", "S1"}));
    }
}

// Relative links as a standard OData server writes them (OData JSON 4.01, 4.3): the next link
// relative to the context URL, which is relative to the request's address.
TEST_F(FakeBcIntegration, RelativeNextLinksAreFollowedOnTheService)
{
    bc.SetPageSize(2);
    bc.SetRelativeNextLinks(true);
    // Single reads, cloud and on premises (the link keeps the tenant).
    for (const auto& service : {cloud, onprem}) {
        int records = 0;
        const int pages = RunTask(DataProvider::ReadPages(OrvaneAPIs::salutationsv2, service, "$orderby=code", 5,
                                                          nullptr, [&records](const json& page) {
                                                              records += int(page["value"].size());
                                                              return true;
                                                          }));
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(records, 5);
    }
    // In $batch: the link is resolved against the page's context URL (not the sub-request's
    // address, which would give companies(C)/companies(C)/salutationsv2), then made relative to
    // the API root again.
    Use(cloud);
    bc.ClearRequests();
    EXPECT_TRUE(Send(SalutationsAndContact()));
    EXPECT_EQ(stored.size(), 5u);
    EXPECT_EQ(purgedWith.size(), 1u);
    std::vector<std::string> urls;
    for (const auto& r : bc.Requests())
        if (r.path.ends_with("/$batch")) urls.push_back(json::parse(r.body)["requests"][0]["url"]);
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[1], std::string("companies(") + kCompany + ")/salutationsv2?$skiptoken=2");
    EXPECT_TRUE(env->ExceptionFunctions().empty());
}

TEST_F(FakeBcIntegration, PatchOfARecordWithAVersionTagThroughBatch)
{
    const std::string id = "0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21";
    bc.SetEntitySet(kCompany, "contacts", json::array({{{"id", id}, {"name", "Durand"}}}));
    Use(cloud);
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest("PATCH", OrvaneAPIs::contacts, QString::fromStdString("(" + id + ")"),
                                               kCompany, ordered_json{{"name", "Durand-Martin"}}, "local-1"));
    EXPECT_TRUE(Send(std::move(batch)));
    EXPECT_EQ(bc.Find(kCompany, "contacts", id)->at("name"), "Durand-Martin");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].method, "PATCH");
    // The header names as JSON batch requests write them.
    const json sent = json::parse(bc.Requests().back().body)["requests"][0]["headers"];
    EXPECT_EQ(sent, (json{{"content-type", "application/json"}, {"if-match", "*"}}));
}

TEST_F(FakeBcIntegration, FilterValuesWithABlankMatchExactly)
{
    bc.SetEntitySet(kCompany, "salutationsv2",
                    json::array({{{"id", "00000000-0000-4000-8000-000000000001"}, {"code", "M ME"}},
                                 {{"id", "00000000-0000-4000-8000-000000000002"}, {"code", "M+ME"}}}));
    Use(cloud);
    std::vector<std::string> codes;
    RunTask(DataProvider::ReadPages(OrvaneAPIs::salutationsv2, cloud, "$filter=code eq " + OData::Literal("M ME"), 5,
                                    nullptr, [&codes](const json& page) {
                                        for (const auto& s : page["value"]) codes.push_back(s["code"]);
                                        return true;
                                    }));
    EXPECT_EQ(codes, std::vector<std::string>{"M ME"});
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::salutationsv2,
                                               "?$filter=code eq " + OData::Literal("M ME"), kCompany));
    EXPECT_TRUE(Send(std::move(batch)));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.count("M ME"));
}

TEST_F(FakeBcIntegration, AMisspeltFieldFailsTheRun)
{
    Use(cloud);
    EXPECT_THROW(
        RunTask(DataProvider::ReadPages(OrvaneAPIs::salutationsv2, cloud, "$filter=cod eq 'S1'", 5, nullptr, nullptr)),
        HttpRequestException);
    env->syncLog->entries.clear();
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::salutationsv2, "?$orderby=cod", kCompany));
    EXPECT_FALSE(Send(std::move(batch)));
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(purgedWith.empty());
    ASSERT_EQ(env->syncLog->entries.size(), 1u);
    EXPECT_TRUE(env->syncLog->entries[0].response->contains("Could not find a property named 'cod'"));
    EXPECT_TRUE(env->syncLog->entries[0].exception.contains("Statut : 400"));
}

TEST_F(FakeBcIntegration, EnvelopesAreCutBySizeAndA413IsReported)
{
    Use(cloud);
    const qsizetype limit = 4096;
    bc.SetMaxRequestBytes(limit);
    auto contacts = [] {
        BatchRequests batch;
        for (int i = 0; i < 30; ++i)
            batch.Add(BatchRequest::CreateBatchRequest(
                "POST", OrvaneAPIs::contacts, "", kCompany,
                ordered_json{{"name", "Client " + std::to_string(i)}, {"comment", std::string(200, 'x')}},
                QString::number(i)));
        return batch;
    };
    EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(contacts(), handlers, false, nullptr, 600, {}, limit)));
    EXPECT_EQ(bc.EntitySet(kCompany, "contacts").size(), 30u);
    size_t envelopes = 0, subRequests = 0;
    for (const auto& r : bc.Requests()) {
        if (!r.path.ends_with("/$batch")) continue;
        ++envelopes;
        EXPECT_LE(qsizetype(r.body.size()), limit);
        subRequests += json::parse(r.body)["requests"].size();
    }
    EXPECT_GT(envelopes, 2u);
    EXPECT_EQ(subRequests, 30u);

    // Envelopes larger than the server takes: the first is refused, reported, and the run ends.
    bc.ClearRequests();
    env->syncLog->entries.clear();
    EXPECT_FALSE(RunTask(BatchEngine::CutRequestsAndSend(contacts(), handlers, false, nullptr, 600, {}, 4 * limit)));
    EXPECT_EQ(bc.EntitySet(kCompany, "contacts").size(), 30u);
    const auto requests = bc.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const fakebc::LoggedRequest& r) { return r.path.ends_with("/$batch"); }),
              1);
    ASSERT_EQ(env->syncLog->entries.size(), 1u);
    EXPECT_TRUE(env->syncLog->entries[0].exception.contains("dépasse la limite qu'il accepte (code d'état 413)"))
        << env->syncLog->entries[0].exception.toStdString();
}

// With their defaults, the client's envelopes stay under what a server with the common request
// limit (1 MiB) takes, however much is sent.
TEST_F(FakeBcIntegration, DefaultEnvelopesFitTheCommonRequestLimit)
{
    Use(cloud);
    bc.SetMaxRequestBytes(fakebc::FakeBc::defaultMaxRequestBytes);
    BatchRequests batch;
    for (int i = 0; i < 300; ++i)
        batch.Add(BatchRequest::CreateBatchRequest(
            "POST", OrvaneAPIs::contacts, "", kCompany,
            ordered_json{{"name", "Client " + std::to_string(i)}, {"comment", std::string(5000, 'x')}},
            QString::number(i)));
    EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600)));
    EXPECT_EQ(bc.EntitySet(kCompany, "contacts").size(), 300u);
    for (const auto& r : bc.Requests())
        if (r.path.ends_with("/$batch")) {
            EXPECT_LT(r.body.size(), fakebc::FakeBc::defaultMaxRequestBytes);
        }
}

TEST_F(FakeBcIntegration, ACompanyIdThatIsNoGuidNeverReachesTheServer)
{
    const QString bad = "x)/../companies(";
    for (auto service : {cloud, onprem}) {
        service.Companyid = bad;
        Use(service);
        bc.ClearRequests();
        EXPECT_THROW(
            {
                BatchRequests batch;
                batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::priceListLines, "", bad));
                Send(std::move(batch));
            },
            BatchFormatError);
        EXPECT_THROW(
            RunTask(DataProvider::CreateAndSendRequestAsync(OrvaneAPIs::salutationsv2, APIVersions::V1,
                                                            BCApplications::ziduvazodadezi, "GET", service, "", "", 5)),
            InvalidOperationException);
        for (const auto& r : bc.Requests()) {
            EXPECT_EQ(r.target.find("companies(x"), std::string::npos) << r.target;
            EXPECT_EQ(r.body.find("companies(x"), std::string::npos) << r.body;
        }
    }
}

TEST_F(FakeBcIntegration, SignInCodesOfAnUnexpectedFormReachNoLogNorTelemetry)
{
    // The register's salespeople as the store reads them: a code that is no text fails the
    // record with a message that describes the value.
    handlers.Register("cashRegisters", [](const QString&, const json& body, const TreatArgs&) {
        for (const auto& value : body["value"]) {
            CashRegister reg;
            Store::FromJson(value, reg, CashRegister::Class());
        }
    });
    const std::vector<std::pair<std::string, json>> forms = {
        {"482913", json::array({"482913"})},
        {"573024", 573024},
        {"684135", json{{"code", "684135"}}},
    };
    Config::_Debug = true;
    Use(cloud);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const json salesperson = {
            {"id", "00000000-0000-4000-8000-0000000000b" + n}, {"code", "V" + n}, {"shortPassword", forms[i].second}};
        bc.SetEntitySet(kCompany, "cashRegisters",
                        json::array({{{"id", "00000000-0000-4000-8000-0000000000a" + n},
                                      {"code", "CR" + n},
                                      {"cashRegisterSalespeople", json::array({salesperson})}}}));
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::cashRegisters, "", kCompany));
        Send(std::move(batch));
    }
    // The codes that are no text failed their register, and that was reported.
    EXPECT_EQ(env->ExceptionFunctions(), (std::vector<QString>{"SendRequest:e1", "SendRequest:e1"}));

    QString written;
    for (QDirIterator it(env->Folder(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        written += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(written.contains("ParseBatchResponse error e1")); // the failure was logged
    for (const auto& [code, form] : forms) {
        const QString c = QString::fromStdString(code);
        EXPECT_FALSE(written.contains(c)) << code;
        for (const auto& e : env->syncLog->entries)
            EXPECT_FALSE(e.request.contains(c) || e.response.value_or("").contains(c) || e.exception.contains(c))
                << code;
        for (const auto& e : env->telemetry->events)
            for (const auto& [key, value] : e.properties)
                EXPECT_FALSE(value.contains(c)) << code << " in " << e.name.toStdString();
    }
}

namespace {

// A decoder of salutation pages for the test: their codes, in page order.
struct DecodedCodes : DecodedPage {
    std::vector<std::string> codes;
};

PageDecoder CodesDecoder(std::shared_ptr<std::atomic<int>> pages)
{
    return [pages](const simdjson::dom::array& values) -> std::unique_ptr<DecodedPage> {
        auto page = std::make_unique<DecodedCodes>();
        for (const simdjson::dom::element value : values) {
            std::string_view code;
            if (value["code"].get(code) != simdjson::SUCCESS) throw std::runtime_error("a salutation without code");
            page->codes.emplace_back(code);
        }
        ++*pages;
        return page;
    };
}

} // namespace

// Pages of a set with a decoder reach its handler decoded, in $batch rounds (cloud) as with
// single GETs (on premises), in the order the handler without decoder sees them.
TEST_F(FakeBcIntegration, PagesReachTheirHandlerDecodedByTheSetsDecoder)
{
    bc.SetPageSize(2);
    for (const auto& service : {cloud, onprem}) {
        SCOPED_TRACE(service.Id.toStdString());
        Use(service);
        order.clear();
        handlers.SetDecoder(OrvaneAPIs::salutationsv2, {});
        ASSERT_TRUE(Send(SalutationsAndContact()));
        const std::vector<std::string> plain = order;
        ASSERT_EQ(plain.size(), 5u);

        std::vector<std::string> decoded;
        int undecoded = 0;
        handlers.Register(
            "salutationsv2",
            [&](const QString&, const json& body, const TreatArgs& args) {
                const auto* codes = dynamic_cast<const DecodedCodes*>(args.decoded);
                if (!codes) {
                    ++undecoded;
                    return;
                }
                EXPECT_EQ(body["value"], json::array());
                EXPECT_TRUE(body.contains("@odata.context"));
                decoded.insert(decoded.end(), codes->codes.begin(), codes->codes.end());
            },
            [this](const QString& lastsync) { purgedWith.push_back(lastsync); });
        auto pages = std::make_shared<std::atomic<int>>(0);
        handlers.SetDecoder(OrvaneAPIs::salutationsv2, CodesDecoder(pages));
        purgedWith.clear();
        EXPECT_TRUE(Send(SalutationsAndContact()));
        EXPECT_EQ(*pages, 3);
        EXPECT_EQ(undecoded, 0);
        EXPECT_EQ(decoded, plain);
        EXPECT_EQ(purgedWith.size(), 1u);
        // The fixture's own handler again.
        handlers.Register(
            "salutationsv2",
            [this](const QString&, const json& body, const TreatArgs& args) {
                for (const auto& s : body["value"]) {
                    stored[s["code"]] = args.stamp;
                    order.push_back(s["code"]);
                }
            },
            [this](const QString& lastsync) { purgedWith.push_back(lastsync); });
    }
}
