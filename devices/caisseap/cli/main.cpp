// caisseap-cli: drives the Caisse-AP library by hand against a terminal or the simulator.
//   caisseap-cli --tcp HOST:PORT [--timeout SECONDS] pay 12.34
//   caisseap-cli --serial /dev/ttyUSB0 refund 5
#include "CaisseAP.h"
#include "CaisseAP_320_Serial.h"
#include "CaisseAP_320_TCP.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Kestrani::CaisseAP;

namespace {

// Returns the exit status for wrong usage, so main can end with "return Usage()".
int Usage()
{
    std::fprintf(stderr,
                 "usage: caisseap-cli (--tcp HOST:PORT [--timeout SECONDS] | --serial DEVICE) (pay | refund) AMOUNT\n"
                 "  AMOUNT in euros, such as 12.34 (a comma is accepted as the separator)\n"
                 "  --timeout  TCP: give up when the terminal's reply has not come within that many\n"
                 "             seconds (1 to 3600; without it the request waits for the terminal)\n"
                 "exit status: 0 accepted for the amount requested, 3 accepted for another amount,\n"
                 "             1 not accepted or failed, 2 usage\n");
    return 2;
}

// Works on its own copy of the text, where "12,34" becomes "12.34". On false, amount may already
// have been overwritten and must not be used.
bool ParseAmount(std::string text, double& amount)
{
    for (char& c : text)
        if (c == ',') c = '.';
    if (text.empty()) return false;
    // Only digits and dots pass, which keeps out forms that strtod would accept, such as "-5",
    // "1e3", "inf" or leading spaces.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    char* end = nullptr;
    amount = std::strtod(text.c_str(), &end);
    // The whole text must have been consumed: "1.234,50" has become "1.234.50", where strtod stops
    // at the second dot, and a lone "." converts nothing.
    return end && *end == '\0';
}

// Cents as euros with two decimals, exactly ("-0.05", "12.34").
std::string Euros(long long cents)
{
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude does
    // not fit the signed type.
    const unsigned long long magnitude = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : cents;
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// The exit status of a reply: what the terminal approved against what was requested, both
// printed, and a warning when a terminal accepted another amount than requested.
int Report(const PaymentResponse& response, long long requested, bool refund)
{
    // Keeps this value when Status() throws, so the amounts are still printed after an unreadable
    // status.
    int status = -1;
    try {
        status = response.Status();
        std::printf("status:    %d%s\n", status,
                    status == static_cast<int>(ActionStatus::Succeeded) ? " (accepted)" : " (not accepted)");
    } catch (const std::exception& e) {
        std::printf("status:    unreadable (%s)\n", e.what());
    }
    const bool accepted = status == static_cast<int>(ActionStatus::Succeeded);
    std::printf("requested: %s\n", Euros(requested).c_str());
    long long approved = 0;
    try {
        // Read whatever the status, because the amount of a refused operation is printed too. If
        // it cannot be read the result is 1 even after an acceptance, since nothing can be
        // compared.
        approved = response.GetFrame().GetTagValueAsInteger("CB");
    } catch (const std::exception& e) {
        std::printf("%s unreadable (%s)\n", accepted ? "approved: " : "amount:   ", e.what());
        return 1;
    }
    std::printf("%s %s\n", accepted ? "approved: " : "amount:   ", Euros(approved).c_str());
    if (!accepted) return 1;
    if (approved < 0) {
        std::printf("warning:   the terminal approved a negative amount\n");
        return 1;
    }
    if (approved == requested) return 0;
    // With 1234 requested, 1000 approved reports 2.34 still to pay and 1500 approved reports 2.66
    // more than requested. Both end with status 3, so a calling script can tell them from a full
    // acceptance.
    if (approved < requested)
        std::printf("warning:   the terminal approved another amount than requested: %s still to %s\n",
                    Euros(requested - approved).c_str(), refund ? "refund" : "pay");
    else
        std::printf("warning:   the terminal approved another amount than requested: %s %s more than requested\n",
                    Euros(approved - requested).c_str(), refund ? "refunded" : "charged");
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<std::chrono::milliseconds> timeout;
    // The option is recognised only in third place among six arguments. Once it is erased, "--tcp
    // HOST:PORT --timeout 30 pay 5" has the same four arguments as a call without it.
    if (args.size() == 6 && args[2] == "--timeout") {
        const std::string text = args[3];
        char* end = nullptr;
        const long seconds = std::strtol(text.c_str(), &end, 10);
        // The test on *end refuses "30s", and a number too large for long is held at the type's
        // limit by strtol, so the range test refuses it.
        if (text.empty() || *end != '\0' || seconds < 1 || seconds > 3600) return Usage();
        timeout = std::chrono::seconds(seconds);
        args.erase(args.begin() + 2, args.begin() + 4);
    }
    if (args.size() != 4) return Usage();
    const std::string mode = args[0], target = args[1], kind = args[2];
    double amount = 0;
    if ((kind != "pay" && kind != "refund") || !ParseAmount(args[3], amount)) return Usage();
    // The serial link takes no time limit, so the option is refused there and not silently
    // ignored.
    if (timeout && mode != "--tcp") return Usage();

    std::unique_ptr<CaisseAP_320> link;
    if (mode == "--tcp") {
        // Split at the last colon, since an IPv6 address contains colons itself: "[::1]:8888"
        // gives "[::1]" and "8888", and the brackets are then removed to leave an address that the
        // link can read.
        const size_t colon = target.rfind(':');
        if (colon == std::string::npos) return Usage();
        std::string host = target.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        const std::string portText = target.substr(colon + 1);
        char* end = nullptr;
        const long port = std::strtol(portText.c_str(), &end, 10);
        // The range is checked before the cast to uint16_t, which would turn 65536 into 0.
        if (portText.empty() || *end != '\0' || port < 1 || port > 65535) return Usage();
        TcpLinkOptions options;
        // Without --timeout this stays empty, and the request waits until the terminal replies or
        // closes.
        options.ReplyTimeout = timeout;
        link = std::make_unique<CaisseAP_320_TCP>(host, static_cast<uint16_t>(port), options);
    } else if (mode == "--serial") {
        link = std::make_unique<CaisseAP_320_Serial>(target);
    } else {
        return Usage();
    }

    try {
        // Converted before connecting, so an amount that fails here never reaches the terminal.
        const long long requested = AmountInCents(amount);
        link->OpenConnection();
        // Built here for display, with the same amount, currency and kind as the call below, and
        // printed before the exchange so that it is shown even when the exchange fails.
        const Frame request = CaisseAP_320::BuildRequest(amount, CaisseAP_320::DEFAULT_CURRENCY,
                                                         kind == "pay" ? "0" : "1");
        std::printf("request:   %s\n", request.ToString().c_str());
        PaymentResponse response = kind == "pay" ? link->SubmitPayment(amount, CaisseAP_320::DEFAULT_CURRENCY)
                                                 : link->SubmitRefund(amount, CaisseAP_320::DEFAULT_CURRENCY);
        // The reply is complete at this point, so the link is closed before the result is printed.
        link->CloseConnection();
        std::printf("reply:     %s\n", response.GetFrame().ToString().c_str());
        return Report(response, requested, kind == "refund");
    } catch (const std::exception& e) {
        // A failure at any step from the conversion to the report ends with status 1, the same as
        // a refusal; the message on stderr tells the two apart.
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
