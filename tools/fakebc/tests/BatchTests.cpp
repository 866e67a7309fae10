// $batch in the JSON format: the checks of the envelope and the answers per sub-request.

#include "FakeBcTestClient.h"

namespace {

const std::string r1 = "00000000-0000-4000-8000-000000000001";
const std::string r2 = "00000000-0000-4000-8000-000000000002";

json Sub(const std::string& id, const std::string& method, const std::string& url, json body = nullptr,
         json dependsOn = nullptr)
{
    json r = {{"method", method}, {"id", id}, {"url", url}};
    if (method == "POST") r["headers"] = {{"content-type", "application/json"}};
    if (method == "PATCH" || method == "DELETE")
        r["headers"] = {{"content-type", "application/json"}, {"If-Match", "*"}};
    if (!body.is_null()) r["body"] = body;
    if (!dependsOn.is_null()) r["dependsOn"] = dependsOn;
    return r;
}

std::string Url(const std::string& set)
{
    return std::string("companies(") + companyId + ")/" + set;
}

// The sub-responses by id.
std::map<std::string, json> ById(const json& reply)
{
    std::map<std::string, json> out;
    for (const auto& r : reply["responses"]) out[r["id"]] = r;
    return out;
}

class BatchTest : public FakeBcTest {};

TEST_F(BatchTest, AnswersEachSubRequest)
{
    const json envelope = {{"requests",
                            {Sub("0", "GET", Url("receipts?$filter=" + Enc("no eq 'T-001'"))),
                             Sub("1", "POST", Url("contacts"), {{"name", "Durand"}}, {"0"}),
                             Sub("2", "PATCH", Url("receipts(" + r1 + ")"), {{"qty", 6}}, {"1", "0"}),
                             Sub("3", "DELETE", Url("receipts(" + r2 + ")"), nullptr, {"2", "1", "0"}),
                             Sub("4", "GET", Url("receipts(00000000-0000-4000-8000-000000000009)"))}}};
    const HttpReply r = Batch(envelope);
    ASSERT_EQ(r.status, 200) << r.body;
    auto byId = ById(r.Json());
    ASSERT_EQ(byId.size(), 5u);
    EXPECT_EQ(byId["0"]["status"], 200);
    EXPECT_EQ(byId["0"]["body"]["value"].size(), 1u);
    EXPECT_EQ(byId["1"]["status"], 201);
    EXPECT_EQ(byId["1"]["body"]["name"], "Durand");
    EXPECT_EQ(byId["2"]["status"], 200);
    EXPECT_EQ(byId["2"]["body"]["qty"], 6);
    EXPECT_EQ(byId["3"]["status"], 204);
    EXPECT_FALSE(byId["3"].contains("body"));
    EXPECT_EQ(byId["4"]["status"], 404);
    EXPECT_TRUE(byId["4"]["body"]["error"].contains("message"));

    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 1u);
    EXPECT_EQ(server.Find(companyId, "receipts", r1)->at("qty"), 6);
    EXPECT_FALSE(server.Find(companyId, "receipts", r2));
}

TEST_F(BatchTest, RefusesMalformedEnvelopesAndAppliesNothing)
{
    const json post = Sub("0", "POST", Url("contacts"), {{"name", "Never"}});
    struct Case {
        const char* what;
        std::string body;
    };
    json dupId = {{"requests", {post, Sub("0", "GET", Url("contacts"))}}};
    json noId = {{"requests", {post, {{"method", "GET"}, {"url", Url("contacts")}}}}};
    json numericId = {{"requests", {post, {{"method", "GET"}, {"id", 1}, {"url", Url("contacts")}}}}};
    json badMethod = {{"requests", {post, Sub("1", "FETCH", Url("contacts"))}}};
    json noUrl = {{"requests", {post, {{"method", "GET"}, {"id", "1"}}}}};
    json absoluteUrl = {
        {"requests", {post, Sub("1", "GET", server.CloudCompanyUrl() + "(" + companyId + ")/contacts")}}};
    json rootedUrl = {{"requests", {post, Sub("1", "GET", "/" + Url("contacts"))}}};
    json laterDependency = {
        {"requests",
         {Sub("0", "POST", Url("contacts"), {{"name", "Never"}}, {"1"}), Sub("1", "GET", Url("contacts"))}}};
    json unknownDependency = {{"requests", {post, Sub("1", "GET", Url("contacts"), nullptr, {"7"})}}};
    json selfDependency = {{"requests", {post, Sub("1", "GET", Url("contacts"), nullptr, {"1"})}}};
    json dependencyNotText = {{"requests", {post, Sub("1", "GET", Url("contacts"), nullptr, {0})}}};
    json tooMany = {{"requests", json::array()}};
    for (int i = 0; i < 101; ++i)
        tooMany["requests"].push_back(Sub(std::to_string(i), "POST", Url("contacts"), {{"name", "Never"}}));
    const Case cases[] = {
        {"not JSON", "{\"requests\": ["},
        {"no requests", R"({"request": []})"},
        {"requests not an array", R"({"requests": {}})"},
        {"duplicate id", dupId.dump()},
        {"missing id", noId.dump()},
        {"numeric id", numericId.dump()},
        {"unknown method", badMethod.dump()},
        {"missing url", noUrl.dump()},
        {"absolute url", absoluteUrl.dump()},
        {"url from the server root", rootedUrl.dump()},
        {"depends on a later request", laterDependency.dump()},
        {"depends on an unknown id", unknownDependency.dump()},
        {"depends on itself", selfDependency.dump()},
        {"dependency not a text", dependencyNotText.dump()},
        {"more than 100 requests", tooMany.dump()},
        {"no request", R"({"requests": []})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cli = Client();
        const HttpReply r = From(cli.Post(CloudRoot() + "$batch", Bearer(), c.body, "application/json"));
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_TRUE(r.Json().contains("error")) << r.body;
    }
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 0u);

    // Exactly 100 sub-requests are fine.
    tooMany["requests"].erase(tooMany["requests"].begin());
    EXPECT_EQ(Batch(tooMany).status, 200);
}

// A set that declares its members (the fields of its API page) refuses a write that sends another
// member or a value of another kind, single or in $batch, and stores nothing.
TEST_F(BatchTest, WritesOfUnknownMembersOrOfTheWrongKindAreRefused)
{
    server.DeclareMembers(companyId, "contacts",
                          {{"name", "string"}, {"blocked", "boolean"}, {"balance", "number"}, {"notes", nullptr}});
    const json refused[] = {{{"name", "Durand"}, {"nickname", "D"}},
                            {{"name", 12}},
                            {{"name", "Durand"}, {"blocked", "yes"}},
                            {{"name", "Durand"}, {"balance", "12"}}};
    for (const json& body : refused) {
        SCOPED_TRACE(body.dump());
        const json sub = ById(Batch({{"requests", {Sub("0", "POST", Url("contacts"), body)}}}).Json())["0"];
        EXPECT_EQ(sub["status"], 400);
        EXPECT_EQ(sub["body"]["error"]["code"], "BadRequest") << sub.dump();
        auto cli = Client();
        const HttpReply single =
            From(cli.Post(CompanyPath("contacts"), Bearer(), body.dump(), "application/json"));
        EXPECT_EQ(single.status, 400) << single.body;
        EXPECT_TRUE(single.Json().contains("error"));
    }
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 0u);

    // Members of the type, nulls and any value of a member without kind are taken.
    const json ok = ById(Batch({{"requests",
                                 {Sub("0", "POST", Url("contacts"),
                                      {{"name", "Durand"}, {"blocked", nullptr}, {"balance", 12.5},
                                       {"notes", json::array()}})}}})
                             .Json())["0"];
    ASSERT_EQ(ok["status"], 201) << ok.dump();
    const std::string id = ok["body"]["id"];
    // A PATCH is checked the same way.
    json patch = Sub("0", "PATCH", Url("contacts(" + id + ")"), {{"nickname", "D"}});
    EXPECT_EQ(ById(Batch({{"requests", {patch}}}).Json())["0"]["status"], 400);
    patch["body"] = {{"name", "Durand-Martin"}};
    EXPECT_EQ(ById(Batch({{"requests", {patch}}}).Json())["0"]["status"], 200);
    EXPECT_EQ(server.Find(companyId, "contacts", id)->at("name"), "Durand-Martin");
}

TEST_F(BatchTest, FailedDependencyGives424AndAppliesNothingOfTheDependent)
{
    const json envelope = {{"requests",
                            {Sub("0", "PATCH", Url("contacts(00000000-0000-4000-8000-000000000009)"), {{"a", 1}}),
                             Sub("1", "POST", Url("contacts"), {{"name", "Dependent"}}, {"0"}),
                             Sub("2", "POST", Url("contacts"), {{"name", "Free"}}),
                             Sub("3", "POST", Url("contacts"), {{"name", "Chained"}}, {"2", "1"})}}};
    auto byId = ById(Batch(envelope).Json());
    EXPECT_EQ(byId["0"]["status"], 404);
    EXPECT_EQ(byId["1"]["status"], 424);
    EXPECT_TRUE(byId["1"]["body"].contains("error"));
    EXPECT_EQ(byId["2"]["status"], 201);
    EXPECT_EQ(byId["3"]["status"], 424);
    const json contacts = server.EntitySet(companyId, "contacts");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0]["name"], "Free");
}

TEST_F(BatchTest, SubRequestsAreCheckedLikeSingleRequests)
{
    json noContentType = Sub("0", "POST", Url("contacts"), {{"name", "A"}});
    noContentType.erase("headers");
    json patchNoIfMatch = Sub("1", "PATCH", Url("receipts(" + r1 + ")"), {{"qty", 1}});
    patchNoIfMatch["headers"].erase("If-Match");
    json bodyAsText = Sub("5", "POST", Url("contacts"), json{{"name", "B"}}.dump());
    json deleteNoIfMatch = Sub("6", "DELETE", Url("receipts(" + r2 + ")"));
    deleteNoIfMatch["headers"].erase("If-Match");
    const json envelope = {
        {"requests",
         {noContentType, patchNoIfMatch, Sub("2", "GET", Url("receipts?$filter=" + Enc("no eq"))),
          Sub("3", "GET", Url("nosuchset")), Sub("4", "GET", "$batch"), bodyAsText, deleteNoIfMatch}}};
    auto byId = ById(Batch(envelope).Json());
    EXPECT_EQ(byId["0"]["status"], 400);
    EXPECT_EQ(byId["1"]["status"], 428);
    EXPECT_EQ(byId["2"]["status"], 400);
    EXPECT_EQ(byId["3"]["status"], 404);
    EXPECT_EQ(byId["4"]["status"], 400);
    EXPECT_EQ(byId["5"]["status"], 400); // a body serialised twice
    EXPECT_EQ(byId["6"]["status"], 428);
    EXPECT_EQ(server.Find(companyId, "receipts", r1)->at("qty"), 5);
    EXPECT_TRUE(server.Find(companyId, "receipts", r2));
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 0u);
}

TEST_F(BatchTest, HeaderNamesAreMatchedInAnyCase)
{
    for (const char* name : {"if-match", "If-Match", "IF-MATCH"}) {
        json patch = {{"method", "PATCH"},
                      {"id", "0"},
                      {"url", Url("receipts(" + r1 + ")")},
                      {"headers", {{"Content-Type", "application/json"}, {name, "*"}}},
                      {"body", {{"note", name}}}};
        const json reply = ById(Batch({{"requests", {patch}}}).Json())["0"];
        EXPECT_EQ(reply["status"], 200) << name << reply.dump();
    }
    EXPECT_EQ(server.Find(companyId, "receipts", r1)->at("note"), "IF-MATCH");
}

TEST_F(BatchTest, RelativeNextLinksWhenTheTestAsks)
{
    server.SetPageSize(2);
    server.SetRelativeNextLinks(true);
    const json first = ById(
        Batch({{"requests", {Sub("0", "GET", Url("receipts?$orderby=" + Enc("no desc")))}}}).Json())["0"];
    ASSERT_EQ(first["status"], 200);
    // As a standard OData server writes them: the context URL relative to the request's address,
    // the next link relative to the context URL (the API root).
    EXPECT_EQ(first["body"]["@odata.context"], std::string("../$metadata#companies(") + companyId + ")/receipts");
    const std::string link = first["body"]["@odata.nextLink"];
    EXPECT_EQ(link, Url("receipts?$orderby=no%20desc&$skiptoken=2"));
    const json second = ById(Batch({{"requests", {Sub("0", "GET", link)}}}).Json())["0"];
    ASSERT_EQ(second["status"], 200) << second.dump();
    EXPECT_EQ(Ids(second["body"]), "1");
    // Single replies too.
    const json single = Get(CompanyPath("receipts")).Json();
    EXPECT_EQ(single["@odata.context"], std::string("../$metadata#companies(") + companyId + ")/receipts");
    EXPECT_EQ(single["@odata.nextLink"], Url("receipts?$skiptoken=2"));
}

TEST_F(BatchTest, RequestsOverTheSizeLimitAreRefusedWith413)
{
    const json envelope = {{"requests", {Sub("0", "POST", Url("contacts"), {{"name", std::string(300, 'x')}})}}};
    server.SetMaxRequestBytes(envelope.dump().size() - 1);
    const HttpReply refused = Batch(envelope);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.Json()["error"]["code"], "RequestEntityTooLarge");
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 0u);
    EXPECT_EQ(server.Requests().back().body, envelope.dump());
    server.SetMaxRequestBytes(envelope.dump().size());
    EXPECT_EQ(Batch(envelope).status, 200);
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 1u);
}

// Without a limit set, the server takes requests up to the common front servers' 1 MiB.
TEST_F(BatchTest, TheDefaultRequestLimitIsThatOfACommonServer)
{
    const auto envelope = [](size_t bytes) {
        json e = {{"requests", {Sub("0", "POST", Url("contacts"), {{"name", "x"}, {"comment", ""}})}}};
        const size_t frame = e.dump().size();
        e["requests"][0]["body"]["comment"] = std::string(bytes - frame, 'x');
        return e;
    };
    EXPECT_EQ(Batch(envelope(fakebc::FakeBc::defaultMaxRequestBytes + 1)).status, 413);
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 0u);
    EXPECT_EQ(Batch(envelope(fakebc::FakeBc::defaultMaxRequestBytes)).status, 200);
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 1u);
}

TEST_F(BatchTest, NextLinksOfSubResponsesCanBeSentBackRelative)
{
    server.SetPageSize(2);
    const json first = ById(
        Batch({{"requests", {Sub("0", "GET", Url("receipts?$orderby=" + Enc("no desc")))}}}).Json())["0"];
    ASSERT_EQ(first["status"], 200);
    EXPECT_EQ(first["body"]["value"].size(), 2u);
    std::string link = first["body"]["@odata.nextLink"];
    // The engine of the till turns the absolute link into a relative url by replacing the
    // companies address with "companies".
    const std::string companyUrl = server.CloudCompanyUrl();
    ASSERT_EQ(link.rfind(companyUrl, 0), 0u) << link;
    link = "companies" + link.substr(companyUrl.size());
    const json second = ById(Batch({{"requests", {Sub("0", "GET", link)}}}).Json())["0"];
    ASSERT_EQ(second["status"], 200) << second.dump();
    ASSERT_EQ(second["body"]["value"].size(), 1u);
    EXPECT_EQ(second["body"]["value"][0]["no"], "T-001");
    EXPECT_FALSE(second["body"].contains("@odata.nextLink"));

    // Absolute urls under the same root pass only when allowed.
    const json absolute = {{"requests", {Sub("0", "GET", first["body"]["@odata.nextLink"])}}};
    EXPECT_EQ(Batch(absolute).status, 400);
    server.SetAcceptAbsoluteBatchUrls(true);
    EXPECT_EQ(ById(Batch(absolute).Json())["0"]["status"], 200);
}

TEST_F(BatchTest, OnPremisesBatchTakesTheTenantAndBasicCredentials)
{
    const std::string path = "/BC/api/kestrani/ziduvazodadezi/v1.0/$batch?tenant=shop";
    const json envelope = {{"requests", {Sub("0", "GET", Url("receipts"))}}};
    auto cli = Client();
    httplib::Headers basic = {{"Authorization", "Basic QURNSU46cGE6c3Mgd8O2cmQ="}}; // ADMIN:pa:ss wörd
    const auto ok = cli.Post(path, basic, envelope.dump(), "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;
    EXPECT_EQ(json::parse(ok->body)["responses"][0]["body"]["value"].size(), 3u);
    const auto refused = cli.Post(path, Bearer(), envelope.dump(), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // Next links keep the tenant and so do not contain the companies address.
    server.SetPageSize(2);
    const auto paged = cli.Post(path, basic, envelope.dump(), "application/json");
    ASSERT_TRUE(paged);
    const std::string link = json::parse(paged->body)["responses"][0]["body"]["@odata.nextLink"];
    EXPECT_EQ(link.rfind(server.OnPremBaseUrl() + "/api/kestrani/ziduvazodadezi/v1.0/companies(" + companyId
                             + ")/receipts?tenant=shop&",
                         0),
              0u)
        << link;
    EXPECT_EQ(link.find(server.OnPremCompanyUrl()), std::string::npos);
    const json next = {{"requests", {Sub("0", "GET", link)}}};
    EXPECT_EQ(cli.Post(path, basic, next.dump(), "application/json")->status, 400);
    server.SetAcceptAbsoluteBatchUrls(true);
    const auto second = cli.Post(path, basic, next.dump(), "application/json");
    ASSERT_EQ(second->status, 200);
    EXPECT_EQ(json::parse(second->body)["responses"][0]["body"]["value"].size(), 1u);
}

} // namespace
