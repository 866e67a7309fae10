// The message layer: wire text of tags and requests, amounts in cents, parsing of replies.
#include "CaisseAP.h"
#include "CaisseAP_320_Serial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kestrani::CaisseAP;

namespace {

// A connection that keeps the request and answers a fixed reply.
class RecordingLink : public CaisseAP_320 {
public:
    // The reply is kept as text and parsed at each send, so one link can answer several requests.
    explicit RecordingLink(std::string reply) : reply_(std::move(reply)) {}
    void OpenConnection() override {}
    void CloseConnection() override {}
    Frame SendFrame(const Frame& frame) override
    {
        // Recorded before the reply is parsed, so the request is kept even if parsing throws.
        sent.push_back(frame.ToString());
        return Frame::Parse(reply_);
    }
    std::vector<std::string> sent;

private:
    std::string reply_;
};

} // namespace

// A tag is its name, the value's length in three digits, then the value: "CZ", "004", "0320". The
// optional third argument pads a number with zeros on the left, so 36 at width 3 becomes "036".
// Zero still takes one digit, and 999 characters is the longest value that fits.
TEST(CaisseAPTag, WireForms)
{
    EXPECT_EQ(Tag("CZ", "0320").ToString(), "CZ0040320");
    EXPECT_EQ(Tag("CB", 1234).ToString(), "CB0041234");
    EXPECT_EQ(Tag("CE", 978, 3).ToString(), "CE003978");
    EXPECT_EQ(Tag("XX", 36, 3).Value, "036");
    EXPECT_EQ(Tag("XX", 0).ToString(), "XX0010");
    EXPECT_EQ(Tag("XX", std::string(999, 'a')).ToString().substr(0, 5), "XX999");
    // A value the three-digit length cannot frame is refused rather than written unreadable.
    EXPECT_THROW(Tag("XX", std::string(1000, 'a')), InvalidFrameException);
}

// Compares the whole text, so the order of the tags counts as well as their values. The amount
// 12.34 travels as 1234 cents in CB, and the reply's CB is turned back into 12.34.
TEST(CaisseAPRequest, PaymentOfTheExampleIsTheExactText)
{
    RecordingLink link("AE00210CB0041234");
    PaymentResponse response = link.SubmitPayment(12.34, CaisseAP_320::DEFAULT_CURRENCY);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], "CZ0040320CJ012343793600396CA00201CB0041234CD0010CE003978CK003100");
    EXPECT_EQ(response.Status(), 10);
    EXPECT_DOUBLE_EQ(response.Amount(), 12.34);
}

TEST(CaisseAPRequest, TheThreeRequestsDifferOnlyInTheKind)
{
    RecordingLink link("AE00210");
    link.SubmitPayment(5, 978);
    link.SubmitRefund(5, 978);
    link.SubmitCancellation(5, 978);
    // Everything before CD is common to the three, ending with 5 as 500 cents in CB. Only the CD
    // value changes: 0 for the payment, 1 for the refund, 2 for the cancellation.
    const std::string head = "CZ0040320CJ012343793600396CA00201CB003500";
    EXPECT_EQ(link.sent[0], head + "CD0010CE003978CK003100");
    EXPECT_EQ(link.sent[1], head + "CD0011CE003978CK003100");
    EXPECT_EQ(link.sent[2], head + "CD0012CE003978CK003100");
}

// Fractions of a cent are cut, not rounded: 0.999 gives 99 and 0.005 gives 0. Yet cutting the
// binary product alone would lose a cent, because 0.29 * 100 is slightly below 29 and 1.15 * 100
// slightly below 115 in a double. The largest case is the maximum of int32_t.
TEST(CaisseAPRequest, AmountsInCents)
{
    struct Case {
        double amount;
        int32_t cents;
    };
    for (Case c : {Case{12.34, 1234}, Case{0.29, 29}, Case{10, 1000}, Case{0.005, 0}, Case{0, 0}, Case{25.50, 2550},
                   Case{12.30, 1230}, Case{0.01, 1}, Case{1.15, 115}, Case{19.99, 1999}, Case{21474836.47, 2147483647},
                   Case{0.999, 99}, Case{1e-300, 0}})
        EXPECT_EQ(AmountInCents(c.amount), c.cents) << c.amount;
}

// The amount has to be checked before anything is sent, so the link must have recorded nothing
// after the five refusals. 21474836.48 is one cent above what int32_t holds. NaN and infinity
// count as overflow, a negative amount as out of range.
TEST(CaisseAPRequest, RefusedAmountsSendNothing)
{
    RecordingLink link("AE00210");
    EXPECT_THROW(link.SubmitRefund(-5, 978), ArgumentOutOfRangeException);
    EXPECT_THROW(link.SubmitPayment(21474836.48, 978), OverflowException);
    EXPECT_THROW(link.SubmitPayment(1e30, 978), OverflowException);
    EXPECT_THROW(link.SubmitPayment(std::numeric_limits<double>::quiet_NaN(), 978), OverflowException);
    EXPECT_THROW(link.SubmitPayment(std::numeric_limits<double>::infinity(), 978), OverflowException);
    EXPECT_TRUE(link.sent.empty());
    // Zero is not refused: it goes out as the one-digit value "0", directly followed by CD.
    link.SubmitPayment(0, 978);
    EXPECT_NE(link.sent.at(0).find("CB0010CD"), std::string::npos);
}

TEST(CaisseAPFrame, ParseAndRead)
{
    // An empty reply is a frame without tags, not an error.
    EXPECT_TRUE(Frame::Parse("").empty());

    Frame frame = Frame::Parse("AE00210CB0041234CC001C");
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[1].TagName, "CB");
    EXPECT_EQ(frame[1].Length, 4);
    PaymentResponse response(frame);
    EXPECT_EQ(response.Status(), 10);
    EXPECT_DOUBLE_EQ(response.Amount(), 12.34);
    EXPECT_EQ(response.PaymentMethod(), "C");
    // Writing the parsed frame gives back the text it came from.
    EXPECT_EQ(frame.ToString(), "AE00210CB0041234CC001C");

    // Duplicate names: the first one counts; names compare exactly.
    Frame twice = Frame::Parse("AE00201AE00210");
    // Both tags stay in the frame; only the lookup by name stops at the first.
    EXPECT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice.GetTagValueAsInteger("AE"), 1);
    EXPECT_THROW(twice.GetTagValue("ae"), KeyNotFoundException);
}

TEST(CaisseAPFrame, BadReplies)
{
    try {
        Frame::Parse("AE000");
        FAIL();
    } catch (const InvalidFrameException& e) {
        EXPECT_STREQ(e.what(), "Tag length must be positive.");
    }
    // The length field reads as -1, a number but not a positive one, so it fails like the zero
    // length above and not as a format error.
    EXPECT_THROW(Frame::Parse("AE-01X"), InvalidFrameException);
    EXPECT_THROW(Frame::Parse("AE0041"), ArgumentOutOfRangeException); // ends inside the value
    EXPECT_THROW(Frame::Parse("AE0"), ArgumentOutOfRangeException);    // ends inside the length
    EXPECT_THROW(Frame::Parse("A"), ArgumentOutOfRangeException);      // ends inside the name
    EXPECT_THROW(Frame::Parse("AE0x210"), FormatException);            // length is not a number

    // A response can be built from a frame that lacks its tags; the error comes only when the
    // value is read.
    PaymentResponse noTags(Frame::Parse("CC001C"));
    EXPECT_THROW(noTags.Status(), KeyNotFoundException);
    EXPECT_THROW(noTags.Amount(), KeyNotFoundException);
    // The amount is a whole number of cents, so "1.5" is a format error just as letters are.
    PaymentResponse notNumbers(Frame::Parse("AE002ABCB0031.5"));
    EXPECT_THROW(notNumbers.Status(), FormatException);
    EXPECT_THROW(notNumbers.Amount(), FormatException);
    // Ten nines are framed correctly but exceed int32_t, so reading the amount overflows.
    EXPECT_THROW(PaymentResponse(Frame::Parse("CB0109999999999")).Amount(), OverflowException);
}

// The checksum is the XOR of the bytes in the range, combined with 0x03: 0x41 ^ 0x03 is 0x42, and
// an empty range leaves 0x03. The arguments after the data are a start index and a count.
TEST(CaisseAPSerialChecksum, Lrc)
{
    const uint8_t a[] = {0x41};
    EXPECT_EQ(CaisseAP_320_Serial::ComputeChecksum(a, 0, 1), 0x42);
    EXPECT_EQ(CaisseAP_320_Serial::ComputeChecksum(a, 0, 0), 0x03);
    const std::vector<uint8_t> reply = ToAscii("AE00210");
    uint8_t expected = 0x03;
    for (uint8_t b : reply) expected ^= b;
    EXPECT_EQ(CaisseAP_320_Serial::ComputeChecksum(reply.data(), 0, reply.size()), expected);
    const uint8_t framed[] = {0x02, 0x41, 0x42, 0x03};
    // Start 1 and count 2 cover only the two middle bytes. The 0x03 in the result comes from the
    // function, not from the last byte of the array.
    EXPECT_EQ(CaisseAP_320_Serial::ComputeChecksum(framed, 1, 2), 0x41 ^ 0x42 ^ 0x03);
    // A character outside ASCII is replaced by a question mark.
    EXPECT_EQ(ToAscii("é").at(0), '?');
}

// A device name must be a path below /dev with no empty, "." or ".." part and no space. A host is
// a bare name or address: a scheme, a path or a port makes it fail, though the colons of an IPv6
// address are accepted.
TEST(CaisseAPChecks, DeviceNamesAndHosts)
{
    for (const char* good : {"/dev/ttyUSB0", "/dev/pts/3", "/dev/serial/by-id/usb-1234"})
        EXPECT_NO_THROW(CheckSerialDeviceName(good)) << good;
    for (const char* bad : {"", "COM3", "/dev/", "/dev/../etc/passwd", "/dev/./ttyS0", "/tmp/x", "dev/ttyS0",
                            "/dev//ttyS0", "/dev/tty S0"})
        EXPECT_THROW(CheckSerialDeviceName(bad), std::invalid_argument) << bad;
    for (const char* good : {"192.168.1.20", "::1", "tpe-01.shop.example", "localhost"})
        EXPECT_NO_THROW(CheckHostName(good)) << good;
    for (const char* bad : {"", "-x", "a..b", "host/path", "a b", "http://x", "x_y", "1.2.3.4:80"})
        EXPECT_THROW(CheckHostName(bad), std::invalid_argument) << bad;
}
