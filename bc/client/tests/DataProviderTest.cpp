#include "BcTestServer.h"

#include "BcErrors.h"
#include "DataProvider.h"

#include <QNetworkProxy>

#include <simdjson.h>

#include <gtest/gtest.h>

#include <chrono>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

QString Read(OrvaneAPIs api, const ServiceConnection& service, const QString& filter = {}, const QString& next = {})
{
    return RunTask(DataProvider::CreateAndSendRequestAsync(api, APIVersions::V1, BCApplications::ziduvazodadezi, "GET",
                                                           service, filter, next, 5));
}

template <typename E>
E Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "no failure of the expected type";
    throw std::logic_error("no failure");
}

} // namespace

TEST(DataProviderAddress, CloudAndOnPremisesForms)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    const auto onprem = OnPremService(server, ""); // on premises without tenant: token
    const std::string company = "companies(c0ffee00-0000-0000-0000-000000000001)";
    struct Case {
        ServiceConnection service;
        OrvaneAPIs api;
        QString filter;
        std::string path;
        std::string query;
    };
    const Case cases[] = {
        {cloud, OrvaneAPIs::receipts, "$filter=no eq 'T1'",
         "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/" + company + "/receipts", "$filter=no eq 'T1'"},
        {cloud, OrvaneAPIs::companies, "", "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies", ""},
        {cloud, OrvaneAPIs::salutationsv2, "   ",
         "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/" + company + "/salutationsv2", ""},
        {onprem, OrvaneAPIs::receipts, "$filter=no eq 'T1'",
         "/BC/api/kestrani/ziduvazodadezi/v1.0/" + company + "/receipts", "tenant=&$filter=no eq 'T1'"},
    };
    for (const auto& c : cases) {
        server.ClearRequests();
        Read(c.api, c.service, c.filter);
        const auto got = server.Requests();
        ASSERT_FALSE(got.empty());
        const auto& read = got.back();
        EXPECT_EQ(read.path, c.path);
        const auto q = read.target.find('?');
        const std::string query = q == std::string::npos ? std::string() : read.target.substr(q + 1);
        EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(query)).toStdString(), c.query) << c.path;
    }
    // Filters go through the literal helper: the value cannot end the literal or split the query.
    server.ClearRequests();
    Read(OrvaneAPIs::receipts, cloud, "$filter=no eq " + OData::Literal("A'&$top=1"));
    EXPECT_EQ(server.Requests().back().Param("$filter"), "no eq 'A''&$top=1'");
    EXPECT_EQ(server.Requests().back().Param("$top"), "");
}

TEST(DataProviderAddress, LoyaltySetsAndOnPremisesTenant)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    env.credentials->secrets["aaaaaaaa-0000-0000-0000-000000000002"] = "pw";
    auto service = OnPremService(server, "t 1");
    RunTask(DataProvider::CreateAndSendRequestAsync(LoyaltyAPIs::setup, APIVersions::V1, BCApplications::varnelreward,
                                                    "GET", service, "", ""));
    const auto r = server.Requests().back();
    EXPECT_EQ(r.path, "/BC/api/kestrani/varnelreward/v1.0/companies(c0ffee00-0000-0000-0000-000000000001)/setup");
    EXPECT_EQ(r.Param("tenant"), "t 1");
}

TEST(DataProviderAddress, NextLinksReplaceTheAddressOnlyOnTheService)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    const QString next = server.Base()
        + "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies(x)/items?$skiptoken=7";
    Read(OrvaneAPIs::items, cloud, "$filter=a eq 'b'", next);
    EXPECT_EQ(server.Requests().back().target,
              "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies(x)/items?$skiptoken=7");

    // Relative links are resolved against the address of the request (here the first page's).
    const QString company = "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies(" + cloud.Companyid
        + ")";
    const std::pair<QString, QString> relative[] = {
        {"items?$skiptoken=8", company + "/items?$skiptoken=8"},
        {"?$skiptoken=9", company + "/items?$skiptoken=9"},
        {company + "/items?$skiptoken=10", company + "/items?$skiptoken=10"},
    };
    for (const auto& [link, target] : relative) {
        Read(OrvaneAPIs::items, cloud, "$filter=a eq 'b'", link);
        EXPECT_EQ(QString::fromStdString(server.Requests().back().target), target) << link.toStdString();
    }

    server.ClearRequests();
    for (const QString& foreign :
         {QStringLiteral("http://example.com/v2.0/items"), QStringLiteral("//example.com/items"),
          QStringLiteral("https://127.0.0.1:%1/items").arg(server.Port()),
          QStringLiteral("http://127.0.0.1:1/items")}) {
        EXPECT_THROW(Read(OrvaneAPIs::items, cloud, {}, foreign), InvalidOperationException) << foreign.toStdString();
    }
    EXPECT_TRUE(server.Requests().empty());
}

// A relative link is taken against the context URL of its object when it has one (OData JSON
// 4.01, 4.3), the request's address only as the fallback.
TEST(DataProviderAddress, RelativeLinksResolveAgainstTheContextUrl)
{
    const QString request = QStringLiteral("https://h.example/api/v1/companies(C)/items?$top=10");
    const struct {
        const char* link;
        const char* context;
        const char* expected;
    } cases[] = {
        {"companies(C)/items?$top=10&%24skiptoken=5", "../$metadata#items",
         "https://h.example/api/v1/companies(C)/items?$top=10&%24skiptoken=5"},
        {"companies(C)/items?%24skiptoken=5", "https://h.example/api/v1/$metadata#companies(C)/items",
         "https://h.example/api/v1/companies(C)/items?%24skiptoken=5"},
        {"items?%24skiptoken=5", "", "https://h.example/api/v1/companies(C)/items?%24skiptoken=5"},
        {"https://h.example/api/v1/companies(C)/items?%24skiptoken=5", "../$metadata#items",
         "https://h.example/api/v1/companies(C)/items?%24skiptoken=5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataProvider::ResolvePageLink(QString::fromLatin1(c.link), QString::fromLatin1(c.context), request),
                  QString::fromLatin1(c.expected))
            << c.link << " / " << c.context;
}

TEST(DataProviderAddress, BatchAddressReplacesOnlyTheLastCompaniesSegment)
{
    EXPECT_EQ(
        DataProvider::BatchAddress("https://bc.example.com/BC/api/kestrani/ziduvazodadezi/v1.0/companies?tenant=t1"),
        "https://bc.example.com/BC/api/kestrani/ziduvazodadezi/v1.0/$batch?tenant=t1");
    EXPECT_EQ(DataProvider::BatchAddress(
                  "https://companies.example.com/v2.0/d/companies/api/kestrani/ziduvazodadezi/v1.0/companies"),
              "https://companies.example.com/v2.0/d/companies/api/kestrani/ziduvazodadezi/v1.0/$batch");
    EXPECT_THROW(DataProvider::BatchAddress("https://bc.example.com/v1.0/companies(x)/items"),
                 InvalidOperationException);
}

TEST(DataProviderRequest, HeadersMethodsAndBodies)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    const QString url = server.Base()
        + "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies(x)/contacts";
    const ordered_json body = {{"name", "Dupont"}, {"email", nullptr}, {"birthDate", "1990-05-01"}};
    for (const QString& method :
         {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PATCH"), QStringLiteral("DELETE")}) {
        server.ClearRequests();
        RunTask(DataProvider::SendRequestAsync(url, cloud, body, method, 5, false));
        const auto r = server.Requests().back();
        const std::string m = method.toStdString();
        EXPECT_EQ(r.method, m);
        EXPECT_EQ(r.Header("Accept-Language"), "fr-FR");
        EXPECT_EQ(r.Header("User-Agent"), "Orvane Commerce " + Config::GetAppVersion().toStdString());
        EXPECT_TRUE(QString::fromStdString(r.Header("Authorization")).startsWith("Bearer ")) << m;
        EXPECT_EQ(r.HasHeader("If-Match"), method == "PATCH" || method == "DELETE") << m;
        if (method == "POST" || method == "PATCH") {
            EXPECT_EQ(r.body, R"({"name":"Dupont","birthDate":"1990-05-01"})");
            EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
        } else {
            EXPECT_EQ(r.body, "") << m;
        }
    }
    EXPECT_TRUE(env.syncLog->entries.empty());
}

TEST(DataProviderFailure, HttpStatusIsReportedWithoutSyncLog)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    server.On([](const httplib::Request& req, httplib::Response& res) {
        if (req.path.find("/token") != std::string::npos) {
            res.set_content(R"({"token_type":"Bearer","expires_in":3599,"access_token":"tok"})", "application/json");
            return;
        }
        res.status = 400;
        res.set_content(R"({"error":{"code":"BadRequest","message":"bad filter"}})", "application/json");
    });
    const auto e = Failure<HttpRequestException>([&] { Read(OrvaneAPIs::receipts, cloud, "$filter=x"); });
    EXPECT_EQ(e.Status(), 400);
    EXPECT_FALSE(e.Message().contains("bad filter"));
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequestAsync:HttpRequestException"});
    EXPECT_TRUE(env.syncLog->entries.empty());

    // Nobody listening: an HTTP failure too.
    auto gone = cloud;
    env.telemetry->events.clear();
    EXPECT_THROW(RunTask(DataProvider::SendRequestAsync("http://127.0.0.1:1/x", gone, std::nullopt, "GET", 5, false)),
                 HttpRequestException);
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequestAsync:HttpRequestException"});
}

TEST(DataProviderFailure, TimeOutCoversTheWholeExchangeAndIsRecorded)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    server.On([](const httplib::Request& req, httplib::Response& res) {
        if (req.path.find("/token") != std::string::npos) {
            res.set_content(R"({"expires_in":3599,"access_token":"tok"})", "application/json");
            return;
        }
        // Headers come at once, the body trickles: an inactivity time-out would never fire.
        res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            if (offset > 40) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sink.write(" ", 1);
            return true;
        });
    });
    const QString url = server.Base()
        + "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies(x)/contacts";
    const ordered_json body = {{"name", "X"},
                               {"cashRegisterSalespeople", {{{"code", "V"}, {"shortPassword", "4321"}}}}};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(RunTask(DataProvider::SendRequestAsync(url, cloud, body, "POST", 1, false)), RequestTimeoutException);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequestAsync"});
    ASSERT_EQ(env.syncLog->entries.size(), 1u);
    const auto& entry = env.syncLog->entries[0];
    EXPECT_FALSE(entry.response);
    EXPECT_TRUE(entry.exception.contains("1 secondes"));
    const auto record = ordered_json::parse(entry.request.toStdString());
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "dataToPost", "method", "timeout", "firstCall", "error"}));
    EXPECT_EQ(record["dataToPost"]["name"], "X");
    EXPECT_FALSE(entry.request.contains("4321"));
}

TEST(DataProviderFailure, OtherMethodsAndMissingSettings)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    EXPECT_THROW(RunTask(DataProvider::SendRequestAsync(server.Base() + "/x", cloud, std::nullopt, "PUT", 5, false)),
                 InvalidOperationException);
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequestAsync"});
    EXPECT_EQ(env.syncLog->entries.size(), 1u);

    env.telemetry->events.clear();
    EXPECT_THROW(RunTask(DataProvider::CreateAndSendRequestAsync(OrvaneAPIs::items, APIVersions::V1,
                                                                 BCApplications::ziduvazodadezi, "GET", std::nullopt,
                                                                 "", "", 5)),
                 MissingServiceSettingsException);
    EXPECT_THROW(RunTask(DataProvider::SendBatchRequests(BatchRequests{}, 5)), MissingServiceSettingsException);
    EXPECT_TRUE(env.ExceptionFunctions().empty());
}

TEST(DataProviderBatch, PostsTheEnvelopeToTheBatchAddress)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    env.credentials->secrets["aaaaaaaa-0000-0000-0000-000000000002"] = "pw";
    const auto onprem = OnPremService(server);
    env.UseService(onprem);
    server.On([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"responses":[]})", "application/json");
    });
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::items, "", onprem.Companyid));
    EXPECT_EQ(RunTask(DataProvider::SendBatchRequests(batch, 5)), R"({"responses":[]})");
    const auto r = server.Requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/BC/api/kestrani/ziduvazodadezi/v1.0/$batch");
    EXPECT_EQ(r.Param("tenant"), "t1");
    EXPECT_EQ(r.body, batch.Serialize().toStdString());
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.Header("Authorization"), "Basic " + QByteArray("caisse:pw").toBase64().toStdString());

    server.On([](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    EXPECT_THROW(RunTask(DataProvider::SendBatchRequests(batch, 5)), HttpRequestException);
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendBatchRequests:HttpRequestException"});
}

TEST(DataProviderSafety, BasicCredentialsNeverTravelOverPlainHttpToAnotherMachine)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    env.credentials->secrets["aaaaaaaa-0000-0000-0000-000000000002"] = "pw";
    auto remote = OnPremService(server);
    remote.BaseUrl = "http://192.0.2.10/BC";
    EXPECT_THROW(Read(OrvaneAPIs::items, remote), InvalidOperationException);
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequestAsync"});
    ASSERT_EQ(env.syncLog->entries.size(), 1u);
    EXPECT_FALSE(env.syncLog->entries[0].request.contains("pw"));
}

namespace {
// Every request of the process goes to `server` as an http proxy: what would have left for
// another machine is seen there.
class ProxiedThrough {
public:
    explicit ProxiedThrough(const ScriptedServer& server) : previous_(QNetworkProxy::applicationProxy())
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(server.Port())));
    }
    ~ProxiedThrough() { QNetworkProxy::setApplicationProxy(previous_); }

private:
    QNetworkProxy previous_;
};
} // namespace

TEST(DataProviderSafety, SecretsAndTokensNeverTravelOverPlainHttpToAnotherMachine)
{
    ScriptedServer proxy;
    const QString remote = "http://bc.example.test";
    BcTestEnvironment env(remote, "11111111-2222-3333-4444-555555555555", "the-client-secret");
    const ProxiedThrough proxied(proxy);
    ServiceConnection s2s; // on premises without tenant: a service-to-service token
    s2s.Id = "svc";
    s2s.BaseUrl = remote + "/BC";
    s2s.MicrosoftAzureID = "dir-id";
    s2s.Companyid = "c0ffee00-0000-0000-0000-000000000001";
    ServiceConnection cloud = s2s;
    cloud.OAuth = true;
    cloud.EnvironmentName = "Production";
    cloud.CompanyUrl = remote + "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies";
    auto withToken = [] {
        Config::S2SToken = "cached-token";
        Config::S2STokenValidity = QDateTime::currentDateTimeUtc().addSecs(3600);
    };
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"token request with the client secret", [&] { RunTask(DataProvider::GetAuthorizationValue(false, s2s)); }},
        {"single request with a token",
         [&] {
             withToken();
             Read(OrvaneAPIs::items, s2s);
         }},
        {"$batch with a token",
         [&] {
             withToken();
             env.UseService(cloud);
             BatchRequests batch;
             batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::items, "", cloud.Companyid));
             RunTask(DataProvider::SendBatchRequests(batch, 5));
         }},
        {"interactive sign-in",
         [&] { RunTask(DataProvider::SignInUserAndGetTokenUsingMSAL(DataProvider::scopes(), cloud)); }},
    };
    for (const auto& c : cases) {
        proxy.ClearRequests();
        Config::S2SToken.clear();
        Config::S2STokenValidity = QDateTime();
        try {
            c.call();
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const InvalidOperationException& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("https")) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(proxy.Requests().empty()) << c.name << ": " << proxy.Requests().front().target;
    }
    EXPECT_TRUE(env.signIn->built.empty());
}

TEST(DataProviderPaging, PageLoopsAreBounded)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    const std::string again = server.Base().toStdString()
        + "/v2.0/dir-id/Production/api/kestrani/ziduvazodadezi/v1.0/companies(x)/items?$skiptoken=again";
    server.On([again](const httplib::Request&, httplib::Response& res) {
        res.set_content(json{{"value", json::array()}, {"@odata.nextLink", again}}.dump(), "application/json");
    });
    env.ctx->Provide(std::make_shared<BcPageBounds>(BcPageBounds{4, 10000}));
    int seen = 0;
    EXPECT_THROW(RunTask(DataProvider::ReadPages(OrvaneAPIs::items, cloud, "", 5, nullptr,
                                                 [&seen](const json&) {
                                                     ++seen;
                                                     return true;
                                                 })),
                 InvalidOperationException);
    EXPECT_EQ(seen, 4);
}

namespace {

struct DecodedCodes : DecodedPage {
    std::vector<std::string> codes;
};

// Reads the "code" of every record; refuses a record without one.
std::unique_ptr<DecodedPage> DecodeCodes(const simdjson::dom::array& values)
{
    auto page = std::make_unique<DecodedCodes>();
    for (const simdjson::dom::element value : values) {
        std::string_view code;
        if (value["code"].get(code) != simdjson::SUCCESS) throw std::runtime_error("no code");
        page->codes.emplace_back(code);
    }
    return page;
}

} // namespace

// A reply envelope read with the decoders of its sub-requests: the same sub-responses as without
// them (written back with their records), and decoded exactly where a successful sub-response of
// a sub-request with a decoder is a collection whose records the decoder reads.
TEST(DataProviderBatch, PagesOfSubRequestsWithADecoderAreDecodedInTheExchangeThread)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    env.credentials->secrets["aaaaaaaa-0000-0000-0000-000000000002"] = "pw";
    const auto onprem = OnPremService(server);
    env.UseService(onprem);
    struct Case {
        const char* reply;
        std::vector<int> decoded; // the sub-responses (by position) that come decoded
    };
    const Case cases[] = {
        {R"({"responses":[{"id":"0","status":200,"body":{"@odata.context":"c","value":[{"code":"a","n":1.5},{"code":"\u00e9"}],"@odata.nextLink":"n"}},
                          {"id":1,"status":"201","headers":{"Content-Type":"x"},"body":{"value":[]}}]})",
         {0, 1}},
        {R"({"responses":[{"id":" 1 ","status":200,"body":{"value":[{"code":"a"}]}},{"id":"0","status":404,"body":{"value":[{"code":"b"}]}}]})",
         {0}},
        // not a collection, "value" null, twice or not an array, a record the decoder refuses
        {R"({"responses":[{"id":"0","status":200,"body":{"error":"x"}},{"id":"1","status":200,"body":{"value":null}}]})", {}},
        {R"({"responses":[{"id":"0","status":200,"body":{"value":[],"value":[{"code":"a"}]}},{"id":"1","status":200,"body":{"value":{}}}]})",
         {}},
        {R"({"responses":[{"id":"0","status":200,"body":{"value":[{"name":"a"}]}},{"id":"1","status":200,"body":[1]}]})", {}},
        // ids that name no sub-request with a decoder, an element that is no object, a body named twice
        {R"({"responses":[{"id":"2","status":200,"body":{"value":[]}},null,{"id":"x","status":200,"body":{"value":[]}},
                          {"id":"0","status":200,"body":{"value":[]},"body":{"value":[{"code":"a"}]}}]})",
         {}},
        // not one "responses" array, not JSON
        {R"({"responses":[{"id":"0","status":200,"body":{"value":[]}}],"responses":[]})", {}},
        {R"({"responses":{"id":"0"}})", {}},
        {R"({"responses":[)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server.On([&c](const httplib::Request&, httplib::Response& res) { res.set_content(c.reply, "application/json"); });
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::items, "", onprem.Companyid));
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::itemReferences, "", onprem.Companyid));
        const BatchReply plain = RunTask(DataProvider::FinishBatch(DataProvider::PostBatch(batch, 5, true)));
        const BatchReply read =
            RunTask(DataProvider::FinishBatch(DataProvider::PostBatch(batch, 5, true, {DecodeCodes, DecodeCodes})));
        EXPECT_EQ(bool(read.readFailure), bool(plain.readFailure));
        EXPECT_EQ(read.text, plain.text);
        ASSERT_EQ(read.responses.has_value(), plain.responses.has_value());
        if (!plain.responses) continue;
        ASSERT_EQ(read.responses->Responses.has_value(), plain.responses->Responses.has_value());
        if (!plain.responses->Responses) continue;
        const auto& got = *read.responses->Responses;
        const auto& expected = *plain.responses->Responses;
        ASSERT_EQ(got.size(), expected.size());
        std::vector<int> decoded;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].has_value(), expected[i].has_value());
            if (!expected[i]) continue;
            EXPECT_FALSE(expected[i]->Decoded);
            EXPECT_EQ(got[i]->Serialize(), expected[i]->Serialize());
            if (!got[i]->Decoded) {
                EXPECT_EQ(got[i]->Body, expected[i]->Body);
                continue;
            }
            decoded.push_back(int(i));
            const auto* codes = dynamic_cast<const DecodedCodes*>(got[i]->Decoded.get());
            ASSERT_TRUE(codes);
            std::vector<std::string> wanted;
            for (const auto& record : (*expected[i]->Body)["value"]) wanted.push_back(record["code"]);
            EXPECT_EQ(codes->codes, wanted);
            json withoutRecords = *expected[i]->Body;
            withoutRecords["value"] = json::array();
            EXPECT_EQ(*got[i]->Body, withoutRecords);
        }
        EXPECT_EQ(decoded, c.decoded);
    }
}
