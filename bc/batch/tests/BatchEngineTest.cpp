#include "BcTestServer.h"
#include "RecordingBatchUi.h"
#include "TestContext.h"

#include "BatchDispatch.h"
#include "BatchEngine.h"
#include "BatchUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const QString kCompany = QStringLiteral("c0ffee00-0000-0000-0000-000000000001");
const QString kStamp = QStringLiteral("27122026093000");

struct HandlerCall {
    OrvaneAPIs api;
    QString method;
    json body;
    TreatArgs args;
};

// Answers each sub-request of a $batch with what `answer` gives (nullopt leaves it out).
using Answer = std::function<std::optional<json>(const json& sub, int envelope)>;

json Ok(const json& sub, json body = json{{"value", json::array()}})
{
    return {{"id", sub["id"]}, {"status", sub["method"] == "GET" ? 200 : 201}, {"body", std::move(body)}};
}

class BatchEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 27), QTime(9, 30)));
        env.ctx->Provide<IClock>(clock);
        env.UseService(service);
        env.ctx->Provide<IBatchUi>(ui);
        for (auto api : {OrvaneAPIs::items, OrvaneAPIs::contacts, OrvaneAPIs::receipts, OrvaneAPIs::cashRegisters,
                         OrvaneAPIs::contactNotes, OrvaneAPIs::closingReceipts}) {
            handlers.Register(api, [this, api](const QString& method, const json& body, const TreatArgs& args) {
                calls.push_back({api, method, body, args});
            });
        }
        for (auto api : {OrvaneAPIs::priceListLines, OrvaneAPIs::salutationsv2}) {
            handlers.Register(
                api,
                [this, api](const QString& method, const json& body, const TreatArgs& args) {
                    if (body.contains("fail")) throw std::runtime_error("Not implemented parameter requestMethod: X");
                    calls.push_back({api, method, body, args});
                },
                [this, api](const QString& lastsync) {
                    purges.push_back({api, lastsync});
                });
        }
        Reply([](const json& sub, int) { return Ok(sub); });
    }
    void Reply(Answer answer)
    {
        server.On([answer](const httplib::Request& req, httplib::Response& res) {
            const json envelope = json::parse(req.body);
            const int number = 0;
            json responses = json::array();
            for (const auto& sub : envelope["requests"])
                if (auto r = answer(sub, number)) responses.push_back(*r);
            res.set_content(json{{"responses", responses}}.dump(), "application/json");
        });
    }
    void ReplyText(int status, std::string text)
    {
        server.On([status, text](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(text, "application/json");
        });
    }

    std::vector<json> Envelopes() const
    {
        std::vector<json> envelopes;
        for (const auto& r : server.Requests())
            if (r.path.ends_with("/$batch")) envelopes.push_back(json::parse(r.body));
        return envelopes;
    }
    bool Send(BatchRequests batch, bool interactive = false)
    {
        return RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, interactive, popup, 600));
    }
    BatchRequest Get(OrvaneAPIs api, const QString& parameters = {})
    {
        return BatchRequest::CreateBatchRequest("GET", api, parameters, kCompany);
    }
    BatchRequest Post(OrvaneAPIs api, const QString& local = QStringLiteral("local-1"))
    {
        return BatchRequest::CreateBatchRequest("POST", api, "", kCompany, ordered_json{{"name", "x"}}, local);
    }
    std::vector<QString> SuccessRecords() const
    {
        std::vector<QString> r;
        for (const auto& e : env.syncLog->entries)
            if (e.exception == Config::LogSyncOK) r.push_back(e.exception);
        return r;
    }
    std::vector<RecordingSyncLog::Entry> ErrorRecords() const
    {
        std::vector<RecordingSyncLog::Entry> r;
        for (const auto& e : env.syncLog->entries)
            if (e.exception != Config::LogSyncOK) r.push_back(e);
        return r;
    }
    QString NextLink(const QString& rest) const { return service.CompanyUrl + rest; }

    ScriptedServer server;
    BcTestEnvironment env{server};
    ServiceConnection service = CloudService(server);
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<RecordingBatchUi> ui = std::make_shared<RecordingBatchUi>();
    std::shared_ptr<RecordingProgressPopup> popup = std::make_shared<RecordingProgressPopup>();
    BatchHandlers handlers;
    std::vector<HandlerCall> calls;
    std::vector<std::pair<OrvaneAPIs, QString>> purges;
};

} // namespace

TEST_F(BatchEngineTest, AnEnvelopeWithoutSubRequestsPostsNothing)
{
    EXPECT_FALSE(Send(BatchRequests{}));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(BatchEngineTest, EnvelopesAreCutBySizeAsPostedAndAnOversizedSubRequestGoesAlone)
{
    auto post = [](int size, const QString& local) {
        return BatchRequest::CreateBatchRequest("POST", OrvaneAPIs::contacts, "", kCompany,
                                                ordered_json{{"name", std::string(size, 'n')}}, local);
    };
    BatchRequests batch;
    for (int size : {100, 100, 900, 100, 100, 100}) batch.Add(post(size, QString::number(batch.Requests.size())));
    // The limit is exactly the text of the first two as posted (numbered, the second chained).
    BatchRequests firstTwo;
    firstTwo.Requests.assign(batch.Requests.begin(), batch.Requests.begin() + 2);
    BatchEngine::UpdateDependsOn(firstTwo);
    const qsizetype limit = firstTwo.Serialize().toUtf8().size();
    EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(batch, handlers, false, popup, 600, {}, limit)));
    std::vector<size_t> counts;
    std::vector<std::string> locals;
    for (const auto& r : server.Requests()) {
        if (!r.path.ends_with("/$batch")) continue;
        const json envelope = json::parse(r.body);
        counts.push_back(envelope["requests"].size());
        if (counts.back() > 1) {
            EXPECT_LE(qsizetype(r.body.size()), limit) << r.body;
        }
    }
    EXPECT_EQ(counts, (std::vector<size_t>{2, 1, 2, 1}));
    ASSERT_EQ(calls.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(calls[i].args.localKey, QString::number(i));
}

TEST_F(BatchEngineTest, ChunksOfAtMostHundredWithIdsRestartingAndWritesChained)
{
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::items));
    for (int i = 1; i < 101; ++i) batch.Add(Post(OrvaneAPIs::contacts, QString::number(i)));
    EXPECT_TRUE(Send(batch));
    const auto envelopes = Envelopes();
    ASSERT_EQ(envelopes.size(), 2u);
    ASSERT_EQ(envelopes[0]["requests"].size(), 100u);
    ASSERT_EQ(envelopes[1]["requests"].size(), 1u);
    EXPECT_EQ(envelopes[0]["requests"][0]["id"], "0");
    EXPECT_FALSE(envelopes[0]["requests"][0].contains("dependsOn"));
    EXPECT_EQ(envelopes[0]["requests"][1]["dependsOn"], json::array({"0"}));
    EXPECT_EQ(envelopes[0]["requests"][4]["dependsOn"], json::array({"3", "2", "1", "0"}));
    EXPECT_EQ(envelopes[0]["requests"][99]["id"], "99");
    EXPECT_EQ(envelopes[0]["requests"][99]["dependsOn"].size(), 99u);
    EXPECT_EQ(envelopes[1]["requests"][0]["id"], "0");
    EXPECT_FALSE(envelopes[1]["requests"][0].contains("dependsOn"));
    EXPECT_EQ(SuccessRecords().size(), 2u);
    EXPECT_EQ(calls.size(), 101u);
    EXPECT_EQ(calls[100].args.localKey, "100");

    // The second envelope is only posted when the first succeeded.
    server.ClearRequests();
    Reply([](const json& sub, int) -> std::optional<json> {
        return json{{"id", sub["id"]}, {"status", 400}, {"body", {{"error", {{"code", "E"}, {"message", "no"}}}}}};
    });
    EXPECT_FALSE(Send(batch));
    EXPECT_EQ(Envelopes().size(), 1u);
}

TEST_F(BatchEngineTest, ReadsWaitForNothingAndWritesForEverythingBefore)
{
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::items));
    batch.Add(Post(OrvaneAPIs::contacts));
    batch.Add(Post(OrvaneAPIs::receipts));
    batch.Add(Get(OrvaneAPIs::cashRegisters));
    EXPECT_TRUE(Send(batch));
    const auto requests = Envelopes().at(0)["requests"];
    EXPECT_EQ(requests[1]["dependsOn"], json::array({"0"}));
    EXPECT_EQ(requests[2]["dependsOn"], json::array({"1", "0"}));
    EXPECT_FALSE(requests[3].contains("dependsOn"));
}

TEST_F(BatchEngineTest, AFailedSubResponseIsRecordedShownAndFailsTheRun)
{
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::items));
    batch.Add(BatchRequest::CreateBatchRequest("POST", OrvaneAPIs::contacts, "", kCompany,
                                               ordered_json{{"name", "x"}, {"shortPassword", "1234"}}, "c-1"));
    Reply([](const json& sub, int) -> std::optional<json> {
        if (sub["id"] == "1")
            return json{{"id", "1"},
                        {"status", 400},
                        {"body", {{"error", {{"code", "BadRequest"}, {"message", "Nom manquant"}}}}}};
        return Ok(sub);
    });
    EXPECT_FALSE(Send(batch, true));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].api, OrvaneAPIs::items);
    EXPECT_TRUE(SuccessRecords().empty());
    const auto errors = ErrorRecords();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].exception,
              "Une erreur s'est produite lors de l'appel d'API.\n\nType d'appel : Batch\n"
              "Identifiant de l'erreur : 1\nStatut : 400.");
    EXPECT_EQ(json::parse(errors[0].response->toStdString())["body"]["error"]["code"], "BadRequest");
    EXPECT_EQ(json::parse(errors[0].request.toStdString())["requests"].size(), 2u);
    EXPECT_FALSE(errors[0].request.contains("1234"));
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequest:resp?.Body?.ToString()"});
    EXPECT_EQ(env.telemetry->events.front().name, "SynchronizationStarted");
    EXPECT_EQ(env.telemetry->events.back().name, "SynchronizationFinished");
    EXPECT_EQ(ui->displayedErrors, 1);
    EXPECT_GE(popup->hidden, 1);

    // A silent run records without showing.
    EXPECT_FALSE(Send(batch, false));
    EXPECT_EQ(ui->displayedErrors, 1);
    EXPECT_EQ(ErrorRecords().size(), 2u);
}

TEST_F(BatchEngineTest, NextPagesAreFetchedInFurtherEnvelopesThenPurged)
{
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::priceListLines, "?$filter=priceListCode eq 'P1'"));
    batch.Add(Get(OrvaneAPIs::salutationsv2));
    const QString next = NextLink("(" + kCompany + ")/priceListLines?$filter=priceListCode eq 'P1'&$skiptoken=2");
    Reply([next](const json& sub, int) -> std::optional<json> {
        if (sub["url"].get<std::string>().find("skiptoken") == std::string::npos
            && sub["url"].get<std::string>().find("priceListLines") != std::string::npos)
            return Ok(sub, {{"value", json::array({{{"code", "L1"}}})}, {"@odata.nextLink", next.toStdString()}});
        return Ok(sub);
    });
    EXPECT_TRUE(Send(batch));
    const auto envelopes = Envelopes();
    ASSERT_EQ(envelopes.size(), 2u);
    ASSERT_EQ(envelopes[1]["requests"].size(), 1u);
    EXPECT_EQ(envelopes[1]["requests"][0]["id"], "0");
    EXPECT_EQ(envelopes[1]["requests"][0]["method"], "GET");
    EXPECT_EQ(envelopes[1]["requests"][0]["url"],
              "companies(" + kCompany.toStdString() + ")/priceListLines?$filter=priceListCode eq 'P1'&$skiptoken=2");
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls) EXPECT_EQ(c.args.stamp, kStamp);
    ASSERT_EQ(purges.size(), 2u);
    EXPECT_EQ(purges[0], std::make_pair(OrvaneAPIs::priceListLines, kStamp));
    EXPECT_EQ(purges[1], std::make_pair(OrvaneAPIs::salutationsv2, kStamp));
    EXPECT_EQ(SuccessRecords().size(), 1u);
}

TEST_F(BatchEngineTest, TheCallerHearsOfEverySubRequestWithItsAnswer)
{
    // (entity set, status; 0: no answer) of each sub-request, next pages included.
    std::vector<std::pair<OrvaneAPIs, int>> heard;
    const SubRequestObserver observe = [&heard](const BatchRequest& request, const BatchResponse* response) {
        heard.emplace_back(request.API, response ? response->Status : 0);
    };
    const QString next = NextLink("(" + kCompany + ")/priceListLines?$skiptoken=2");
    Reply([next](const json& sub, int) -> std::optional<json> {
        const std::string url = sub["url"];
        if (url.find("priceListLines") != std::string::npos && url.find("skiptoken") == std::string::npos)
            return Ok(sub, {{"value", json::array()}, {"@odata.nextLink", next.toStdString()}});
        return Ok(sub);
    });
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::priceListLines));
    batch.Add(Post(OrvaneAPIs::contacts));
    EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(batch, handlers, false, popup, 600, observe)));
    EXPECT_EQ(heard,
              (std::vector<std::pair<OrvaneAPIs, int>>{
                  {OrvaneAPIs::priceListLines, 200}, {OrvaneAPIs::contacts, 201}, {OrvaneAPIs::priceListLines, 200}}));

    // A failed answer and one left out.
    heard.clear();
    ReplyText(200, R"({"responses":[{"id":"1","status":500,"body":{"error":{"code":"X","message":"Boom"}}}]})");
    EXPECT_FALSE(RunTask(BatchEngine::CutRequestsAndSend(batch, handlers, false, popup, 600, observe)));
    EXPECT_EQ(heard,
              (std::vector<std::pair<OrvaneAPIs, int>>{{OrvaneAPIs::contacts, 500}, {OrvaneAPIs::priceListLines, 0}}));
}

// A round of writes whose handlers group their answers: every answer goes to its handler inside
// the one group, then each is reported in the reply's order; a handler's failure is its answer's
// alone, and a group that fails (its commit) gives up every answer it held.
TEST_F(BatchEngineTest, TheAnswersOfARoundOfWritesAreHandledTogetherThenReported)
{
    std::vector<std::string> events;
    handlers.Register(OrvaneAPIs::contacts, [&events](const QString&, const json& body, const TreatArgs& args) {
        if (body.contains("fail")) throw std::runtime_error("unreadable answer");
        events.push_back("handle " + args.localKey.toStdString());
    });
    bool groupFails = false;
    handlers.GroupAnswers([&events, &groupFails](const std::function<void()>& handleAnswers) {
        events.push_back("begin");
        handleAnswers();
        events.push_back("end");
        if (groupFails) throw std::runtime_error("cannot commit");
    });
    const SubRequestObserver observe = [&events](const BatchRequest& request, const BatchResponse* response) {
        events.push_back("heard " + request.LocalEntityId.toStdString() + " "
                         + std::to_string(response ? response->Status : 0));
    };
    Reply([](const json& sub, int) -> std::optional<json> {
        const std::string id = sub["id"];
        if (id == "1") return Ok(sub, {{"fail", true}});
        if (id == "2") return json{{"id", sub["id"]}, {"status", 500}, {"body", {{"error", {{"message", "Boom"}}}}}};
        if (id == "4") return std::nullopt;
        return Ok(sub, json::object());
    });
    BatchRequests batch;
    for (const char* key : {"a", "b", "c", "d", "e"}) batch.Add(Post(OrvaneAPIs::contacts, key));
    EXPECT_FALSE(RunTask(BatchEngine::CutRequestsAndSend(batch, handlers, false, popup, 600, observe)));
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "handle a", "handle d", "end", "heard a 201", "heard b 201",
                                                "heard c 500", "heard d 201", "heard e 0"}));
    EXPECT_EQ(ErrorRecords().size(), 2u); // the refused answer and the missing one
    const auto functions = env.ExceptionFunctions();
    EXPECT_EQ(std::count(functions.begin(), functions.end(), "SendRequest:e1"), 1); // b's handler

    // The group fails after its handlers ran: every answer it held is given up, each reported.
    events.clear();
    env.telemetry->events.clear();
    groupFails = true;
    Reply([](const json& sub, int) -> std::optional<json> { return Ok(sub, json::object()); });
    BatchRequests two;
    for (const char* key : {"a", "b"}) two.Add(Post(OrvaneAPIs::contacts, key));
    EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(two, handlers, false, popup, 600, observe)));
    EXPECT_EQ(events,
              (std::vector<std::string>{"begin", "handle a", "handle b", "end", "heard a 201", "heard b 201"}));
    const auto failed = env.ExceptionFunctions();
    EXPECT_EQ(std::count(failed.begin(), failed.end(), "SendRequest:e1"), 2);

    // A round that reads is handled answer by answer, outside any group.
    events.clear();
    groupFails = false;
    BatchRequests mixed;
    mixed.Add(Get(OrvaneAPIs::items));
    mixed.Add(Post(OrvaneAPIs::contacts, "f"));
    EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(mixed, handlers, false, popup, 600, observe)));
    EXPECT_EQ(events, (std::vector<std::string>{"heard  200", "handle f", "heard f 201"}));
}

TEST_F(BatchEngineTest, NothingIsPurgedWhenAPageOrAnotherAnswerIsMissing)
{
    struct Case {
        const char* name;
        Answer answer;
        bool result;
        QString telemetry;
        size_t errorRecords;
    };
    const std::string next = NextLink("(" + kCompany + ")/salutationsv2?$skiptoken=2").toStdString();
    auto firstPage = [next](const json& sub) {
        if (sub["method"] != "GET") return Ok(sub, json::object());
        return Ok(sub, {{"value", json::array()}, {"@odata.nextLink", next}});
    };
    const Case cases[] = {
        {"later page fails",
         [=](const json& sub, int) -> std::optional<json> {
             if (sub["url"].get<std::string>().find("skiptoken") != std::string::npos)
                 return json{
                     {"id", sub["id"]}, {"status", 500}, {"body", {{"error", {{"code", "X"}, {"message", "boom"}}}}}};
             return firstPage(sub);
         },
         false, "SendRequest:resp?.Body?.ToString()", 1},
        {"later page without answer",
         [=](const json& sub, int) -> std::optional<json> {
             if (sub["url"].get<std::string>().find("skiptoken") != std::string::npos) return std::nullopt;
             return firstPage(sub);
         },
         false, "SendRequest:resp?.Body?.ToString()", 1},
        {"later page refused by its handler",
         [=](const json& sub, int) -> std::optional<json> {
             if (sub["url"].get<std::string>().find("skiptoken") != std::string::npos) return Ok(sub, {{"fail", true}});
             return firstPage(sub);
         },
         true, "SendRequest:e1", 0},
        {"other answer of the envelope fails",
         [](const json& sub, int) -> std::optional<json> {
             if (sub["id"] == "1") return json{{"id", "1"}, {"status", 409}};
             return Ok(sub);
         },
         false, "SendRequest:resp?.Body?.ToString()", 1},
    };
    for (const auto& c : cases) {
        purges.clear();
        env.syncLog->entries.clear();
        env.telemetry->events.clear();
        Reply(c.answer);
        BatchRequests batch;
        batch.Add(Get(OrvaneAPIs::salutationsv2));
        batch.Add(Post(OrvaneAPIs::contacts));
        EXPECT_EQ(Send(batch), c.result) << c.name;
        EXPECT_TRUE(purges.empty()) << c.name;
        EXPECT_EQ(SuccessRecords().size(), c.result ? 1u : 0u) << c.name;
        EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{c.telemetry}) << c.name;
        EXPECT_EQ(ErrorRecords().size(), c.errorRecords) << c.name;
    }
}

TEST_F(BatchEngineTest, NextLinksElsewhereThanOnTheServiceAreNotFollowed)
{
    // Absolute, and relative to the network path (resolved, then checked the same way).
    for (const std::string link : {"https://attacker.example.com/companies(x)/priceListLines",
                                   "//attacker.example.com/companies(x)/priceListLines"}) {
        env.telemetry->events.clear();
        env.syncLog->entries.clear();
        server.ClearRequests();
        Reply([link](const json& sub, int) -> std::optional<json> {
            return Ok(sub, {{"value", json::array()}, {"@odata.nextLink", link}});
        });
        BatchRequests batch;
        batch.Add(Get(OrvaneAPIs::priceListLines));
        EXPECT_FALSE(Send(batch)) << link;
        EXPECT_EQ(Envelopes().size(), 1u) << link;
        EXPECT_TRUE(purges.empty()) << link;
        EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequest:nextLink"}) << link;
        EXPECT_EQ(ErrorRecords().size(), 1u) << link;
    }
}

// The pages of a paged read of price-list lines: page k (from 1) holds "Lk" and links to page
// k + 1 up to `pages`; `page` may change what a page answers.
struct PagedLines {
    int pages = 3;
    std::function<void(int page, json& answer)> page = {};
};

TEST_F(BatchEngineTest, TheNextRoundIsAskedForOneAheadWhileAReadIsDispatched)
{
    const PagedLines paged{5};
    Reply([this, paged](const json& sub, int) -> std::optional<json> {
        if (sub["method"] != "GET") return Ok(sub, json::object());
        const std::string url = sub["url"];
        const auto at = url.find("skiptoken=");
        const int k = at == std::string::npos ? 1 : std::stoi(url.substr(at + 10));
        json body = {{"value", json::array({{{"code", "L" + std::to_string(k)}}})}};
        if (k < paged.pages)
            body["@odata.nextLink"] = NextLink("(" + kCompany + ")/priceListLines?$skiptoken=" + QString::number(k + 1))
                                          .toStdString();
        return Ok(sub, body);
    });
    // What the server had received when each page was dispatched (waiting a little for the
    // round already on its way).
    std::vector<std::string> codes;
    std::vector<size_t> seen;
    handlers.Register(
        OrvaneAPIs::priceListLines,
        [&](const QString&, const json& body, const TreatArgs&) {
            codes.push_back(body["value"][0]["code"]);
            const size_t expected = std::min<size_t>(codes.size() + 1, paged.pages);
            for (int i = 0; i < 200 && Envelopes().size() < expected && codes.size() > 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seen.push_back(Envelopes().size());
        },
        [this](const QString& lastsync) {
            purges.push_back({OrvaneAPIs::priceListLines, lastsync});
        });
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::priceListLines));
    batch.Add(Post(OrvaneAPIs::contacts));
    EXPECT_TRUE(Send(batch));
    EXPECT_EQ(codes, (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5"}));
    // The first round writes: nothing is asked for ahead of it. Then one round ahead, never more.
    EXPECT_EQ(seen, (std::vector<size_t>{1, 3, 4, 5, 5}));
    EXPECT_EQ(Envelopes().size(), 5u);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(Envelopes()[i]["requests"][0]["id"], "0");
    EXPECT_EQ(purges.size(), 1u);
    EXPECT_EQ(SuccessRecords().size(), 1u);
    EXPECT_TRUE(ErrorRecords().empty());
}

TEST_F(BatchEngineTest, ARoundAskedForAheadIsDroppedUnreadAfterAHandlerFailure)
{
    // Page 2 is refused by its handler while page 3 is already on its way; page 3 then
    // arrives, fails or never ends: it is never dispatched and changes nothing.
    struct Case {
        const char* name;
        int thirdStatus; // 0: the exchange hangs until it is abandoned
    };
    const Case cases[] = {{"page 3 answered", 200}, {"page 3 failing", 500}, {"page 3 hanging", 0}};
    handlers.Register(
        OrvaneAPIs::priceListLines,
        [this](const QString& method, const json& body, const TreatArgs& args) {
            if (!body.contains("fail")) return calls.push_back({OrvaneAPIs::priceListLines, method, body, args});
            for (int i = 0; i < 200 && Envelopes().size() < 3; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            throw std::runtime_error("refused");
        },
        [this](const QString& lastsync) {
            purges.push_back({OrvaneAPIs::priceListLines, lastsync});
        });
    for (const auto& c : cases) {
        calls.clear();
        purges.clear();
        env.syncLog->entries.clear();
        env.telemetry->events.clear();
        server.ClearRequests();
        auto released = std::make_shared<std::atomic<bool>>(false);
        auto hanging = std::make_shared<std::atomic<bool>>(false);
        server.On([this, c, released, hanging](const httplib::Request& req, httplib::Response& res) {
            const json sub = json::parse(req.body)["requests"][0];
            const std::string url = sub["url"];
            const auto at = url.find("skiptoken=");
            const int k = at == std::string::npos ? 1 : std::stoi(url.substr(at + 10));
            if (k == 3 && c.thirdStatus == 0) {
                *hanging = true;
                for (int i = 0; i < 500 && !*released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                *hanging = false;
                return;
            }
            if (k == 3 && c.thirdStatus == 500) {
                res.status = 500;
                res.set_content(R"({"error":{"code":"X","message":"boom"}})", "application/json");
                return;
            }
            json body = {
                {"value", json::array({{{"code", "L" + std::to_string(k)}}})},
                {"@odata.nextLink",
                 NextLink("(" + kCompany + ")/priceListLines?$skiptoken=" + QString::number(k + 1)).toStdString()}};
            if (k == 2) body["fail"] = true;
            res.set_content(json{{"responses", json::array({Ok(sub, body)})}}.dump(), "application/json");
        });
        BatchRequests batch;
        batch.Add(Get(OrvaneAPIs::priceListLines));
        EXPECT_TRUE(Send(batch)) << c.name;
        *released = true;
        for (int i = 0; i < 200 && *hanging; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].body["value"][0]["code"], "L1") << c.name;
        EXPECT_EQ(Envelopes().size(), 3u) << c.name; // page 3 was asked for
        EXPECT_TRUE(purges.empty()) << c.name;
        EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequest:e1"}) << c.name;
        EXPECT_TRUE(ErrorRecords().empty()) << c.name;
        EXPECT_EQ(SuccessRecords().size(), 1u) << c.name;
    }
}

TEST_F(BatchEngineTest, NothingIsAskedForAheadOfAReplyThatEndsTheRun)
{
    // One read announces a page on the service, the other one elsewhere: the run fails and
    // the page on the service is never asked for.
    const std::string good = NextLink("(" + kCompany + ")/priceListLines?$skiptoken=2").toStdString();
    Reply([good](const json& sub, int) -> std::optional<json> {
        const bool prices = sub["url"].get<std::string>().find("priceListLines") != std::string::npos;
        return Ok(sub,
                  {{"value", json::array()},
                   {"@odata.nextLink", prices ? good : "https://attacker.example.com/companies(x)/salutationsv2"}});
    });
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::priceListLines));
    batch.Add(Get(OrvaneAPIs::salutationsv2));
    EXPECT_FALSE(Send(batch));
    EXPECT_EQ(Envelopes().size(), 1u);
    EXPECT_TRUE(purges.empty());
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequest:nextLink"});
    EXPECT_EQ(ErrorRecords().size(), 1u);
}

TEST_F(BatchEngineTest, PageLoopsAreBounded)
{
    const std::string next = NextLink("(" + kCompany + ")/items?$skiptoken=again").toStdString();
    Reply([next](const json& sub, int) -> std::optional<json> {
        return Ok(sub, {{"value", json::array()}, {"@odata.nextLink", next}});
    });
    env.ctx->Provide(std::make_shared<BcPageBounds>(BcPageBounds{10000, 3}));
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::items));
    EXPECT_FALSE(Send(batch));
    EXPECT_EQ(Envelopes().size(), 3u);
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"DoSendRequest:e"});
}

TEST_F(BatchEngineTest, TheApiErrorReportRecordsItsTextWhateverItsInputs)
{
    const QString head = "Une erreur s'est produite lors de l'appel d'API.\n\nType d'appel : Batch\n";
    const auto failure = std::make_exception_ptr(std::runtime_error("délai dépassé"));
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::items));

    BatchEngine::ErrorAPIDial(std::nullopt, &batch, true, popup, failure);
    BatchEngine::ErrorAPIDial(std::nullopt, nullptr, false, nullptr, nullptr);
    BatchEngine::ErrorAPIDial(BatchResponse{"", 500, std::nullopt, std::nullopt}, &batch, false, nullptr, nullptr);

    const auto records = ErrorRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].response, std::nullopt);
    EXPECT_EQ(records[0].exception, head + "Exception : " + Config::ReadDeepException(failure) + ".");
    EXPECT_TRUE(records[0].exception.contains("délai dépassé"));
    EXPECT_EQ(records[1].request, "null");
    EXPECT_EQ(records[1].exception, head + "Exception : .");
    EXPECT_EQ(records[2].exception, head + "Identifiant de l'erreur : \nStatut : 500.");
    EXPECT_EQ(ui->hideSyncCalls, 3);
    EXPECT_EQ(ui->displayedErrors, 1); // only the interactive report shows, with the caller's dialog
    EXPECT_EQ(ui->displayedPopup, popup);

    // The dialogs are a required service.
    env.ctx->Provide<IBatchUi>(nullptr);
    EXPECT_THROW(BatchEngine::ErrorAPIDial(std::nullopt, &batch, true, nullptr, nullptr), MissingServiceError);
}

TEST_F(BatchEngineTest, FailuresOfTheWholeReply)
{
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::vector<QString> telemetry;
        QString request; // "envelope" or the exact text
        bool hasResponse;
        QString inText; // part of the record's exception text or of its response
    };
    const QString empty =
        "Une erreur s'est produite lors de la lecture de la réponse du serveur. Le serveur a renvoyé une réponse vide.";
    const Case cases[] = {
        {"empty reply",
         [&] { ReplyText(200, ""); },
         {"SendRequest:apierrorresponse.error.message"},
         "null",
         true,
         "ORC001"},
        {"error body",
         [&] { ReplyText(200, R"({"error":{"code":"Internal_ServerError","message":"M"}})"); },
         {"SendRequest:apierrorresponse.error.message"},
         "null",
         true,
         "Internal_ServerError"},
        {"other JSON",
         [&] { ReplyText(200, R"({"odd":1})"); },
         {"SendRequest:apierrorresponse.error.message"},
         "null",
         true,
         "ORC001"},
        {"not JSON", [&] { ReplyText(200, "<html>"); }, {"DoSendRequest:e"}, "envelope", false, "Exception : "},
        {"HTTP failure",
         [&] { ReplyText(500, "{}"); },
         {"SendBatchRequests:HttpRequestException", "DoSendRequest:e"},
         "envelope",
         false,
         "Exception : "},
        {"id outside the envelope",
         [&] { ReplyText(200, R"({"responses":[{"id":"7","status":200}]})"); },
         {"DoSendRequest:e"},
         "envelope",
         false,
         "Exception : "},
    };
    for (const auto& c : cases) {
        env.syncLog->entries.clear();
        env.telemetry->events.clear();
        server.ClearRequests();
        c.serve();
        BatchRequests batch;
        batch.Add(Get(OrvaneAPIs::items));
        batch.Add(Get(OrvaneAPIs::items));
        EXPECT_FALSE(Send(batch)) << c.name;
        EXPECT_EQ(env.ExceptionFunctions(), c.telemetry) << c.name;
        const auto errors = ErrorRecords();
        ASSERT_EQ(errors.size(), 1u) << c.name;
        if (c.request == "envelope")
            EXPECT_EQ(json::parse(errors[0].request.toStdString())["requests"][1]["id"], "1") << c.name;
        else EXPECT_EQ(errors[0].request, c.request) << c.name;
        EXPECT_EQ(errors[0].response.has_value(), c.hasResponse) << c.name;
        EXPECT_TRUE(errors[0].exception.contains(c.inText) || errors[0].response.value_or("").contains(c.inText))
            << c.name;
        EXPECT_TRUE(SuccessRecords().empty()) << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
    }
    ReplyText(200, "   ");
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::items));
    env.syncLog->entries.clear();
    Send(batch);
    EXPECT_EQ(json::parse(ErrorRecords().at(0).response->toStdString())["body"]["error"]["message"],
              empty.toStdString());
}

TEST_F(BatchEngineTest, MissingAnswersFailWhileTheOthersAreApplied)
{
    struct Case {
        const char* name;
        std::string reply;
        size_t applied;
    };
    const Case cases[] = {
        {"null sub-response", R"({"responses":[{"id":"0","status":200,"body":{"value":[]}},null]})", 1},
        {"id not a number",
         R"({"responses":[{"id":"x","status":200,"body":"text"},{"id":"0","status":200,"body":{}}]})", 1},
        {"answer left out", R"({"responses":[{"id":"1","status":201,"body":{}}]})", 1},
        {"empty list", R"({"responses":[]})", 0},
    };
    for (const auto& c : cases) {
        calls.clear();
        env.syncLog->entries.clear();
        env.telemetry->events.clear();
        ReplyText(200, c.reply);
        BatchRequests batch;
        batch.Add(Get(OrvaneAPIs::items));
        batch.Add(Post(OrvaneAPIs::contacts));
        EXPECT_FALSE(Send(batch)) << c.name;
        EXPECT_EQ(calls.size(), c.applied) << c.name;
        const auto errors = ErrorRecords();
        ASSERT_GE(errors.size(), 1u) << c.name;
        EXPECT_EQ(json::parse(errors[0].request.toStdString())["requests"].size(), 2u) << c.name;
        const auto response = json::parse(errors[0].response.value_or("{}").toStdString());
        EXPECT_TRUE(response["body"].contains("message")) << c.name;
        EXPECT_FALSE(response["body"].contains("code")) << c.name;
        EXPECT_EQ(env.ExceptionFunctions().at(0), "SendRequest:resp?.Body?.ToString()") << c.name;
        EXPECT_TRUE(SuccessRecords().empty()) << c.name;
    }
    EXPECT_EQ(json::parse(ErrorRecords().at(0).response->toStdString())["body"]["message"], "Server response null.");
}

TEST_F(BatchEngineTest, AnswersOfSetsWithoutHandler)
{
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::companies));
    EXPECT_TRUE(Send(batch, false));
    EXPECT_TRUE(env.ExceptionFunctions().empty());

    EXPECT_TRUE(Send(batch, true));
    EXPECT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequest:e1"});
    EXPECT_EQ(env.ExceptionMessages(), std::vector<QString>{"ParseBatchResponse: error: Unhandled type companies"});
    EXPECT_EQ(SuccessRecords().size(), 2u);

    // A set whose record type has not registered its handler is an error in every run.
    env.telemetry->events.clear();
    BatchRequests reasons;
    reasons.Add(Get(OrvaneAPIs::reasonCodes));
    EXPECT_TRUE(Send(reasons, false));
    ASSERT_EQ(env.ExceptionFunctions(), std::vector<QString>{"SendRequest:e1"});
    EXPECT_TRUE(env.ExceptionMessages().at(0).contains("no reply handler registered for reasonCodes"));
}

TEST_F(BatchEngineTest, HandlersReceiveTheArgumentsOfTheirSet)
{
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest("POST", OrvaneAPIs::contacts, "", kCompany, ordered_json{{"name", "x"}},
                                               "c-1"));
    batch.Add(BatchRequest::CreateBatchRequest("PATCH", OrvaneAPIs::contactNotes,
                                               "(0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21)", kCompany,
                                               ordered_json{{"notes", "n"}}, "n-1"));
    batch.Add(Get(OrvaneAPIs::closingReceipts));
    EXPECT_TRUE(Send(batch, true));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "POST");
    EXPECT_EQ(calls[0].args.stamp, kStamp);
    EXPECT_EQ(calls[0].args.localKey, "c-1");
    EXPECT_TRUE(calls[0].args.throwexception);
    EXPECT_TRUE(calls[0].body.contains("value")); // the answer, not what was sent
    EXPECT_EQ(calls[1].args.stamp, "");
    EXPECT_EQ(calls[1].args.localKey, "n-1");
    EXPECT_FALSE(calls[1].args.throwexception);
    EXPECT_EQ(calls[2].args.stamp, "");
    EXPECT_EQ(calls[2].args.localKey, "");
    EXPECT_EQ(Envelopes().at(0)["requests"][1]["url"],
              "companies(" + kCompany.toStdString() + ")/contactNotes(0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21)");
}

TEST(BatchDispatchTable, NamesEverySetAndRefusesWrongRegistrations)
{
    auto noop = [](const QString&, const json&, const TreatArgs&) {};
    BatchHandlers table;
    EXPECT_THROW(table.Register("nope", noop), std::invalid_argument);
    EXPECT_THROW(table.Register("companies", noop), std::invalid_argument);
    EXPECT_THROW(table.Register("items", noop, [](const QString&) {}), std::invalid_argument);
    int handled = 0;
    for (int i = 0; i < OrvaneAPIsCount; ++i) handled += BatchHandlers::HasReplyHandler(static_cast<OrvaneAPIs>(i));
    EXPECT_EQ(handled, 23);
    table.Register("salutationsv2", noop, [](const QString&) {});
    EXPECT_TRUE(table.IsRegistered(OrvaneAPIs::salutationsv2));
    EXPECT_FALSE(BatchHandlers().IsRegistered(OrvaneAPIs::salutationsv2));
}
