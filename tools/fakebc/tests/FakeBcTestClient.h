/*
 * Gives the tests a server in their own process, loaded with a small company, and the means to
 * talk to it over loopback HTTP. FakeBcTest starts the server and fetches a token before each
 * test; its path helpers build addresses from the server's credentials. Get, Send and Batch make a
 * new client per call and pass the result through From, which flattens it into an HttpReply. A
 * lost connection therefore reaches the test as a value to check, not as an exception.
 */
#pragma once
// Plain HTTP on loopback against the stand-in server, with a small fixture company.

#include "FakeBc.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;

// SmallFixture uses this both as the company's id and as the key of its entity sets, so the two
// stay equal. It is a plain pointer: joining it to a literal needs a std::string on one side.
inline const char* const companyId = "11111111-2222-4333-8444-555555555555";

// When transportOk is false, status stays 0 and body stays empty, which tells a broken connection
// from an HTTP error.
struct HttpReply {
    bool transportOk = false;
    int status = 0;
    std::string body;
    httplib::Headers headers;
    // Parses without exceptions: an empty or non-JSON body gives a discarded value, which tests
    // check with is_discarded().
    json Json() const { return json::parse(body, nullptr, false); }
};

// Escapes byte by byte, so a UTF-8 letter becomes several escapes: "é" is C3 A9 and gives %C3%A9.
// '$' is let through as it stands.
inline std::string Enc(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char is not allowed in isalnum, and c >> 4 would give
    // a negative index into digits.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '$') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The three receipts differ on purpose-built points that tests count on: only the third has
// "note", only the first has lines, and the third's modifiedAt carries an offset that puts it on
// the previous day in UTC. "contacts" starts empty, so its size equals the number of records a
// test has created. Changing a value here changes the expected ids in the filter tests.
inline json SmallFixture()
{
    return {
        {"service",
         {{"directoryId", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"},
          {"environment", "Sandbox"},
          {"onPremTenant", "shop"},
          {"onPremPath", "/BC"},
          {"user", "ADMIN"},
          {"password", "pa:ss wörd"},
          {"clientId", "12345678-1234-4234-8234-123456789012"},
          {"clientSecret", "the-client-secret"}}},
        {"companies", {{{"id", companyId}, {"name", "TEST"}, {"displayName", "Test company"}}}},
        {"entitySets",
         {{companyId,
           {{"ziduvazodadezi",
             {{"receipts",
               {{"navigation", {"receiptLines"}},
                {"filterFields", {{"locationFilter", ""}, {"regCode", "cashRegisterCode"}}},
                {"value",
                 {{{"id", "00000000-0000-4000-8000-000000000001"},
                   {"no", "T-001"},
                   {"name", "O'Brien"},
                   {"qty", 5},
                   {"blocked", false},
                   {"postingDate", "2025-12-27"},
                   {"modifiedAt", "2025-12-27T10:00:00Z"},
                   {"cashRegisterCode", "C1"},
                   {"receiptLines", {{{"lineNo", 10000}}}}},
                  {{"id", "00000000-0000-4000-8000-000000000002"},
                   {"no", "T-002"},
                   {"name", "Dupont"},
                   {"qty", 10},
                   {"blocked", true},
                   {"postingDate", "2025-12-28"},
                   {"modifiedAt", "2025-12-28T09:30:00.5Z"},
                   {"cashRegisterCode", "C2"}},
                  {{"id", "00000000-0000-4000-8000-000000000003"},
                   {"no", "T-003"},
                   {"name", "L'été d'Anne"},
                   {"qty", 0},
                   {"blocked", false},
                   {"postingDate", "2026-01-05"},
                   {"modifiedAt", "2026-01-05T00:00:00+01:00"},
                   {"cashRegisterCode", "C1"},
                   {"note", "x"}}}}}},
              {"contacts", json::array()}}},
            {"varnelreward", {{"items", json::array()}}}}}}},
    };
}

class FakeBcTest : public ::testing::Test {
protected:
    // A subclass that overrides this without calling it must load data, start the server and set
    // token itself, as Bearer() reads that member.
    void SetUp() override
    {
        server.LoadFixture(SmallFixture());
        server.Start();
        token = server.IssueToken();
    }

    // Ends in a slash, so callers append "companies(...)" or "$batch" directly.
    std::string CloudRoot(const std::string& group = fakebc::posGroup) const
    {
        const auto c = server.GetCredentials();
        return "/v2.0/" + c.directoryId + "/" + c.environment + "/api/kestrani/" + group + "/v1.0/";
    }
    std::string CompanyPath(const std::string& set) const
    {
        return CloudRoot() + "companies(" + companyId + ")/" + set;
    }

    httplib::Headers Bearer() const { return {{"Authorization", "Bearer " + token}}; }

    static HttpReply From(const httplib::Result& r)
    {
        HttpReply reply;
        // A false result holds no response, so it must not be dereferenced; the defaults are
        // returned instead.
        if (!r) return reply;
        reply.transportOk = true;
        reply.status = r->status;
        reply.body = r->body;
        reply.headers = r->headers;
        return reply;
    }

    // Strips the server's base URL from an absolute link.
    std::string Relative(const std::string& link) const
    {
        const std::string base = server.BaseUrl();
        // ASSERT_TRUE and its kin need a void function, so a wrong prefix is recorded here and the
        // function goes on.
        EXPECT_EQ(link.rfind(base, 0), 0u) << link;
        return link.substr(base.size());
    }

    httplib::Client Client(int readTimeoutSeconds = 10) const
    {
        httplib::Client cli("127.0.0.1", server.Port());
        cli.set_read_timeout(readTimeoutSeconds, 0);
        return cli;
    }

    // Empty headers mean the fixture's token is sent. A test that wants a request without it has
    // to pass at least one other header.
    HttpReply Get(const std::string& path, httplib::Headers headers = {}) const
    {
        auto cli = Client();
        return From(cli.Get(path, headers.empty() ? Bearer() : headers));
    }

    // Headers given here replace the token header instead of adding to it. Body and type are used
    // for POST and PATCH only, and a method not named below goes out as GET.
    HttpReply Send(const std::string& method, const std::string& path, const std::string& body,
                   httplib::Headers headers = {}, const std::string& type = "application/json; charset=utf-8",
                   int readTimeoutSeconds = 10) const
    {
        auto cli = Client(readTimeoutSeconds);
        if (headers.empty()) headers = Bearer();
        if (method == "POST") return From(cli.Post(path, headers, body, type));
        if (method == "PATCH") return From(cli.Patch(path, headers, body, type));
        if (method == "DELETE") return From(cli.Delete(path, headers));
        return From(cli.Get(path, headers));
    }

    HttpReply Batch(const json& envelope, httplib::Headers headers = {}, int readTimeoutSeconds = 10) const
    {
        return Send("POST", CloudRoot() + "$batch", envelope.dump(), headers, "application/json", readTimeoutSeconds);
    }

    // The "id" members of a list reply, in order, shortened to their last digit.
    static std::string Ids(const json& list)
    {
        std::string ids;
        // Records ending in 1 and 3 give "13", so one comparison checks both which records came
        // back and their order. The list must have a "value" member, since a const json cannot add
        // it.
        for (const auto& r : list["value"]) ids += r["id"].get<std::string>().back();
        return ids;
    }

    // GoogleTest builds a new fixture object for each test, so records and faults do not carry
    // over.
    fakebc::FakeBc server;
    std::string token;
};
