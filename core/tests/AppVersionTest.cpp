/*
 * Pins down which texts count as versions, how versions rank, and how they are read from JSON
 * documents. AppVersion::Parse gives an optional result that the later tests dereference directly,
 * so they rely on the texts accepted in the first one. The parsed value also serves as the
 * expected answer for the server configuration in both encodings.
 */
#include "AppVersion.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

TEST(AppVersion, OnlyTwoToFourPlainNumbersAreAVersion)
{
    for (const char* valid : {"1.2", "1.2.3", "24.202408.29501.0", "0.0", "01.2", "2147483647.0"})
        EXPECT_TRUE(AppVersion::Parse(valid)) << valid;
    // A component has the range of a signed 32-bit integer: 2147483647 passes above, 2147483648
    // fails here. The last text uses full-width digits, which a check for any Unicode digit would
    // wrongly let through.
    for (const char* invalid : {"", "1", "1.2.3.4.5", "1..2", "1.2.", ".1.2", "-1.2", "+1.2", " 1.2", "1.2 ", "1.2a",
                                "1,2", "2147483648.0", "99999999999.1", "v1.2", "１.２"})
        EXPECT_FALSE(AppVersion::Parse(invalid)) << invalid;
}

TEST(AppVersion, ComponentsCompareInOrderAndAMissingOneRanksLowest)
{
    const auto v = [](const char* text) { return *AppVersion::Parse(text); };
    // An absent component ranks below an explicit 0, although Revision() answers 0 for an absent
    // one too.
    EXPECT_LT(v("24.202408.29501"), v("24.202408.29501.0"));
    EXPECT_LT(v("1.2.3.9"), v("1.2.4.0"));
    EXPECT_LT(v("1.10"), v("2.1"));
    EXPECT_LT(v("1.9"), v("1.10"));
    EXPECT_EQ(v("01.2.3.4"), v("1.2.3.4"));
    EXPECT_EQ(v("1.2.4.3").Revision(), 3u);
    EXPECT_EQ(v("1.2.4").Revision(), 0u);
    EXPECT_EQ(v("01.2.3.4").ToString(), "1.2.3.4");
}

TEST(AppVersion, ManifestMembersAreTextsAndOthersAreIgnored)
{
    const auto manifest = ORCAppVersion::FromJson(R"({"version":"1.2.4.0","downloadLink":"https://x/y","extra":[1]})");
    EXPECT_EQ(manifest.version, "1.2.4.0");
    EXPECT_EQ(manifest.downloadLink, "https://x/y");
    EXPECT_TRUE(manifest.minServerVersion.isEmpty());
    for (const char* bad : {R"({"version":7})", "[]", "not json", R"({"downloadLink":{}})"})
        EXPECT_THROW(ORCAppVersion::FromJson(bad), VersionDocumentError) << bad;
}

TEST(AppVersion, TheServerConfigurationIsReadInItsOwnEncoding)
{
    const QString text = QStringLiteral("{\"minServerVersion\": \"24.202408.29501\"}");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray shipped = utf16(text);
    EXPECT_EQ(MinServerVersionOf(shipped), *AppVersion::Parse("24.202408.29501"));
    EXPECT_EQ(MinServerVersionOf(text.toUtf8()), *AppVersion::Parse("24.202408.29501"));
    // A well-formed document still fails when its text is no version: "24" has a single component.
    EXPECT_THROW(MinServerVersionOf(R"({"minServerVersion":"24"})"), VersionDocumentError);
    EXPECT_THROW(MinServerVersionOf(R"({})"), VersionDocumentError);
    EXPECT_THROW(MinServerVersionOf(""), VersionDocumentError);
}
