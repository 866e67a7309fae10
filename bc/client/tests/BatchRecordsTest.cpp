#include "BatchRecords.h"
#include "BcErrors.h"
#include "BcJson.h"

#include <gtest/gtest.h>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
const QString kCompany = QStringLiteral("c0ffee00-0000-0000-0000-000000000001");
const QString kKey = QStringLiteral("0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21");

std::vector<std::string> Keys(const ordered_json& j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}
} // namespace

TEST(BatchRequestWire, GetHasExactlyMethodIdAndUrl)
{
    auto r = BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::salutationsv2, "?$top=5", kCompany);
    r.Id = "0";
    EXPECT_EQ(Keys(r.ToJson()), (std::vector<std::string>{"method", "id", "url"}));
    EXPECT_EQ(r.ToJson()["url"], "companies(" + kCompany.toStdString() + ")/salutationsv2?$top=5");
    // The url is a URL: blanks travel as %20.
    const auto filtered = BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::items,
                                                           "?$filter=no eq " + OData::Literal("A B"), kCompany);
    EXPECT_EQ(filtered.Url, "companies(" + kCompany + ")/items?$filter=no%20eq%20'A%20B'");
    EXPECT_EQ(filtered.Parameters, "?$filter=no eq 'A%20B'");
}

TEST(BatchRequestWire, WritesCarryTheirHeadersInOrder)
{
    struct Case {
        QString method;
        std::string headers;
    };
    const Case cases[] = {
        {"POST", R"({"content-type":"application/json"})"},
        {"PATCH", R"({"content-type":"application/json","if-match":"*"})"},
        {"DELETE", R"({"content-type":"application/json","if-match":"*"})"},
    };
    for (const auto& c : cases) {
        const QString params = c.method == "POST" ? QString() : "(" + kKey + ")";
        auto r = BatchRequest::CreateBatchRequest(
            c.method, OrvaneAPIs::contacts, params, kCompany,
            c.method == "DELETE" ? std::nullopt : std::optional<ordered_json>(ordered_json{{"name", "A"}}));
        r.Id = "1";
        r.DependsOn = std::vector<QString>{"0"};
        const auto j = r.ToJson();
        EXPECT_EQ(j["headers"].dump(), c.headers) << c.method.toStdString();
        const std::vector<std::string> expected = c.method == "DELETE"
            ? std::vector<std::string>{"method", "id", "url", "headers", "dependsOn"}
            : std::vector<std::string>{"method", "id", "url", "headers", "body", "dependsOn"};
        EXPECT_EQ(Keys(j), expected) << c.method.toStdString();
    }
}

TEST(BatchRequestWire, EnvelopeHoldsOnlyRequestsAndBodiesLoseNullMembers)
{
    BatchRequests batch;
    batch.lastsync = "27122026120000";
    batch.syncobjs = {OrvaneAPIs::items};
    ordered_json body = {{"no", "T1"},
                         {"contact", nullptr},
                         {"lines", {{{"a", 1}, {"b", nullptr}}}},
                         {"postingDate", BcJson::Date(QDateTime(QDate(2026, 12, 27), QTime(15, 42)))}};
    batch.Add(BatchRequest::CreateBatchRequest("POST", OrvaneAPIs::receipts, "", kCompany, body, "local-1"));
    const auto j = batch.ToJson();
    EXPECT_EQ(Keys(j), std::vector<std::string>{"requests"});
    EXPECT_EQ(j["requests"][0]["body"].dump(), R"({"no":"T1","lines":[{"a":1}],"postingDate":"2026-12-27"})");
    EXPECT_EQ(batch.Requests[0].LocalEntityId, "local-1");
}

TEST(BatchRequestWire, NextLinkReplacesTheAddress)
{
    auto r = BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::items, "?$filter=x", kCompany, std::nullopt, {},
                                              "companies(x)/items?$skiptoken=2");
    EXPECT_EQ(r.Url, "companies(x)/items?$skiptoken=2");
    EXPECT_EQ(r.Parameters, "?$filter=x");
}

TEST(BatchRequestWire, RefusesUnknownMethodsAndKeysThatAreNotGuids)
{
    EXPECT_THROW(BatchRequest::CreateBatchRequest("PUT", OrvaneAPIs::items, "", kCompany), BatchFormatError);
    for (const QString& bad : {QStringLiteral("(1)/../cashRegisters"), QStringLiteral("(abc)"),
                               QStringLiteral("('x' or 1)"), QStringLiteral("/cashRegisters")})
        EXPECT_THROW(BatchRequest::CreateBatchRequest("PATCH", OrvaneAPIs::receipts, bad, kCompany), BatchFormatError)
            << bad.toStdString();
    EXPECT_NO_THROW(BatchRequest::CreateBatchRequest("PATCH", OrvaneAPIs::receipts, "(" + kKey + ")", kCompany));
}

TEST(BatchReplies, ReadFromBytesAsFromTheirText)
{
    // Valid UTF-8 (with a byte order mark), a byte that is not UTF-8, and no JSON at all.
    const QByteArray texts[] = {
        QByteArray("\xEF\xBB\xBF") + R"({"responses":[{"id":"0","status":200,"body":{"value":[{"d":"Café"}]}}]})",
        QByteArray(R"({"responses":[{"id":"0","status":200,"body":{"value":[{"d":"Caf)") + "\xE9" + R"("}]}}]})",
    };
    for (const auto& bytes : texts) {
        const auto fromBytes = BatchResponses::ParseUtf8(bytes);
        const auto fromText = BatchResponses::Parse(QString::fromUtf8(bytes));
        ASSERT_TRUE(fromBytes.Responses);
        EXPECT_EQ((*fromBytes.Responses)[0]->Body->dump(), (*fromText.Responses)[0]->Body->dump());
    }
    EXPECT_THROW(BatchResponses::ParseUtf8("<html>"), json::parse_error);
}

TEST(BatchReplies, ReadsSubResponsesAbsentMembersAndEnvelopes)
{
    const auto replies = BatchResponses::Parse(
        R"({"responses":[{"id":"1","status":201,"headers":{"location":"x"},"body":{"no":"T1"}},null,{"id":"0","status":"204"}]})");
    ASSERT_TRUE(replies.Responses);
    ASSERT_EQ(replies.Responses->size(), 3u);
    EXPECT_EQ((*replies.Responses)[0]->Id, "1");
    EXPECT_EQ((*replies.Responses)[0]->Status, 201);
    EXPECT_EQ((*replies.Responses)[0]->Headers->Location, "x");
    EXPECT_FALSE((*replies.Responses)[1]);
    EXPECT_EQ((*replies.Responses)[2]->Status, 204);
    EXPECT_FALSE((*replies.Responses)[2]->Body);
    EXPECT_FALSE(BatchResponses::Parse(R"({"error":{"code":"x"}})").Responses);
    EXPECT_THROW(BatchResponses::Parse("<html>"), json::parse_error);

    const auto page = ReadCashRegister_Result::FromJson(json::parse(R"({"@odata.context":"c","value":[]})"));
    EXPECT_TRUE(page.odatanextLink.isEmpty());
    EXPECT_EQ(
        ReadCashRegister_Result::FromJson(json::parse(R"({"@odata.nextLink":"n","@odata.count":3})")).odatanextLink,
        "n");

    struct Item {
        std::string no;
    };
    const auto items = ReadCollection<Item>::FromJson(json::parse(R"({"value":[{"no":"A"},{"no":"B"}]})"),
                                                      [](const json& j) { return Item{j.value("no", "")}; });
    ASSERT_EQ(items.value.size(), 2u);
    EXPECT_EQ(items.value[1].no, "B");
}

TEST(BatchReplies, SubResponseIdsAreReadAsTheirText)
{
    struct Case {
        const char* id; // the member's JSON, nullptr: absent
        QString expected;
    };
    const Case cases[] = {
        {R"("7")", QStringLiteral("7")},
        {"7", QStringLiteral("7")},
        {"0", QStringLiteral("0")},
        {"12345678901", QStringLiteral("12345678901")},
        {"null", QString()},
        {"true", QString()},
        {nullptr, QString()},
    };
    for (const auto& c : cases) {
        const std::string member = c.id ? std::string(R"("id":)") + c.id + "," : std::string();
        const auto replies = BatchResponses::Parse(
            QString::fromStdString(R"({"responses":[{)" + member + R"("status":200}]})"));
        ASSERT_TRUE(replies.Responses && (*replies.Responses)[0]) << (c.id ? c.id : "absent");
        EXPECT_EQ((*replies.Responses)[0]->Id, c.expected) << (c.id ? c.id : "absent");
    }
}

// A page whose records were decoded in the exchange thread is written back (synchronisation log)
// as the page it was.
TEST(BatchReplies, ADecodedPageIsWrittenBackWithItsRecords)
{
    const json page = json::parse(R"({"@odata.context": "c", "value": [{"code": "S1", "n": 1.5, "x": null}, {"code": "\u00e9"}],
                                      "@odata.nextLink": "next"})");
    BatchResponse plain;
    plain.Id = "0";
    plain.Status = 200;
    plain.Body = page;
    BatchResponse decoded = plain;
    decoded.Body = page;
    (*decoded.Body)["value"] = json::array();
    decoded.Decoded = std::make_shared<DecodedPage>();
    decoded.DecodedValues = std::make_shared<const std::string>(page["value"].dump());
    EXPECT_EQ(decoded.Serialize(), plain.Serialize());
}

TEST(BatchReplies, ErrorBodyText)
{
    EXPECT_EQ(APIErrorResponse::Parse(R"({"error":{"code":"BadRequest","message":"Nope"}})")->ToString(),
              "Erreur code : BadRequest\nMessage : Nope");
    EXPECT_EQ(APIErrorResponse::Parse(R"({"other":1})")->ToString(), "");
    EXPECT_FALSE(APIErrorResponse::Parse("not json"));
}

TEST(ODataLiterals, QuotesAreDoubledAndValuesEncoded)
{
    EXPECT_EQ(OData::Literal("T0001"), "'T0001'");
    EXPECT_EQ(OData::Literal("O'Neil & fils"), "'O%27%27Neil%20%26%20fils'");
    EXPECT_EQ(OData::Literal("a+b#c%"), "'a%2Bb%23c%25'");
    EXPECT_TRUE(OData::IsGuid("0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21"));
    EXPECT_TRUE(OData::IsGuid("{0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21}"));
    EXPECT_FALSE(OData::IsGuid("0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21)/x"));
    EXPECT_FALSE(OData::IsGuid("{0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21"));
    // A line feed after the key would end the request line of a $batch sub-request.
    EXPECT_FALSE(OData::IsGuid("0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21\n"));
    EXPECT_FALSE(OData::IsGuid("{0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21}\n"));
}

TEST(BatchReplies, AReplyNestedTooDeepIsRefused)
{
    const auto reply = [](std::size_t levels) {
        return QByteArray::fromStdString(R"({"responses":[{"id":"1","status":200,"body":)" + std::string(levels, '[')
                                         + std::string(levels, ']') + "}]}");
    };
    EXPECT_THROW(BatchResponses::ParseUtf8(reply(100000)), HttpRequestException);
    const auto read = BatchResponses::ParseUtf8(reply(100));
    ASSERT_TRUE(read.Responses && read.Responses->size() == 1 && (*read.Responses)[0]);
    EXPECT_EQ(JsonWalk::Depth(*(*read.Responses)[0]->Body), 100u);
}

TEST(DateTimes, TextsWithoutOffsetAreUniversalTime)
{
    struct Case {
        const char* text;
        QDateTime expected;
    };
    const Case cases[] = {
        {"2026-12-27T10:15:00", QDateTime(QDate(2026, 12, 27), QTime(10, 15), Qt::UTC)},
        {"2026-12-27T10:15:00Z", QDateTime(QDate(2026, 12, 27), QTime(10, 15), Qt::UTC)},
        {"2026-12-27T10:15:00.5+02:00", QDateTime(QDate(2026, 12, 27), QTime(8, 15, 0, 500), Qt::UTC)},
        {"2026-12-27", QDateTime(QDate(2026, 12, 27), QTime(0, 0), Qt::UTC)},
    };
    for (const auto& c : cases) {
        const QDateTime read = BcJson::ReadDateTimeOffset(c.text);
        EXPECT_EQ(read.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << c.text;
    }
    EXPECT_FALSE(BcJson::ReadDateTimeOffset("27/12/2026").isValid());
}
