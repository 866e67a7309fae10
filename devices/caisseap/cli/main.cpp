// caisseap-cli: drives the Caisse-AP library by hand against a terminal or the simulator.
//   caisseap-cli --tcp HOST:PORT pay 12.34
//   caisseap-cli --serial /dev/ttyUSB0 refund 5
#include "CaisseAP.h"
#include "CaisseAP_320_Serial.h"
#include "CaisseAP_320_TCP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

using namespace Kestrani::CaisseAP;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: caisseap-cli (--tcp HOST:PORT | --serial DEVICE) (pay | refund) AMOUNT\n"
                 "  AMOUNT in euros, such as 12.34 (a comma is accepted as the separator)\n");
    return 2;
}

bool ParseAmount(std::string text, double& amount)
{
    for (char& c : text)
        if (c == ',') c = '.';
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    char* end = nullptr;
    amount = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) return Usage();
    const std::string mode = argv[1], target = argv[2], kind = argv[3];
    double amount = 0;
    if ((kind != "pay" && kind != "refund") || !ParseAmount(argv[4], amount)) return Usage();

    std::unique_ptr<CaisseAP_320> link;
    if (mode == "--tcp") {
        const size_t colon = target.rfind(':');
        if (colon == std::string::npos) return Usage();
        std::string host = target.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        const std::string portText = target.substr(colon + 1);
        char* end = nullptr;
        const long port = std::strtol(portText.c_str(), &end, 10);
        if (portText.empty() || *end != '\0' || port < 1 || port > 65535) return Usage();
        link = std::make_unique<CaisseAP_320_TCP>(host, static_cast<uint16_t>(port));
    } else if (mode == "--serial") {
        link = std::make_unique<CaisseAP_320_Serial>(target);
    } else {
        return Usage();
    }

    try {
        link->OpenConnection();
        const Frame request = CaisseAP_320::BuildRequest(amount, CaisseAP_320::DEFAULT_CURRENCY,
                                                         kind == "pay" ? "0" : "1");
        std::printf("request: %s\n", request.ToString().c_str());
        PaymentResponse response = kind == "pay" ? link->SubmitPayment(amount, CaisseAP_320::DEFAULT_CURRENCY)
                                                 : link->SubmitRefund(amount, CaisseAP_320::DEFAULT_CURRENCY);
        link->CloseConnection();
        std::printf("reply:   %s\n", response.GetFrame().ToString().c_str());
        int status = -1;
        try {
            status = response.Status();
            std::printf("status:  %d%s\n", status,
                        status == static_cast<int>(ActionStatus::Succeeded) ? " (accepted)" : " (not accepted)");
        } catch (const std::exception& e) {
            std::printf("status:  unreadable (%s)\n", e.what());
        }
        try {
            std::printf("amount:  %.2f\n", response.Amount());
        } catch (const std::exception& e) {
            std::printf("amount:  unreadable (%s)\n", e.what());
        }
        return status == static_cast<int>(ActionStatus::Succeeded) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
