// Faults chosen per test: what the client sees and what the server applied.

#include "FakeBcTestClient.h"

#include <chrono>
#include <thread>

namespace {

using fakebc::Fault;
using fakebc::FaultKind;

// Checks two things for each injected fault: what the client receives, and how many contacts the
// server really stored. A test fills a Fault, hands it to the server with AddFault and then sends
// a request that matches it; the same Fault is often altered and added again. Post builds one
// sub-request and ThreePosts joins three of them into a batch, with B depending on A and C on its
// own. The stored count then shows whether a fault struck before or after the change was applied.
json Post(const std::string& id, const std::string& name, json dependsOn = nullptr)
{
    json r = {{"method", "POST"},
              {"id", id},
              {"url", std::string("companies(") + companyId + ")/contacts"},
              {"headers", {{"content-type", "application/json"}}},
              {"body", {{"name", name}}}};
    // The member is left out altogether when there is no dependency, not sent as null.
    if (!dependsOn.is_null()) r["dependsOn"] = dependsOn;
    return r;
}

class FaultTest : public FakeBcTest {
protected:
    // Reads the server's store directly, so pending faults neither affect the count nor get used
    // up by it.
    size_t Contacts() const { return server.EntitySet(companyId, "contacts").size(); }
    json ThreePosts() const { return {{"requests", {Post("0", "A"), Post("1", "B", {"0"}), Post("2", "C")}}}; }
};

TEST_F(FaultTest, StatusPerSubRequest)
{
    Fault f;
    f.kind = FaultKind::Status;
    f.subRequestId = "0";
    f.status = 500;
    server.AddFault(f);
    const HttpReply r = Batch(ThreePosts());
    ASSERT_EQ(r.status, 200);
    const json responses = r.Json()["responses"];
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[0]["status"], 500);
    EXPECT_TRUE(responses[0]["body"].contains("error"));
    EXPECT_EQ(responses[1]["status"], 424); // depends on the failed one
    EXPECT_EQ(responses[2]["status"], 201);
    // A was refused and B was skipped with it, so C is the only contact stored.
    EXPECT_EQ(Contacts(), 1u);

    // Consumed: the next batch is answered normally.
    EXPECT_EQ(Batch(ThreePosts()).Json()["responses"][0]["status"], 201);

    // Matching by entity set and method, with a body of the test's choosing, on single requests too.
    f.subRequestId.clear();
    f.target = "contacts";
    f.method = "POST";
    f.status = 400;
    f.body = {{"error", {{"code", "Custom"}, {"message", "refused"}}}};
    // Good for two matches. The GET in between has another method and uses none up, so D and E are
    // refused and F is created.
    f.times = 2;
    server.AddFault(f);
    const HttpReply single = Send("POST", CompanyPath("contacts"), R"({"name":"D"})");
    EXPECT_EQ(single.status, 400);
    EXPECT_EQ(single.Json()["error"]["code"], "Custom");
    EXPECT_EQ(Send("GET", CompanyPath("contacts"), "").status, 200);
    EXPECT_EQ(Send("POST", CompanyPath("contacts"), R"({"name":"E"})").status, 400);
    EXPECT_EQ(Send("POST", CompanyPath("contacts"), R"({"name":"F"})").status, 201);
}

TEST_F(FaultTest, StatusOfTheWholeBatchAndOfTheTokenEndpoint)
{
    Fault f;
    // Aims at the batch request as a whole: no sub-request is carried out, and the count stays 0.
    f.target = "$batch";
    f.status = 503;
    server.AddFault(f);
    EXPECT_EQ(Batch(ThreePosts()).status, 503);
    EXPECT_EQ(Contacts(), 0u);

    f.target = "token";
    f.status = 500;
    server.AddFault(f);
    auto cli = Client();
    const auto r = cli.Post("/" + server.GetCredentials().directoryId + "/oauth2/v2.0/token", "grant_type=x",
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
}

TEST_F(FaultTest, MissingSubResponseIsStillApplied)
{
    Fault f;
    f.kind = FaultKind::MissingSubResponse;
    f.subRequestId = "1";
    server.AddFault(f);
    const json responses = Batch(ThreePosts()).Json()["responses"];
    // The reply is one entry short, so position 1 now holds id "2". Answers have to be matched by
    // id, not by index.
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0]["id"], "0");
    EXPECT_EQ(responses[1]["id"], "2");
    EXPECT_EQ(Contacts(), 3u);
}

TEST_F(FaultTest, EmptyAndNonJsonReplies)
{
    Fault f;
    f.kind = FaultKind::EmptyReply;
    f.target = "$batch";
    server.AddFault(f);
    HttpReply r = Batch(ThreePosts());
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(Contacts(), 0u);

    f.kind = FaultKind::NonJsonReply;
    f.status = 502;
    server.AddFault(f);
    r = Batch(ThreePosts());
    EXPECT_EQ(r.status, 502);
    EXPECT_FALSE(r.body.empty());
    // The body has text, but parsing it yields a discarded value instead of throwing.
    EXPECT_TRUE(r.Json().is_discarded());
    EXPECT_EQ(Contacts(), 0u);

    // Carried out all the same when the test asks for it.
    f.status = 0;
    // Without apply, the two faults above left the store empty; with it, all three contacts are
    // created although the reply is unreadable. Status 0 leaves the reply at 200.
    f.apply = true;
    server.AddFault(f);
    r = Batch(ThreePosts());
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.Json().is_discarded());
    EXPECT_EQ(Contacts(), 3u);
    ASSERT_EQ(server.Requests().back().fault, "NonJsonReply");
}

TEST_F(FaultTest, DelayBeyondTheTimeOut)
{
    Fault f;
    f.kind = FaultKind::Delay;
    // Longer than the 1 second read time-out given to Batch below. The client must give up before
    // 2400 ms, that is, before the server could have answered.
    f.delayMs = 2500;
    f.target = "$batch";
    server.AddFault(f);
    const auto start = std::chrono::steady_clock::now();
    const HttpReply r = Batch(ThreePosts(), {}, 1);
    EXPECT_FALSE(r.transportOk);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
    // The server carries the batch out once the delay has passed.
    for (int i = 0; i < 50 && Contacts() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The loop above polls for up to 50 times 100 ms, as the change lands only after the client
    // has gone.
    EXPECT_EQ(Contacts(), 3u);
    EXPECT_TRUE(Batch(ThreePosts()).transportOk);
}

TEST_F(FaultTest, ConnectionClosedMidReply)
{
    Fault f;
    f.kind = FaultKind::CloseMidReply;
    f.target = "contacts";
    server.AddFault(f);
    const HttpReply r = Send("POST", CompanyPath("contacts"), R"({"name":"Half"})");
    EXPECT_FALSE(r.transportOk) << r.body;
    // The contact exists although the client got no usable reply, so a client that simply sent it
    // again would create a second one.
    EXPECT_EQ(Contacts(), 1u);
    EXPECT_EQ(Send("GET", CompanyPath("contacts"), "").status, 200);
}

TEST_F(FaultTest, ReplyDroppedAfterTheChangeWasApplied)
{
    Fault f;
    // Neither target nor sub-request id is set, so the fault strikes the next request, here the
    // batch.
    f.kind = FaultKind::DropAfterApply;
    server.AddFault(f);
    const HttpReply r = Batch(ThreePosts());
    EXPECT_FALSE(r.transportOk) << r.body;
    EXPECT_EQ(Contacts(), 3u);
    EXPECT_EQ(server.Requests().back().fault, "DropAfterApply");

    // Also where the reply would have had no text.
    const std::string id = server.EntitySet(companyId, "contacts")[0]["id"];
    server.AddFault(f);
    httplib::Headers ifMatch = Bearer();
    // "*" matches whatever version of the record is current. The token has to be in the same
    // headers, because Send adds it only when they are empty.
    ifMatch.emplace("if-match", "*");
    const HttpReply deleted = Send("DELETE", CompanyPath("contacts(" + id + ")"), "", ifMatch);
    EXPECT_FALSE(deleted.transportOk) << deleted.status;
    EXPECT_EQ(Contacts(), 2u);
}

TEST_F(FaultTest, ClearFaultsRemovesThem)
{
    Fault f;
    f.kind = FaultKind::EmptyReply;
    // A count of -1 does not run out: both reads below are empty, and only ClearFaults ends it.
    f.times = -1;
    server.AddFault(f);
    EXPECT_TRUE(Get(CompanyPath("contacts")).body.empty());
    EXPECT_TRUE(Get(CompanyPath("contacts")).body.empty());
    server.ClearFaults();
    EXPECT_FALSE(Get(CompanyPath("contacts")).body.empty());
}

} // namespace
