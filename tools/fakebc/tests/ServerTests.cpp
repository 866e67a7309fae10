// Address forms, authentication, paging, $expand, writes and the request log.

#include "FakeBcTestClient.h"

#include <cstdlib>

namespace {

// Plain Base64 for the Basic header. bits holds the number of unread bits minus 6, so a character
// is ready whenever it reaches 0. The loop takes unsigned char because the non-ASCII letter in the
// test password has bytes above 0x7F, which would be added as negative numbers if char were
// signed.
std::string Base64(const std::string& in)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -6;
    for (unsigned char c : in) {
        val = (val << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out += table[(val >> bits) & 0x3f];
            bits -= 6;
        }
        // At most 4 unread bits are left here, so cutting val to 16 bits loses nothing that is
        // still needed and keeps the shift from overflowing on long input.
        val &= 0xffff;
    }
    // Writes out the bits that fill no whole character. For "A" (0x41) the loop gives Q and leaves
    // bits at -4; (0x4100 >> 4) & 0x3f is 16, a second Q, and the padding makes it "QQ==".
    if (bits > -6) out += table[((val << 8) >> (bits + 8)) & 0x3f];
    while (out.size() % 4) out += '=';
    return out;
}

// Adds to the shared fixture what these tests need for the second way in: the on-premises address,
// a Basic header and a token request. Cloud paths, bearer headers and the running server come from
// the base class.
class ServerTest : public FakeBcTest {
protected:
    // On premises the tenant is not part of the path. Callers append it as a tenant query
    // parameter, and whether it is there decides which kind of credentials the server takes.
    std::string OnPremRoot() const { return "/BC/api/kestrani/ziduvazodadezi/v1.0/"; }
    // The password used in these tests itself contains a colon, so the server gets the right user
    // and password only if it splits the decoded text at the first colon.
    httplib::Headers Basic(const std::string& user, const std::string& password) const
    {
        return {{"Authorization", "Basic " + Base64(user + ":" + password)}};
    }
    // Client id and scope are read from the server at the time of the call, so the request still
    // fits after SetCredentials. The secret is a parameter so that a wrong one can be sent; an
    // empty tenant means the directory of the current credentials.
    HttpReply RequestToken(const std::string& secret, const std::string& tenant = "")
    {
        const auto c = server.GetCredentials();
        const std::string form = "grant_type=client_credentials&client_id=" + Enc(c.clientId)
            + "&client_secret=" + Enc(secret) + "&scope=" + Enc(c.scope);
        auto cli = Client();
        return From(cli.Post("/" + (tenant.empty() ? c.directoryId : tenant) + "/oauth2/v2.0/token", form,
                             "application/x-www-form-urlencoded"));
    }
    // Key of the stored receipt that the tests read back with number T-001 and quantity 5.
    std::string receipt1 = "00000000-0000-4000-8000-000000000001";
};

// Both address forms must lead to the same data. The rest of the test pins down which part of an
// address makes it 404 and which makes it 400.
TEST_F(ServerTest, ServesBothAddressForms)
{
    const HttpReply cloud = Get(CloudRoot() + "companies");
    ASSERT_EQ(cloud.status, 200) << cloud.body;
    EXPECT_EQ(cloud.Json()["value"][0]["id"], companyId);
    EXPECT_TRUE(cloud.Json().contains("@odata.context"));

    // The same company as above, but the tenant is in the query and the user signs in with Basic.
    // The three receipts are the starting point for the counts in BehaviourHandlersShapeWrites.
    const HttpReply onPrem = Get(OnPremRoot() + "companies(" + companyId + ")/receipts?tenant=shop",
                                 Basic("ADMIN", "pa:ss wörd"));
    ASSERT_EQ(onPrem.status, 200) << onPrem.body;
    EXPECT_EQ(onPrem.Json()["value"].size(), 3u);

    EXPECT_EQ(Get(CompanyPath("receipts(" + receipt1 + ")")).Json()["no"], "T-001");
    EXPECT_EQ(Get(CloudRoot() + "companies(" + companyId + ")").Json()["name"], "TEST");
    // An entity set belongs to its API group: items is served under loyaltyGroup for this company,
    // while receipts under the same group is 404 below.
    EXPECT_EQ(Get(CloudRoot(fakebc::loyaltyGroup) + "companies(" + companyId + ")/items").status, 200);

    // What the server does not hold is 404, with an error body.
    EXPECT_EQ(Get(CompanyPath("nosuchset")).status, 404);
    EXPECT_EQ(Get(CloudRoot(fakebc::loyaltyGroup) + "companies(" + companyId + ")/receipts").status, 404);
    EXPECT_EQ(Get(CloudRoot() + "companies(99999999-2222-4333-8444-555555555555)/receipts").status, 404);
    // A well-formed key that matches no record is 404. Text that is no key is 400, as the "not a
    // key" case below shows.
    EXPECT_EQ(Get(CompanyPath("receipts(00000000-0000-4000-8000-000000000009)")).status, 404);
    // This address differs in its environment, Production, and is 404. The foreign directory in
    // ChecksCredentials is 401 instead, since there the token does not fit the directory.
    EXPECT_EQ(
        Get("/v2.0/aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee/Production/api/kestrani/ziduvazodadezi/v1.0/companies").status,
        404);
    EXPECT_EQ(Get(CloudRoot("othergroup") + "companies").status, 404);
    EXPECT_EQ(Get(CompanyPath("receipts(not a key)")).status, 400);
    EXPECT_TRUE(Get(CompanyPath("nosuchset")).Json().contains("error"));
}

// The table fixes which credentials go with which address. Cloud takes a bearer token and refuses
// Basic. On premises, a named tenant takes Basic and refuses a token, while a missing or empty
// tenant refuses Basic and takes a token.
TEST_F(ServerTest, ChecksCredentials)
{
    const std::string onPremCompanies = OnPremRoot() + "companies?tenant=shop";
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    // A Get without headers sends the fixture's bearer token, as LogsEveryRequest checks, so the
    // case without a token passes an unrelated header to replace it. The unknown tenant comes with
    // the right password, which shows that its 404 is about the tenant.
    const Case cases[] = {
        {"cloud without a token", CloudRoot() + "companies", {{"X-None", "1"}}, 401},
        {"cloud with an unknown token", CloudRoot() + "companies", {{"Authorization", "Bearer nope"}}, 401},
        {"cloud with basic", CloudRoot() + "companies", Basic("ADMIN", "pa:ss wörd"), 401},
        {"on premises with basic", onPremCompanies, Basic("ADMIN", "pa:ss wörd"), 200},
        {"on premises, wrong password", onPremCompanies, Basic("ADMIN", "wrong"), 401},
        {"on premises, wrong user", onPremCompanies, Basic("admin2", "pa:ss wörd"), 401},
        {"on premises with a tenant and a token", onPremCompanies, Bearer(), 401},
        {"on premises, unknown tenant", OnPremRoot() + "companies?tenant=other", Basic("ADMIN", "pa:ss wörd"), 404},
        {"on premises without a tenant, token", OnPremRoot() + "companies?tenant=", Bearer(), 200},
        {"on premises without a tenant, basic", OnPremRoot() + "companies", Basic("ADMIN", "pa:ss wörd"), 401},
        {"cloud, token of another directory",
         "/v2.0/99999999-bbbb-4ccc-8ddd-eeeeeeeeeeee/Sandbox/api/kestrani/ziduvazodadezi/v1.0/companies", Bearer(),
         401},
    };
    for (const auto& c : cases) {
        // Names the row in the output of a failed check; without it the failures of the loop would
        // all point at the same lines.
        SCOPED_TRACE(c.what);
        const HttpReply r = Get(c.path, c.headers);
        EXPECT_EQ(r.status, c.status) << r.body;
        // A refusal has to carry a challenge header and a JSON error body besides the status, so a
        // client can tell how to sign in.
        if (c.status == 401) {
            EXPECT_NE(r.headers.find("WWW-Authenticate"), r.headers.end());
            EXPECT_TRUE(r.Json().contains("error"));
        }
    }
}

// Goes from refused requests to a good token, then to the two ways a token stops working. The
// lifetime is changed last, because tokens issued after that are of no use to any later step.
TEST_F(ServerTest, TokenEndpointGivesUsableTokensAndRefusesWrongSecrets)
{
    const HttpReply wrong = RequestToken("not-the-secret");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.Json()["error"], "invalid_client");

    // The secret is right here and the directory is not, which gives 400 where the wrong secret
    // above gave 401.
    EXPECT_EQ(RequestToken("the-client-secret", "99999999-bbbb-4ccc-8ddd-eeeeeeeeeeee").status, 400);
    auto cli = Client();
    const auto c = server.GetCredentials();
    // Posted by hand because RequestToken has client_credentials built in and cannot send another
    // grant type.
    const auto badGrant = cli.Post("/" + c.directoryId + "/oauth2/v2.0/token",
                                   "grant_type=password&client_id=" + c.clientId
                                       + "&client_secret=the-client-secret&scope=" + Enc(c.scope),
                                   "application/x-www-form-urlencoded");
    // The result is empty when no reply came at all, so it has to be tested before it is
    // dereferenced.
    ASSERT_TRUE(badGrant);
    EXPECT_EQ(badGrant->status, 400);
    EXPECT_NE(badGrant->body.find("unsupported_grant_type"), std::string::npos);

    const HttpReply ok = RequestToken("the-client-secret");
    ASSERT_EQ(ok.status, 200) << ok.body;
    const json reply = ok.Json();
    EXPECT_EQ(reply["token_type"], "Bearer");
    // The comparison also fixes the JSON type: a reply with the string "3599" would fail.
    EXPECT_EQ(reply["expires_in"], 3599);
    EXPECT_EQ(reply["ext_expires_in"], 3599);
    const std::string access = reply["access_token"];
    // Searches the whole text of the reply, so a successful answer may not even carry an error
    // member that is null.
    EXPECT_EQ(ok.body.find("error"), std::string::npos);
    EXPECT_EQ(Get(CloudRoot() + "companies", {{"Authorization", "Bearer " + access}}).status, 200);

    // The token was accepted just before, so the 401 that follows can only come from the
    // revocation.
    server.RevokeTokens();
    EXPECT_EQ(Get(CloudRoot() + "companies", {{"Authorization", "Bearer " + access}}).status, 401);

    // This is a copy. The changed lifetime reaches the server through SetCredentials and counts
    // for tokens issued from then on.
    auto creds = server.GetCredentials();
    creds.tokenLifetimeSeconds = 0;
    server.SetCredentials(creds);
    // With a lifetime of 0 seconds the token is issued as usual but has run out by its first use,
    // so the test does not need to wait.
    const std::string expired = RequestToken("the-client-secret").Json()["access_token"];
    EXPECT_EQ(Get(CloudRoot() + "companies", {{"Authorization", "Bearer " + expired}}).status, 401);
}

// Follows the links as a client would, then checks how paging combines with $top, $skip and
// $count, with the on-premises tenant, and with paging switched off.
TEST_F(ServerTest, PagesWithAbsoluteNextLinks)
{
    json many = json::array();
    // The index is the last digit of the key, so the loop must stay below 10 for the keys to keep
    // their length.
    for (int i = 0; i < 7; ++i)
        many.push_back(
            {{"id", "00000000-0000-4000-8000-00000000000" + std::to_string(i)}, {"n", i}, {"odd", i % 2 == 1}});
    server.SetEntitySet(companyId, "items", many);
    server.SetPageSize(2);

    // Every page is fetched through the link of the one before; the filter stays in force.
    std::string path = CompanyPath("items") + "?$filter=" + Enc("odd eq false") + "&$orderby=" + Enc("n desc");
    std::vector<int> seen;
    int pages = 0;
    // Of n = 0 to 6, four records are even, so pages of two give 6, 4 and then 2, 0. The second
    // page is full and still must not have a link, otherwise pages would end up as 3.
    while (true) {
        const HttpReply r = Get(path);
        ASSERT_EQ(r.status, 200) << r.body;
        const json page = r.Json();
        ++pages;
        for (const auto& rec : page["value"]) seen.push_back(rec["n"]);
        if (!page.contains("@odata.nextLink")) break;
        const std::string next = page["@odata.nextLink"];
        // rfind with position 0 can match at the start alone, which makes this a "starts with"
        // test: the link has to be absolute and lead to the same entity set.
        EXPECT_EQ(next.rfind(server.CloudCompanyUrl() + "(" + companyId + ")/items?", 0), 0u) << next;
        path = Relative(next);
        // Ends the test if the server keeps handing out links, for example one that leads back to
        // the same page.
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(seen, (std::vector<int>{6, 4, 2, 0}));

    // $top and $skip limit what the pages hold.
    const json first = Get(CompanyPath("items") + "?$top=3&$skip=1&$count=true").Json();
    // Skipping 1 and taking 3 selects n = 1, 2 and 3. The page size splits them into 1, 2 here and
    // 3 on the next page.
    EXPECT_EQ(first["value"].size(), 2u);
    // The count is 7 although $top is 3: it is taken before $top and $skip apply.
    EXPECT_EQ(first["@odata.count"], 7);
    const json second = Get(Relative(first["@odata.nextLink"])).Json();
    EXPECT_EQ(second["value"].size(), 1u);
    EXPECT_EQ(second["value"][0]["n"], 3);
    // Records 4 to 6 are still in the set, so the missing link shows that the first link carried
    // along how much of $top was left.
    EXPECT_FALSE(second.contains("@odata.nextLink"));

    // On premises the link keeps the tenant.
    const json onPrem = Get(OnPremRoot() + "companies(" + companyId + ")/items?tenant=shop",
                            Basic("ADMIN", "pa:ss wörd"))
                            .Json();
    const std::string link = onPrem["@odata.nextLink"];
    EXPECT_NE(link.find("tenant=shop"), std::string::npos) << link;
    // The link names the tenant, so it has to be followed with Basic too. Pages of two make n = 2
    // the first record of the second page.
    EXPECT_EQ(Get(Relative(link), Basic("ADMIN", "pa:ss wörd")).Json()["value"][0]["n"], 2);

    // A page size of 0 turns paging off, so the seven items come in one reply.
    server.SetPageSize(0);
    EXPECT_FALSE(Get(CompanyPath("items")).Json().contains("@odata.nextLink"));
}

// A page is worked out when it is asked for, not when the first page was read. Records changed or
// added in between therefore show up, or drop out, on the pages still to come.
TEST_F(ServerTest, LaterPagesSeeTheWritesMadeBetweenPages)
{
    json many = json::array();
    for (int i = 0; i < 6; ++i)
        many.push_back(
            {{"id", "00000000-0000-4000-8000-00000000000" + std::to_string(i)}, {"n", i}, {"odd", i % 2 == 1}});
    server.SetEntitySet(companyId, "items", many);
    server.SetPageSize(2);
    const json first = Get(CompanyPath("items") + "?$filter=" + Enc("odd eq false")).Json();
    ASSERT_EQ(first["value"].size(), 2u);
    // A record of a list carries the same version tag as the record read alone.
    EXPECT_EQ(first["value"][1]["@odata.etag"],
              Get(CompanyPath("items(00000000-0000-4000-8000-000000000002)")).Json()["@odata.etag"]);
    // Headers passed to Send replace the default ones, so the token has to be put in again beside
    // If-Match.
    httplib::Headers ifMatch = Bearer();
    ifMatch.emplace("If-Match", "*");
    // The even records are 0, 2 and 4, and the first page held 0 and 2. This write takes 4 out of
    // the filter and the POST below adds 8, so the second page must hold 8 alone.
    ASSERT_EQ(
        Send("PATCH", CompanyPath("items(00000000-0000-4000-8000-000000000004)"), R"({"odd":true})", ifMatch).status,
        200);
    ASSERT_EQ(Send("POST", CompanyPath("items"), R"({"n":8,"odd":false})").status, 201);
    const json second = Get(Relative(first["@odata.nextLink"])).Json();
    ASSERT_EQ(second["value"].size(), 1u);
    EXPECT_EQ(second["value"][0]["n"], 8);
    EXPECT_FALSE(second.contains("@odata.nextLink"));
    // A changed record is listed with its new values.
    server.SetPageSize(0);
    const json odd = Get(CompanyPath("items") + "?$filter=" + Enc("odd eq true")).Json();
    // Starts as false, so the test fails both when the record is missing from the list and when it
    // is listed with its old value.
    bool listed = false;
    for (const json& item : odd["value"])
        if (item["id"] == "00000000-0000-4000-8000-000000000004") listed = item["odd"] == true;
    EXPECT_TRUE(listed) << odd.dump();
}

// Lines appear in a receipt when they are asked for by name and are absent otherwise.
TEST_F(ServerTest, ExpandsOnlyNamedNavigationMembers)
{
    const json plain = Get(CompanyPath("receipts")).Json();
    EXPECT_FALSE(plain["value"][0].contains("receiptLines"));
    const json expanded = Get(CompanyPath("receipts") + "?$expand=receiptLines").Json();
    EXPECT_EQ(expanded["value"][0]["receiptLines"][0]["lineNo"], 10000);
    // A receipt without lines gets an empty array rather than no member, so a client can loop over
    // it without a test.
    EXPECT_EQ(expanded["value"][1]["receiptLines"], json::array());
    // An unknown name is refused, not ignored, so a misspelt $expand cannot pass for a receipt
    // without lines.
    EXPECT_EQ(Get(CompanyPath("receipts") + "?$expand=unknownLines").status, 400);
}

// Takes one contact through its whole life. The steps build on each other: the key comes from the
// POST, the tags from the writes before, and the final count of 0 also shows that none of the
// refused POSTs left a record behind.
TEST_F(ServerTest, PostPatchAndDeleteChangeTheEntitySet)
{
    const HttpReply created = Send("POST", CompanyPath("contacts"), R"({"name":"Martin","@odata.etag":"x"})");
    ASSERT_EQ(created.status, 201) << created.body;
    const json contact = created.Json();
    const std::string id = contact["id"];
    // No id was sent, so the server made one: 32 hex digits and 4 hyphens are 36 characters.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_NE(contact["@odata.etag"], "x"); // the server's own tag, not the one sent
    EXPECT_EQ(created.headers.find("Location")->second,
              server.CloudCompanyUrl() + "(" + companyId + ")/contacts(" + id + ")");
    const std::string one = CompanyPath("contacts(" + id + ")");
    EXPECT_EQ(Get(one).Json()["name"], "Martin");

    // A second record with the same key is refused.
    EXPECT_EQ(Send("POST", CompanyPath("contacts"), json{{"id", id}}.dump()).status, 400);
    EXPECT_EQ(Send("POST", CompanyPath("contacts"), "{not json").status, 400);
    // The body is valid JSON here, so it is the content type alone that is refused.
    EXPECT_EQ(Send("POST", CompanyPath("contacts"), "{}", {}, "text/plain").status, 415);

    // PATCH needs If-Match and merges the members sent.
    EXPECT_EQ(Send("PATCH", one, R"({"city":"Lyon"})").status, 428);
    // "*" matches whatever version is stored, so these headers can be used again for the later
    // writes, whereas a tag would be outdated after the first.
    httplib::Headers ifMatch = Bearer();
    ifMatch.emplace("If-Match", "*");
    const HttpReply patched = Send("PATCH", one, R"({"city":"Lyon"})", ifMatch);
    ASSERT_EQ(patched.status, 200) << patched.body;
    EXPECT_EQ(patched.Json()["name"], "Martin");
    // Reads the server's own store, to make sure the merge was kept and not just shown in the
    // reply.
    EXPECT_EQ(server.Find(companyId, "contacts", id)->value("city", ""), "Lyon");
    // The key of a record cannot be changed by a PATCH, not even with a matching If-Match.
    EXPECT_EQ(Send("PATCH", one, R"({"id":"00000000-0000-4000-8000-000000000009"})", ifMatch).status, 400);

    // Records carry a version tag; If-Match with it works once, a stale one is 412.
    const std::string etag = Get(one).Json()["@odata.etag"];
    // The first PATCH with this tag gives the record a new one. The second sends the old tag, gets
    // 412 and leaves the city at Lille.
    httplib::Headers tagged = Bearer();
    tagged.emplace("If-Match", etag);
    EXPECT_EQ(Send("PATCH", one, R"({"city":"Lille"})", tagged).status, 200);
    EXPECT_EQ(Send("PATCH", one, R"({"city":"Nantes"})", tagged).status, 412);
    EXPECT_EQ(server.Find(companyId, "contacts", id)->value("city", ""), "Lille");
    // The tag is added to replies and is not part of the stored record.
    EXPECT_FALSE(server.Find(companyId, "contacts", id)->contains("@odata.etag"));
    // If-Match is sent, so the status is about the missing record and not about a missing header.
    EXPECT_EQ(Send("PATCH", CompanyPath("contacts(00000000-0000-4000-8000-000000000009)"), "{}", ifMatch).status, 404);

    // DELETE needs If-Match too (the record has a version tag) and answers 204.
    EXPECT_EQ(Send("DELETE", one, "").status, 428);
    const HttpReply deleted = Send("DELETE", one, "", ifMatch);
    EXPECT_EQ(deleted.status, 204);
    EXPECT_TRUE(deleted.body.empty());
    EXPECT_EQ(Get(one).status, 404);
    EXPECT_EQ(server.EntitySet(companyId, "contacts").size(), 0u);
}

// A handler gets the record by reference before it is stored. Returning nullopt lets the write go
// on with the changes it made; returning a Reply sends that instead and leaves the set as it was.
TEST_F(ServerTest, BehaviourHandlersShapeWrites)
{
    int counter = 0;
    server.OnPost("receipts",
                  [&counter](const fakebc::WriteContext& ctx, json& record) -> std::optional<fakebc::Reply> {
                      EXPECT_EQ(ctx.companyId, companyId);
                      EXPECT_EQ(ctx.method, "POST");
                      if (record.value("no", "").empty())
                          return fakebc::Reply{400, {{"error", {{"code", "NoNumber"}, {"message", "no is required"}}}}};
                      // The number the client sent is replaced by C01-1. The counter moves on
                      // after the check above, so a refused receipt uses up no number.
                      record["no"] = "C01-" + std::to_string(++counter);
                      return std::nullopt;
                  });
    const HttpReply numbered = Send("POST", CompanyPath("receipts"), R"({"no":"local-key"})");
    ASSERT_EQ(numbered.status, 201);
    EXPECT_EQ(numbered.Json()["no"], "C01-1");
    EXPECT_EQ(server.EntitySet(companyId, "receipts").size(), 4u);

    // An empty body has no number, so the handler answers itself and the set stays at four
    // receipts.
    const HttpReply refused = Send("POST", CompanyPath("receipts"), "{}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.Json()["error"]["code"], "NoNumber");
    EXPECT_EQ(server.EntitySet(companyId, "receipts").size(), 4u);

    // PATCH sees the stored record and the merged one; DELETE can be refused.
    server.OnPatch("receipts", [](const fakebc::WriteContext& ctx, json& record) -> std::optional<fakebc::Reply> {
        // before is the record as stored, body is just what the client sent, and record is the two
        // merged. What the handler writes into record is what gets stored.
        EXPECT_EQ(ctx.before["qty"], 5);
        EXPECT_EQ(ctx.body, (json{{"qty", 7}}));
        record["patchedBy"] = "handler";
        return std::nullopt;
    });
    server.OnDelete("receipts", [](const fakebc::WriteContext&, json&) -> std::optional<fakebc::Reply> {
        return fakebc::Reply{409, {{"error", {{"code", "Posted"}, {"message", "posted receipts stay"}}}}};
    });
    httplib::Headers ifMatch = Bearer();
    ifMatch.emplace("If-Match", "*");
    const HttpReply patched = Send("PATCH", CompanyPath("receipts(" + receipt1 + ")"), R"({"qty":7})", ifMatch);
    ASSERT_EQ(patched.status, 200) << patched.body;
    // The client never sent this member, so it can only have come from the handler.
    EXPECT_EQ(server.Find(companyId, "receipts", receipt1)->at("patchedBy"), "handler");
    EXPECT_EQ(Send("DELETE", CompanyPath("receipts(" + receipt1 + ")"), "", ifMatch).status, 409);
    EXPECT_TRUE(server.Find(companyId, "receipts", receipt1));
}

// The log keeps requests in order of arrival, whether they were accepted or not.
TEST_F(ServerTest, LogsEveryRequest)
{
    // Clears what was logged so far, so that the count and the indexes below refer to the three
    // requests made here.
    server.ClearRequests();
    Get(CompanyPath("receipts") + "?$filter=" + Enc("no eq 'T-001'"));
    Send("POST", CompanyPath("contacts"), R"({"name":"A"})");
    Get(CloudRoot() + "companies", {{"Authorization", "Bearer wrong"}});
    const auto log = server.Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    // The path is logged without its query; the parameters are kept apart and decoded, so the
    // filter reads as it did before Enc.
    EXPECT_EQ(log[0].path, CompanyPath("receipts"));
    EXPECT_EQ(log[0].params.find("$filter")->second, "no eq 'T-001'");
    EXPECT_EQ(log[0].headers.find("Authorization")->second, "Bearer " + token);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].body, R"({"name":"A"})");
    // The request with the wrong token is logged as well, with the header it came with.
    EXPECT_EQ(log[2].headers.find("Authorization")->second, "Bearer wrong");
}

// A smoke test of the bundled sample: the company can be reached, expanded and filtered. The
// filter checks look at the status alone, so they show that an expression is accepted, not which
// records it selects.
TEST_F(ServerTest, SampleCompanyIsServed)
{
    server.LoadFixture(fakebc::FakeBc::SampleFixture());
    const auto creds = server.GetCredentials();
    EXPECT_FALSE(creds.password.empty());
    EXPECT_EQ(creds.clientSecret.size(), 40u);
    // Get takes a path, so the base address is cut off the front of the absolute URL.
    const json companies = Get(server.CloudCompanyUrl().substr(server.BaseUrl().size())).Json();
    ASSERT_EQ(companies["value"].size(), 1u);
    // The company key is read from the reply because the sample brings its own company.
    const std::string id = companies["value"][0]["id"];
    const json registers = Get(CloudRoot() + "companies(" + id + ")/cashRegisters?$expand="
                               + Enc("cashRegisterComments,cashRegisterPaymentMethods,cashRegisterSalespeople,"
                                     "cashRegisterSalespersonPermissions"))
                               .Json();
    ASSERT_EQ(registers["value"].size(), 2u) << registers.dump();
    EXPECT_FALSE(registers["value"][0]["code"].get<std::string>().empty());
    EXPECT_TRUE(registers["value"][0]["cashRegisterSalespeople"].is_array());
    // The filters of the full download are understood.
    const std::string root = CloudRoot() + "companies(" + id + ")/";
    EXPECT_EQ(Get(root + "items?$filter=" + Enc("locationFilter_FilterOnly eq 'MAGASIN'")).status, 200);
    EXPECT_EQ(Get(root + "contacts?$filter=" + Enc("cashRegisterCodeFilter eq 'CAISSE01'")).status, 200);
    EXPECT_EQ(Get(root + "receipts?$orderby=" + Enc("no desc") + "&$filter="
                  + Enc("cashRegisterCode eq 'CAISSE01' and postingDate gt 2025-12-27") + "&$expand=receiptLines")
                  .status,
              200);
}

} // namespace

// The server writes records with its own writer: the same text as dump(), escapes included.
TEST(JsonTextTest, WritesWhatDumpWrites)
{
    // Picks values where two writers could easily differ: control characters, 0.1, a number above
    // the signed 64-bit range, empty containers, and members given as z before a. The space after
    // \x1f matters, since the e of "end" would otherwise be read as part of the escape.
    const json cases[] = {
        json::parse(R"({"a":"quote \" back \\ slash / é 😀","b":[1,-2.5,1e300,true,false,null],"c":{}})"),
        json("controls \b\f\n\r\t \x01\x1f end"),
        json::array(),
        json(0.1),
        json(std::uint64_t(18446744073709551615ull)),
        json::parse(R"({"z":{"y":[{"x":""}]},"a":1})"),
    };
    for (const json& value : cases) EXPECT_EQ(fakebc::JsonText(value), value.dump()) << value.dump();
}

// Lookups by key and by member answer what a walk over the set answers, through every kind of
// change: appends, replacements (a member changed), removals from the middle, a set replaced.
TEST(SetIndexTest, LookupsFollowEveryChange)
{
    const std::string company = "c0c0c0c0-0000-4000-8000-000000000001";
    // The lower-case letters in the key are there on purpose, as check looks it up in upper case.
    // The text is 36 characters plus the final zero and fits the buffer.
    const auto guid = [](int n) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "a1b2c3d4-0000-4000-8000-%012d", n);
        return std::string(buffer);
    };
    fakebc::FakeBc server;
    json records = json::array();
    // Even numbers get A and odd ones B. With the two records below A has five and B three, while
    // C stays without a match until the set is replaced at the end.
    for (int i = 0; i < 6; ++i) records.push_back({{"id", guid(i)}, {"doc", i % 2 ? "B" : "A"}});
    records.push_back({{"id", 7}, {"doc", "A"}}); // a number key, found by its text
    records.push_back({{"doc", "A"}});            // no key: never found by key
    server.SetEntitySet(company, "lines", records);

    // The reference answer, found by reading the whole set. A record without an id is listed as
    // "-", so it is compared too.
    const auto walk = [&](const std::string& doc) {
        std::vector<std::string> ids;
        for (const json& r : server.EntitySet(company, "lines"))
            if (r.value("doc", json()) == doc) ids.push_back(r.contains("id") ? r["id"].dump() : "-");
        return ids;
    };
    // The same list through the index. Returning true asks for the next match, and as the lists
    // are compared in order, the index must also keep the order of the set.
    const auto matching = [&](const std::string& doc) {
        std::vector<std::string> ids;
        server.VisitMatching(company, "lines", "doc", doc, [&](const json& r) {
            ids.push_back(r.contains("id") ? r["id"].dump() : "-");
            return true;
        });
        return ids;
    };
    // These live outside check because they carry over from step to step: position remembers how
    // far the last visit got, and counted goes on from there.
    fakebc::FakeBc::SetPosition position;
    int restarts = 0;
    size_t counted = 0;
    const auto check = [&](const std::string& step) {
        for (const std::string doc : {"A", "B", "C"}) EXPECT_EQ(matching(doc), walk(doc)) << step << " " << doc;
        for (const json& r : server.EntitySet(company, "lines")) {
            if (!r.contains("id")) continue;
            // The key as text: a string is taken as it is, while the number 7 becomes "7".
            std::string key = r["id"].is_string() ? r["id"].get<std::string>() : r["id"].dump();
            std::transform(key.begin(), key.end(), key.begin(), ::toupper);
            const auto found = server.Find(company, "lines", key);
            // On failure this leaves the lambda but not the test, so found is not dereferenced and
            // the next step still runs.
            ASSERT_TRUE(found) << step << " " << key;
            EXPECT_EQ(*found, r) << step;
        }
        // After an append just the new record is visited and counted grows by one. After other
        // changes the first callback runs and the visit starts over, so counted is set to 0.
        // Either way it must end up as the size of the set.
        server.VisitAppended(
            company, "lines", position,
            [&] {
                ++restarts;
                counted = 0;
            },
            [&](const json&) { ++counted; });
        EXPECT_EQ(counted, server.EntitySet(company, "lines").size()) << step;
    };

    // position is still fresh, so this first visit counts as a restart and takes restarts from 0
    // to 1.
    check("loaded");
    server.Put(company, "lines", {{"id", guid(10)}, {"doc", "B"}});
    check("appended");
    EXPECT_EQ(restarts, 1); // an append is read on its own
    // The key exists already, so the record is replaced and moves from B to A. An index that kept
    // the old entry would still list it under B.
    server.Put(company, "lines", {{"id", guid(1)}, {"doc", "A"}});
    check("replaced");
    EXPECT_EQ(restarts, 2);
    EXPECT_TRUE(server.Remove(company, "lines", guid(2)));
    EXPECT_FALSE(server.Find(company, "lines", guid(2)));
    check("removed");
    // Removing a record was the third restart and this is the fourth. guid(3) is back with another
    // doc, and guid(4), present until now, must no longer be found.
    server.SetEntitySet(company, "lines", json::array({{{"id", guid(3)}, {"doc", "C"}}}));
    EXPECT_FALSE(server.Find(company, "lines", guid(4)));
    check("set replaced");
    EXPECT_EQ(restarts, 4);
}
