// The $filter evaluator and $orderby, through real requests on loopback.

#include "FakeBcTestClient.h"

namespace {

struct FilterCase {
    const char* filter;
    const char* ids;  // last digits of the matching ids in stored order; nullptr: refused with 400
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

TEST_F(FilterTest, FormStyleSpacesAreRead)
{
    // Form-encoded values ("+" for a space) are what the till sends for register codes.
    auto cli = Client();
    cli.set_url_encode(false);
    const HttpReply r = From(cli.Get(CompanyPath("receipts") + "?$filter=name+eq+%27O%27%27Brien%27", Bearer()));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Ids(r.Json()), "1");
}

TEST_F(FilterTest, UnknownQueryOptionsAreRefused)
{
    EXPECT_EQ(Query("$select=no").status, 400);
    EXPECT_EQ(Query("$top=x").status, 400);
}

}  // namespace
