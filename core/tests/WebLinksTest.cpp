// The links into the Business Central web client: the quoted number percent-encoded in place of
// its placeholder, and only https addresses.
#include "WebLinks.h"

#include <gtest/gtest.h>

namespace {

// The placeholder stands unquoted at the end of the filter, so the quotes around the number have
// to come from CardLink.
const QString kItemCard = QStringLiteral(
    "https://businesscentral.dynamics.com/tenant/Production?company=CRONUS&page=30&filter='No.' IS __ITEM_NO__");

TEST(WebLinks, TheNumberIsQuotedTwiceAndPercentEncoded)
{
    const auto url = Tools::CardLink(kItemCard, QStringLiteral("__ITEM_NO__"), QStringLiteral("1000"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "businesscentral.dynamics.com");
    // %20 is the space after IS and %27 a single quote, so 1000 stands between two quotes on
    // either side.
    EXPECT_TRUE(url->toString(QUrl::FullyEncoded).endsWith("IS%20%27%271000%27%27")) << url->toString().toStdString();
    // Read back, the filter names the number between its two pairs of quotes.
    EXPECT_TRUE(url->query(QUrl::FullyDecoded).endsWith("IS ''1000''")) << url->query().toStdString();
}

TEST(WebLinks, NothingInANumberChangesTheAddress)
{
    struct Case {
        const char* number;
        const char* encodedValue;
    };
    // Every character with a meaning in an address has to arrive encoded. A quote inside the
    // number is doubled as well as encoded, so O'BRIEN holds %27%27 in its middle, and É becomes
    // its two UTF-8 bytes, C3 and 89.
    const Case cases[] = {
        {"A&page=22#x", "%27%27A%26page%3D22%23x%27%27"},
        {"O'BRIEN", "%27%27O%27%27BRIEN%27%27"},
        {"../../x?y", "%27%27..%2F..%2Fx%3Fy%27%27"},
        {"É 1", "%27%27%C3%89%201%27%27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(Tools::QuotedLinkValue(QString::fromUtf8(c.number)), c.encodedValue);
        const auto url = Tools::CardLink(QStringLiteral("https://bc.example.com/card?page=30&no=__ITEM_NO__"),
                                         QStringLiteral("__ITEM_NO__"), QString::fromUtf8(c.number));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path(), "/card");
        EXPECT_FALSE(url->hasFragment());
        // The query still has its two parameters: the "&page=22" of the first number stays inside
        // the value of no and doesn't override page=30.
        EXPECT_EQ(url->query(QUrl::FullyEncoded), QStringLiteral("page=30&no=") + c.encodedValue);
    }
}

TEST(WebLinks, OnlyHttpsAddressesWithAHostAreGiven)
{
    const QString item = QStringLiteral("__ITEM_NO__");
    // Refused are blank templates, other schemes, an https address with an empty host, and a
    // template that is nothing but the placeholder, which would let the number become the address.
    for (const char* address : {"", "   ", "http://bc.example.com/?no=__ITEM_NO__", "javascript:alert(__ITEM_NO__)",
                                "file:///etc/passwd?__ITEM_NO__", "https:///path?__ITEM_NO__", "__ITEM_NO__"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(Tools::CardLink(QString::fromLatin1(address), item, QStringLiteral("1000")));
    }
    // A template without the placeholder is opened as it stands.
    const auto plain = Tools::CardLink(QStringLiteral("https://bc.example.com/items"), item, QStringLiteral("1000"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->toString(), "https://bc.example.com/items");
}

} // namespace
