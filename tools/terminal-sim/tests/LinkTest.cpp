// The serial and TCP links of the Caisse-AP library against the terminal simulator.
#include "CaisseAP_320_Serial.h"
#include "CaisseAP_320_TCP.h"
#include "TerminalSimulator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace Kestrani::CaisseAP;
using Fault = TerminalScript::Fault;

namespace {

// The request expected for 12.34 in currency 978, as name, length and value: CB0041234 is the
// amount in cents, CE003978 the currency, and CK003100 the last tag, which the simulator waits for
// over TCP.
const std::string kPayment1234 = "CZ0040320CJ012343793600396CA00201CB0041234CD0010CE003978CK003100";

// Turns an exception into its text, so that a test can compare the exact message. Comparing with
// "(no error)" checks that nothing was thrown.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Runs a payment on another thread, so that the test can close the link under it.
std::future<std::string> PayInBackground(CaisseAP_320& link, double amount)
{
    // launch::async forces a real thread; a deferred call would not start until get(), and
    // wait_for would report it as deferred. The link is captured by reference and must outlive the
    // future, whose destructor waits for the call to finish.
    return std::async(std::launch::async,
                      [&link, amount] { return MessageOf([&] { link.SubmitPayment(amount, 978); }); });
}

TcpLinkOptions MaxReply(size_t length)
{
    TcpLinkOptions options;
    options.MaxReplyLength = length;
    return options;
}

uint16_t FreePort()
{
    // The kernel picks a free port and the socket is closed again without ever listening, so a
    // connection to that number is refused as long as no other process takes it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(SerialLink, FullPaymentExchange)
{
    auto sim = TerminalSimulator::StartSerial();
    CaisseAP_320_Serial link(sim->DevicePath());
    link.OpenConnection();
    PaymentResponse response = link.SubmitPayment(12.34, 978);
    link.CloseConnection();

    // Status 10 and method "1" are the script's defaults, while the amount is the request's own,
    // echoed by ReplyFor.
    EXPECT_EQ(response.Status(), 10);
    EXPECT_DOUBLE_EQ(response.Amount(), 12.34);
    EXPECT_EQ(response.PaymentMethod(), "1");
    // Fatal on failure, because the next line indexes the first request.
    ASSERT_EQ(sim->Requests().size(), 1u);
    EXPECT_EQ(sim->Requests()[0], kPayment1234);
    EXPECT_TRUE(sim->LastLrcGood());
    // ENQ, STX, data, ETX, LRC; then ACK to the terminal's ENQ and ACK after its LRC; no EOT.
    const std::vector<uint8_t> data = ToAscii(kPayment1234);
    // The checksum is given the data alone, without STX or ETX, and must still equal the byte sent
    // after ETX. LastLrcGood compares the same byte with the simulator's separate calculation.
    const char lrc = static_cast<char>(CaisseAP_320_Serial::ComputeChecksum(data.data(), 0, data.size()));
    EXPECT_EQ(sim->LineBytes(), std::string("\x05\x02") + kPayment1234 + "\x03" + lrc + "\x06\x06");
    // The link was closed above, so a second close has to be refused.
    EXPECT_THROW(link.CloseConnection(), LinkClosedException);
}

TEST(SerialLink, StaleInputIsDiscardedWhenOpening)
{
    auto sim = TerminalSimulator::StartSerial();
    // The byte is a NAK, waiting before the port is opened. Left in the input, it would be read as
    // the answer to the link's ENQ and the refund would fail as in the NakOnEnq case.
    sim->WriteStale(0x15);
    CaisseAP_320_Serial link(sim->DevicePath());
    link.OpenConnection();
    EXPECT_EQ(link.SubmitRefund(5, 978).Status(), 10);
    // Five units are "500" in cents, so CB takes 8 characters, and CD starts at 9 + 17 + 7 + 8 =
    // 41, one earlier than in kPayment1234. Its value is 1 for a refund, 0 for a payment.
    EXPECT_EQ(sim->Requests().at(0).substr(41, 6), "CD0011");
}

TEST(SerialLink, Faults)
{
    struct Case {
        Fault fault;
        std::string message;
    };
    // The expected byte in a message shows which step failed: 0x06 when the hang-up comes right
    // after the link's ENQ, 0x04 when it comes where EOT is due. The overlong case uses the
    // default 600 bytes against a buffer of 512.
    const std::vector<Case> cases = {
        {Fault::NakOnEnq, "The response 0x15 does not match the expected response 0x06"},
        {Fault::NoEot, "No response given. Expected value: 0x04"},
        {Fault::CloseWithoutData, "No response given. Expected value: 0x06"},
        {Fault::OverlongReply, "La réponse du TPE ne tient pas dans la mémoire tampon de 512 octets."},
    };
    for (const Case& c : cases) {
        TerminalScript script;
        script.fault = c.fault;
        // A new simulator for each case, because the faults that hang up also end its thread.
        auto sim = TerminalSimulator::StartSerial(script);
        CaisseAP_320_Serial link(sim->DevicePath());
        link.OpenConnection();
        EXPECT_EQ(MessageOf([&] { link.SubmitPayment(1, 978); }), c.message) << static_cast<int>(c.fault);
    }
    TerminalScript script;
    script.overlongLength = 510; // the largest reply that fits: 510 data bytes, ETX and LRC
    script.fault = Fault::OverlongReply;
    auto sim = TerminalSimulator::StartSerial(script);
    CaisseAP_320_Serial link(sim->DevicePath());
    link.OpenConnection();
    // Sending and reading are called directly, since a reply made only of 'A' has no tags for
    // SubmitPayment to read.
    EXPECT_EQ(MessageOf([&] { link.SendData(ToAscii("CK003100")); }), "(no error)");
    // The result includes the two bytes after the data: 510 + ETX + LRC = 512.
    EXPECT_EQ(link.ReadData().size(), 512u);
}

TEST(SerialLink, WrongLrcFailsWithoutAcknowledging)
{
    TerminalScript script;
    script.fault = Fault::WrongLrc;
    // A fixed reply makes its correct LRC known here, so the expected message can be worked out.
    script.rawReply = "AE00210";
    auto sim = TerminalSimulator::StartSerial(script);
    CaisseAP_320_Serial link(sim->DevicePath());
    link.OpenConnection();
    const std::vector<uint8_t> reply = ToAscii("AE00210");
    const uint8_t good = CaisseAP_320_Serial::ComputeChecksum(reply.data(), 0, reply.size());
    char expected[100];
    // The received value comes first and the computed one second. The XOR repeats what the
    // simulator does for WrongLrc.
    std::snprintf(expected, sizeof expected, "The response 0x%02x does not match the expected response 0x%02x",
                  good ^ 0x5A, good);
    EXPECT_EQ(MessageOf([&] { link.SubmitPayment(1, 978); }), expected);
    // No wait is needed: the simulator logs the ACK to its ENQ before it sends the reply that
    // fails here.
    const std::string line = sim->LineBytes();
    EXPECT_EQ(line.back(), '\x06');
    EXPECT_EQ(std::count(line.begin(), line.end(), '\x06'), 1); // only the ACK of the terminal's ENQ
}

TEST(SerialLink, CancelWhileTheTerminalIsSilent)
{
    TerminalScript script;
    script.fault = Fault::Silence;
    auto sim = TerminalSimulator::StartSerial(script);
    CaisseAP_320_Serial link(sim->DevicePath());
    link.OpenConnection();
    auto outcome = PayInBackground(link, 3);
    // Once the request is recorded, the link has sent all of it, so the close below meets a link
    // that waits rather than one still sending.
    ASSERT_TRUE(sim->WaitForRequests(1, 5000));
    // A call still pending after 50 ms shows that the link really blocks on the silent terminal.
    EXPECT_EQ(outcome.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    link.CloseConnection();
    // Checked before get(), which would block for as long as the payment does.
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), "La liaison avec le TPE a été fermée.");
}

TEST(SerialLink, PortsThatCannotBeOpened)
{
    CaisseAP_320_Serial missing("/dev/no-such-port");
    EXPECT_THROW(missing.OpenConnection(), LinkException);
    // A name of the wrong form is an invalid argument, whereas a well-formed path that fails to
    // open is a link error.
    CaisseAP_320_Serial windowsName("COM3");
    EXPECT_THROW(windowsName.OpenConnection(), std::invalid_argument);
    // Unlike the missing path, this one exists and can be opened, but it is no terminal.
    CaisseAP_320_Serial notATerminal("/dev/null");
    EXPECT_THROW(notATerminal.OpenConnection(), LinkException);
    // The failed open left nothing to close.
    EXPECT_THROW(missing.CloseConnection(), LinkClosedException);
}

TEST(TcpLink, FullPaymentExchange)
{
    TerminalScript script;
    // An unusual prefix shows that the link drops the two characters whatever they are, rather
    // than looking for "00".
    script.tcpPrefix = "x?";
    auto sim = TerminalSimulator::StartTcp(script);
    CaisseAP_320_TCP link("127.0.0.1", sim->Port());
    link.OpenConnection();
    PaymentResponse response = link.SubmitPayment(12.34, 978);
    link.CloseConnection();
    EXPECT_EQ(response.Status(), 10);
    EXPECT_DOUBLE_EQ(response.Amount(), 12.34);
    EXPECT_EQ(response.GetFrame().ToString(), "AE00210CB0041234CC0011");
    EXPECT_EQ(sim->Requests().at(0), kPayment1234);
}

// Both ways terminals answer: two characters then the tags and a close, or the tags alone on
// a connection they keep open; the time-out only keeps a wrong wait from hanging the test.
TEST(TcpLink, ReplyWithOrWithoutPrefixClosedOrKeptOpen)
{
    struct Case {
        std::string prefix;
        bool keepOpen;
        std::optional<std::string> rawReply;
        std::string frame;
    };
    // The raw replies begin with CZ instead of AE, so telling a prefix from a tag must not depend
    // on the status coming first.
    const std::vector<Case> cases = {
        {"x?", false, std::nullopt, "AE00210CB0041234CC0011"},
        {"", true, std::nullopt, "AE00210CB0041234CC0011"},
        {"00", true, std::nullopt, "AE00210CB0041234CC0011"},
        {"", false, std::nullopt, "AE00210CB0041234CC0011"},
        {"", true, "CZ0040320AE00210CB0041234", "CZ0040320AE00210CB0041234"},
        {"00", false, "CZ0040320AE00210CB0041234", "CZ0040320AE00210CB0041234"},
    };
    for (const Case& c : cases) {
        TerminalScript script;
        script.tcpPrefix = c.prefix;
        script.keepOpen = c.keepOpen;
        script.rawReply = c.rawReply;
        auto sim = TerminalSimulator::StartTcp(script);
        CaisseAP_320_TCP link("127.0.0.1", sim->Port(),
                              {.QuietTime = std::chrono::milliseconds(50), .ReplyTimeout = std::chrono::seconds(10)});
        link.OpenConnection();
        // Names the case in each failure, since all six run through the same checks.
        const std::string label = "'" + c.prefix + "' " + (c.keepOpen ? "kept open " : "closed ") + c.frame;
        // An exception is reported as a failure of its own case, and the remaining cases still
        // run.
        try {
            PaymentResponse response = link.SubmitPayment(12.34, 978);
            EXPECT_EQ(response.Status(), 10) << label;
            EXPECT_DOUBLE_EQ(response.Amount(), 12.34) << label;
            EXPECT_EQ(response.GetFrame().ToString(), c.frame) << label;
        } catch (const std::exception& e) {
            ADD_FAILURE() << label << ": " << e.what();
        }
        link.CloseConnection();
    }
}

// A reply written in two packets, cut between two tags (the first already holding the status)
// or inside a tag, is read whole on a connection the terminal keeps open.
TEST(TcpLink, TagsSplitAcrossTwoWritesAreKept)
{
    // Seven characters end just after "AE00210", a whole tag; ten end at "AE00210CB0", inside the
    // length of the next one.
    for (size_t splitAt : {7u, 10u}) {
        TerminalScript script = TerminalScript::ShopTerminal();
        script.splitAt = splitAt;
        // Kept far shorter than the link's QuietTime of 500 ms.
        script.splitPauseMs = 20;
        auto sim = TerminalSimulator::StartTcp(script);
        CaisseAP_320_TCP link("127.0.0.1", sim->Port(),
                              {.QuietTime = std::chrono::milliseconds(500), .ReplyTimeout = std::chrono::seconds(10)});
        link.OpenConnection();
        EXPECT_EQ(link.SubmitPayment(12.34, 978).GetFrame().ToString(), "AE00210CB0041234CC0011") << splitAt;
        link.CloseConnection();
    }
}

// With a time-out, a terminal that keeps the connection open without a whole reply ends the
// request with a clear error, and the link stays open for the caller to close.
TEST(TcpLink, TimeOutEndsAWaitForAReplyThatDoesNotCome)
{
    struct Case {
        Fault fault;
        std::optional<std::string> rawReply;
        std::string message;
    };
    // Nothing received and something incomplete give different messages. "AE002" announces two
    // characters that never come; "CB0041234" is a whole tag, but the reply still lacks its
    // status.
    const std::vector<Case> cases = {
        {Fault::Silence, std::nullopt, "Le TPE n'a pas répondu en 150 ms."},
        {Fault::None, "AE002", "La réponse du TPE était incomplète après 150 ms."},
        {Fault::None, "CB0041234", "La réponse du TPE était incomplète après 150 ms."}, // no status
    };
    for (const Case& c : cases) {
        TerminalScript script = TerminalScript::ShopTerminal();
        script.fault = c.fault;
        script.rawReply = c.rawReply;
        auto sim = TerminalSimulator::StartTcp(script);
        // The expected messages quote these 150 ms, so the two have to change together.
        CaisseAP_320_TCP link("127.0.0.1", sim->Port(), {.ReplyTimeout = std::chrono::milliseconds(150)});
        link.OpenConnection();
        const auto start = std::chrono::steady_clock::now();
        try {
            // Called without MessageOf because the exception's type matters too: only
            // ReplyTimeoutException is caught, and another type fails the test.
            link.SubmitPayment(1, 978);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const ReplyTimeoutException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Only a lower bound: the link must not give up early, while an upper bound would depend
        // on the machine's load.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << c.message;
        // Closing an already closed link throws, so a quiet close shows that the time-out left it
        // open.
        EXPECT_NO_THROW(link.CloseConnection()) << c.message;
    }
}

TEST(TcpLink, Faults)
{
    {
        TerminalScript script;
        script.fault = Fault::CloseWithoutData;
        auto sim = TerminalSimulator::StartTcp(script);
        CaisseAP_320_TCP link("127.0.0.1", sim->Port());
        link.OpenConnection();
        EXPECT_EQ(MessageOf([&] { link.SubmitPayment(1, 978); }), "Le TPE a fermé la connexion sans répondre.");
    }
    {
        TerminalScript script;
        script.fault = Fault::OverlongReply;
        script.overlongLength = 300;
        auto sim = TerminalSimulator::StartTcp(script);
        // The 300 data bytes exceed the limit of 256, so the reply is refused for its length
        // before its content counts.
        CaisseAP_320_TCP link("127.0.0.1", sim->Port(), MaxReply(256));
        link.OpenConnection();
        EXPECT_THROW(link.SubmitPayment(1, 978), ReplyTooLongException);
        link.CloseConnection(); // the simulator serves one connection at a time
        // The limit is exact: 300 data bytes and the two prefix characters make 302.
        CaisseAP_320_TCP roomy("127.0.0.1", sim->Port(), MaxReply(302));
        roomy.OpenConnection();
        EXPECT_THROW(roomy.SubmitPayment(1, 978), FormatException); // fits, but "AAA" is no length
    }
    {
        TerminalScript script;
        // A tag that frames correctly but announces a length of zero.
        script.rawReply = "AE000";
        auto sim = TerminalSimulator::StartTcp(script);
        CaisseAP_320_TCP link("127.0.0.1", sim->Port());
        link.OpenConnection();
        EXPECT_EQ(MessageOf([&] { link.SubmitPayment(1, 978); }), "Tag length must be positive.");
    }
    CaisseAP_320_TCP refused("127.0.0.1", FreePort());
    EXPECT_THROW(refused.OpenConnection(), LinkException);
    // The port does not matter, because the payment is tried without opening the link first.
    CaisseAP_320_TCP neverOpened("127.0.0.1", 1);
    EXPECT_EQ(MessageOf([&] { neverOpened.SubmitPayment(1, 978); }),
              "Connection to the remote terminal cannot be established.");
    // A malformed host and port 0 are reported as invalid arguments, unlike the refused connection
    // above, which is a link error.
    CaisseAP_320_TCP badHost("tpe;rm -rf", 8888);
    EXPECT_THROW(badHost.OpenConnection(), std::invalid_argument);
    CaisseAP_320_TCP portZero("127.0.0.1", 0);
    EXPECT_THROW(portZero.OpenConnection(), std::invalid_argument);
}

TEST(TcpLink, CancelWhileTheTerminalIsSilent)
{
    TerminalScript script;
    script.fault = Fault::Silence;
    auto sim = TerminalSimulator::StartTcp(script);
    CaisseAP_320_TCP link("127.0.0.1", sim->Port());
    link.OpenConnection();
    auto outcome = PayInBackground(link, 3);
    // Makes sure that the close below interrupts a wait for the reply, not the connection or the
    // sending.
    ASSERT_TRUE(sim->WaitForRequests(1, 5000));
    EXPECT_EQ(outcome.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The silent simulator holds its side open, so the cancellation has to come from this close on
    // another thread.
    link.CloseConnection();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), "La liaison avec le TPE a été fermée.");
}

TEST(TcpLink, ClosedBeforeOpeningStaysClosed)
{
    auto sim = TerminalSimulator::StartTcp();
    CaisseAP_320_TCP link("localhost", sim->Port());
    // Closing an unopened link throws, yet still marks it closed: the open that follows is refused
    // for the same reason.
    EXPECT_THROW(link.CloseConnection(), LinkClosedException);
    EXPECT_THROW(link.OpenConnection(), LinkClosedException);
    // A new link to the same name and port works, so the refusal above came from the early close
    // and not from the address.
    CaisseAP_320_TCP byName("localhost", sim->Port());
    byName.OpenConnection();
    EXPECT_EQ(byName.SubmitPayment(2, 978).Status(), 10);
}
