// The simdjson reader of the field tables against the nlohmann one: same records, same errors.
#include "RecordJson.h"
#include "RecordSimdJson.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Outcome {
    std::optional<Product> record;
    std::string error;
};

Outcome ReadWithNlohmann(const std::string& text)
{
    Outcome out;
    try {
        Product p;
        Store::FromJson(nlohmann::json::parse(text), p);
        out.record = std::move(p);
    } catch (const Store::StoreError& e) {
        out.error = e.what();
    }
    return out;
}

Outcome ReadWithSimdjson(const std::string& text)
{
    Outcome out;
    simdjson::dom::parser parser;
    simdjson::dom::element element;
    EXPECT_EQ(parser.parse(text).get(element), simdjson::SUCCESS) << text;
    try {
        Product p;
        Store::FromJson(element, p);
        out.record = std::move(p);
    } catch (const Store::StoreError& e) {
        out.error = e.what();
    }
    return out;
}

TEST(SimdJsonTest, BothReadersGiveTheSameRecordOrTheSameError)
{
    const char* const cases[] = {
        // every field type, unknown and local-only members
        R"({"id": "a1", "No": "1000", "DESCRIPTION": "Vélo", "gtin": null, "Quantity": 3.0, "UNITPRICE": 12.5,
            "blocked": true, "modifiedAt": "2024-07-01T10:00:00.1234567Z", "validFrom": "2024-07-01",
            "lastsync": "not read", "unknown": [1, {"a": 2}], "MainTag": "local"})",
        // nulls of every type, empty texts
        R"({"id": "", "no": null, "description": "", "quantity": null, "unitPrice": null, "blocked": null,
            "modifiedAt": null, "validFrom": null})",
        // numbers and booleans read as texts, integers read as numbers, negative zero
        R"({"id": 12, "no": -3, "description": 1.5e3, "gtin": true, "quantity": -0, "unitPrice": -0.0})",
        R"({"quantity": 2147483647, "unitPrice": 18446744073709551615, "no": 18446744073709551615})",
        R"({"quantity": -2147483648, "unitPrice": 1e-7, "description": 0.1})",
        // dates with and without fractions, with an offset
        R"({"modifiedAt": "2024-07-01T10:00:00Z", "validFrom": "2024-07-01T10:00:00.5+02:00"})",
        R"({"modifiedAt": "2024-02-29T23:59:59.999-05:30"})",
        R"({"modifiedAt": ""})",
        // unicode escapes, surrogate pairs, escaped names
        R"({"description": "caf\u00e9 \ud83d\ude00 \"q\" \\ \n\t", "\u006eo": "escaped name"})",
        // a field named twice, by case or exactly: the nlohmann order decides
        R"({"No": "upper", "no": "lower"})",
        R"({"no": "lower", "No": "upper"})",
        R"({"no": "first", "no": "second"})",
        R"({"quantity": "bad", "quantity": 4})",
        // lists of linked records
        R"({"tags": [{"id": "t1", "NAME": "rouge"}, {"Id": "t2"}]})",
        R"({"tags": []})",
        // values of the wrong type
        R"({"quantity": "three"})",
        R"({"quantity": 3000000000})",
        R"({"quantity": 2.5})",
        R"({"unitPrice": "1"})",
        R"({"blocked": 1})",
        R"({"modifiedAt": "yesterday"})",
        R"({"modifiedAt": 20240701})",
        R"({"no": {"a": 1}})",
        R"({"no": [1]})",
        R"({"tags": {"id": "t1"}})",
        R"({"tags": [1]})",
        R"({"zz": 1, "quantity": "bad", "blocked": "bad"})",
        // not an object
        R"([1, 2])",
        R"("text")",
        R"(null)",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Outcome expected = ReadWithNlohmann(text);
        const Outcome got = ReadWithSimdjson(text);
        EXPECT_EQ(got.error, expected.error);
        ASSERT_EQ(got.record.has_value(), expected.record.has_value());
        if (!expected.record) continue;
        for (const auto& f : Product::Class().Fields()) {
            if (f.type == Store::FieldType::List || f.type == Store::FieldType::Link) continue;
            EXPECT_TRUE(f.access->Equal(*got.record, *expected.record)) << f.name.toStdString();
            EXPECT_EQ(f.access->IsNull(*got.record), f.access->IsNull(*expected.record)) << f.name.toStdString();
        }
        // Every field, also the linked records and the sign of a zero, as JSON text.
        EXPECT_EQ(Store::ToJson(*got.record).dump(), Store::ToJson(*expected.record).dump());
        EXPECT_EQ(std::signbit(got.record->Price), std::signbit(expected.record->Price));
    }
}

} // namespace
