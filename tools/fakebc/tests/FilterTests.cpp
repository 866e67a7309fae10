// The $filter evaluator and $orderby, through real requests on loopback.

#include "FakeBcTestClient.h"

namespace {

struct FilterCase {
    const char* filter;
    const char* ids; // last digits of the matching ids in stored order; nullptr: refused with 400
};

class FilterTest : public FakeBcTest {
protected:
    HttpReply Query(const std::string& options) { return Get(CompanyPath("receipts") + "?" + options); }
};

TEST_F(FilterTest, EvaluatesTheTableOfFilters)
{
    const FilterCase cases[] = {
        {"no eq 'T-001'", "1"},
        {"no ne 'T-001'", "23"},
        {"name eq 'O''Brien'", "1"},
        {"name eq 'L''été d''Anne'", "3"},
        // A doubled quote keeps the rest inside the literal: nothing matches, not everything.
        {"no eq 'T-001'' or no ne '''", ""},
        {"qty gt 5", "2"},
        {"qty ge 5", "12"},
        {"qty lt 5.5", "13"},
        {"qty eq 10", "2"},
        {"blocked eq true", "2"},
        {"blocked ne true", "13"},
        {"note eq null", "12"},
        {"note ne null", "3"},
        {"postingDate gt 2025-12-27", "23"},
        {"postingDate eq 2026-01-05", "3"},
        {"postingDate le 2025-12-28", "12"},
        {"modifiedAt gt 2025-12-27T23:30:00Z", "23"},
        // 2026-01-05T00:00:00+01:00 is 2026-01-04T23:00:00Z.
        {"modifiedAt gt 2026-01-04T23:00:00Z", ""},
        {"modifiedAt eq 2026-01-04T23:00:00Z", "3"},
        {"modifiedAt eq 2026-01-05T00:00:00+01:00", "3"},
        {"modifiedAt gt 2025-12-28T09:30:00Z", "23"},
        {"modifiedAt gt 2025-12-28T09:30:00.5Z", "3"},
        {"modifiedAt gt 2025-12-28", "23"},
        {"id eq 00000000-0000-4000-8000-000000000002", "2"},
        // "and" binds tighter than "or"; parentheses change it.
        {"cashRegisterCode eq 'C1' and qty gt 1 or no eq 'T-002'", "12"},
        {"no eq 'T-001' or no eq 'T-002' and qty gt 100", "1"},
        {"cashRegisterCode eq 'C1' and (qty gt 1 or no eq 'T-003')", "13"},
        {"((no eq 'T-002'))", "2"},
        {"'T-003' eq no", "3"},
        // Filter-only fields always hold; aliases read another member.
        {"locationFilter eq 'MAGASIN' and qty gt 5", "2"},
        {"regCode eq 'C2'", "2"},
        // Malformed or ill-typed filters.
        {"no eq 'T-001", nullptr},
        {"no eq", nullptr},
        {"eq 'x'", nullptr},
        {"(no eq 'x'", nullptr},
        {"no eq 'x')", nullptr},
        {"no like 'x'", nullptr},
        {"no eq 'x' and", nullptr},
        {"no eq 'x' or or no eq 'y'", nullptr},
        {"no eq 'x'; DROP TABLE", nullptr},
        {"1 eq 1", nullptr},
        {"qty gt 'five'", nullptr},
        {"no eq 5", nullptr},
        {"postingDate gt 2025-13-01", nullptr},
        {"modifiedAt gt 2025-12-27T10:00:00", nullptr},
        {"name gt 2025-12-27", nullptr},
        {"blocked gt false", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const HttpReply r = Query("$filter=" + Enc(c.filter));
        ASSERT_TRUE(r.transportOk);
        if (!c.ids) {
            EXPECT_EQ(r.status, 400);
            const json body = r.Json();
            EXPECT_TRUE(body.contains("error") && body["error"].contains("code") && body["error"].contains("message"))
                << r.body;
            continue;
        }
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(Ids(r.Json()), c.ids);
    }
}

TEST_F(FilterTest, DeepNestingIsRefusedNotCrashed)
{
    const std::string filter = std::string(200, '(') + "no eq 'x'" + std::string(200, ')');
    EXPECT_EQ(Query("$filter=" + Enc(filter)).status, 400);
}

TEST_F(FilterTest, OrdersByOneOrSeveralMembers)
{
    EXPECT_EQ(Ids(Query("$orderby=" + Enc("qty desc")).Json()), "213");
    EXPECT_EQ(Ids(Query("$orderby=" + Enc("cashRegisterCode,no desc")).Json()), "312");
    EXPECT_EQ(Ids(Query("$orderby=" + Enc("no desc") + "&$filter=" + Enc("cashRegisterCode eq 'C1'")).Json()), "31");
    EXPECT_EQ(Query("$orderby=" + Enc("qty sideways")).status, 400);
    EXPECT_EQ(Query("$orderby=" + Enc("qty,")).status, 400);
}

TEST_F(FilterTest, OnlyPercentEscapesAreDecodedInTheQuery)
{
    // As an OData server reads a query: %20 is a space, '+' is a plus sign.
    server.SetEntitySet(companyId, "contacts",
                        {{{"id", "00000000-0000-4000-8000-000000000001"}, {"name", "A+B"}},
                         {{"id", "00000000-0000-4000-8000-000000000002"}, {"name", "A B"}}});
    struct Case {
        const char* query;
        int status;
        const char* ids;
    };
    const Case cases[] = {
        {"$filter=name%20eq%20%27A%20B%27", 200, "2"},
        {"$filter=name%20eq%20%27A+B%27", 200, "1"},
        {"$filter=name%20eq%20%27A%2BB%27", 200, "1"},
        {"$filter=name+eq+%27A+B%27", 400, nullptr},
    };
    auto cli = Client();
    cli.set_url_encode(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const HttpReply r = From(cli.Get(CompanyPath("contacts") + "?" + c.query, Bearer()));
        ASSERT_EQ(r.status, c.status) << r.body;
        if (c.ids) {
            EXPECT_EQ(Ids(r.Json()), c.ids);
        }
    }
}

TEST_F(FilterTest, UnknownMembersAreRefusedWithAnODataError)
{
    // Members the set's records have, its key and its filter fields are known; any other is 400.
    for (const char* options : {"$filter=nme%20eq%20%27x%27", "$orderby=nme", "$orderby=no,qtty%20desc",
                                "$filter=no%20eq%20%27T-001%27%20or%20(blockd%20eq%20true)"}) {
        SCOPED_TRACE(options);
        const HttpReply r = Query(options);
        ASSERT_EQ(r.status, 400);
        const json body = r.Json();
        ASSERT_TRUE(body.contains("error")) << r.body;
        EXPECT_EQ(body["error"]["code"], "BadRequest");
        EXPECT_NE(body["error"]["message"].get<std::string>().find("Could not find a property named"),
                  std::string::npos);
    }
    EXPECT_EQ(Query("$filter=" + Enc("note eq null and id ne null and locationFilter eq 'X'")).status, 200);
    // A set that has never held a record has no fields to check against.
    EXPECT_EQ(Get(CompanyPath("contacts") + "?$filter=" + Enc("anything eq 'x'")).status, 200);
}

TEST_F(FilterTest, TwentyThousandTermsAreEvaluated)
{
    // Sent in a $batch sub-request: the address of a single request is limited to 8 KB.
    // (10,000 "or" terms that keep T-001 and T-003) and 10,000 "and" terms that drop T-003.
    std::string anyOf = "no eq 'T-001'";
    for (int i = 0; i < 9998; ++i) anyOf += " or no eq 'X" + std::to_string(i) + "'";
    std::string filter = "(" + anyOf + " or no eq 'T-003') and no ne 'T-003'";
    for (int i = 0; i < 9999; ++i) filter += " and no ne 'Y" + std::to_string(i) + "'";
    const json envelope = {{"requests",
                            {{{"method", "GET"},
                              {"id", "0"},
                              {"url", std::string("companies(") + companyId + ")/receipts?$filter=" + Enc(filter)}}}}};
    const HttpReply r = Batch(envelope);
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 500);
    const json reply = r.Json();
    ASSERT_EQ(reply["responses"][0]["status"], 200) << reply.dump().substr(0, 500);
    EXPECT_EQ(Ids(reply["responses"][0]["body"]), "1");
}

TEST_F(FilterTest, UnknownQueryOptionsAreRefused)
{
    EXPECT_EQ(Query("$select=no").status, 400);
    EXPECT_EQ(Query("$top=x").status, 400);
}

} // namespace
