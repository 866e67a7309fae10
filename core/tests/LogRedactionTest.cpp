/*
 * Checks that sign-in codes are taken out of text bound for the log, while the rest stays
 * readable. The cases go from well-formed JSON to broken text, quoted codes and extreme nesting,
 * through RedactForLog on text and RemoveSignInCodes on a parsed value.
 */
#include "LogRedaction.h"
#include "Config.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogRedaction, SignInCodesAreRemovedAtEveryDepth)
{
    const QString text =
        R"({"value":[{"code":"S1","cashRegisterSalespeople":[{"code":"V","shortPassword":"1234"}]}],"ShortPassword":"9"})";
    const QString clean = LogRedaction::RedactForLog(text);
    EXPECT_FALSE(clean.contains("1234"));
    // This code sits under "ShortPassword", so the member name must match whatever its case.
    EXPECT_FALSE(clean.contains("\"9\""));
    EXPECT_TRUE(clean.contains("\"code\":\"V\""));
    EXPECT_EQ(LogRedaction::RedactForLog("plain text"), "plain text");
    // The text does not parse as JSON, yet the code must still go.
    EXPECT_FALSE(LogRedaction::RedactForLog(R"(broken {"shortPassword":"1234")").contains("1234"));
}

TEST(LogRedaction, StringValuesThatQuoteACodeArePutAside)
{
    // A server's error message quoting the refused value, as a reply body and nested in a log
    // record's text member.
    const QString reply =
        R"({"error":{"code":"BadRequest","message":"The value \"482919\" of shortPassword is invalid."}})";
    const QString clean = LogRedaction::RedactForLog(reply);
    EXPECT_FALSE(clean.contains("482919")) << clean.toStdString();
    EXPECT_TRUE(clean.contains("BadRequest"));
    // The whole message gives way to this fixed text, while its neighbour "BadRequest" is kept.
    EXPECT_TRUE(clean.contains(Config::LogTextHoldsSignInCodes));
    // The body is a string that itself contains JSON, so the member name is found inside a value
    // and not as a key of the record.
    const QString nested = R"({"responses":[{"body":"{\"shortPassword\":\"482919\"}"}],"id":"1"})";
    EXPECT_FALSE(LogRedaction::RedactForLog(nested).contains("482919"));
    EXPECT_TRUE(LogRedaction::RedactForLog(nested).contains(R"("id":"1")"));
}

TEST(LogRedaction, DeepNestingNeitherOverflowsNorLeaksCodes)
{
    constexpr std::size_t levels = 100000;
    const std::string inner = R"({"shortPassword":"1234","code":"V"})";
    const std::string text = std::string(levels, '[') + inner + std::string(levels, ']');
    auto value = nlohmann::ordered_json::parse(text);
    // Works on the parsed value whatever its depth, whereas RedactForLog below replaces text
    // nested this deeply with a notice.
    LogRedaction::RemoveSignInCodes(value);
    const nlohmann::ordered_json* innermost = &value;
    while (innermost->is_array()) innermost = &innermost->front();
    EXPECT_EQ(innermost->dump(), R"({"code":"V"})");

    const QString clean = LogRedaction::RedactForLog(QString::fromStdString(text));
    EXPECT_FALSE(clean.contains("1234"));
    EXPECT_EQ(clean, "[texte retiré : imbrication trop profonde]");
    // Within the depth limit the text is kept, less its codes.
    const std::string shallow = std::string(500, '[') + inner + std::string(500, ']');
    // 500 arrays and the object make 501 levels, which is within the limit.
    EXPECT_EQ(LogRedaction::RedactForLog(QString::fromStdString(shallow)),
              QString::fromStdString(std::string(500, '[') + R"({"code":"V"})" + std::string(500, ']')));
}
