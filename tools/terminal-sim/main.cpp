// terminal-sim: a Caisse-AP terminal to try the till or caisseap-cli by hand.
//   terminal-sim --tcp [PORT] [--shop] [--status N] [--amount CENTS | --no-amount] [--fault NAME]
//                [--delay MS] [--currency NNN] [--reason TEXT]
//   terminal-sim --serial      [--status N] [--amount CENTS | --no-amount] [--fault NAME]
// --shop answers as terminals in shops do: the tags alone, connection kept open.
// --amount answers that amount (in cents) instead of the one requested, as a terminal does that
// approves part of a payment or an amount keyed on it.
// --delay answers MS milliseconds after the request (even when the till has gone meanwhile);
// --currency adds the reply's currency "CE"; --reason adds the refusal's reason "AF".
// Faults: nak, wrong-lrc, no-eot, silence, close, overlong. Stops on Ctrl-C.
#include "TerminalSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    bool tcp = false, serial = false;
    uint16_t port = 0;
    TerminalScript script;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--tcp") {
            tcp = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (arg == "--shop") {
            script.tcpPrefix.clear();
            script.keepOpen = true;
        } else if (arg == "--serial") {
            serial = true;
        } else if (arg == "--status") {
            script.status = std::atoi(next().c_str());
        } else if (arg == "--amount") {
            const std::string cents = next();
            if (cents.empty() || cents.find_first_not_of("0123456789") != std::string::npos) {
                std::fprintf(stderr, "--amount takes a number of cents\n");
                return 2;
            }
            script.amount = cents;
        } else if (arg == "--delay") {
            script.replyDelayMs = std::atoi(next().c_str());
        } else if (arg == "--currency") {
            script.currency = next();
        } else if (arg == "--reason") {
            script.reason = next();
        } else if (arg == "--no-amount") {
            script.includeAmount = false;
        } else if (arg == "--fault") {
            const std::string f = next();
            using F = TerminalScript::Fault;
            script.fault = f == "nak" ? F::NakOnEnq
                : f == "wrong-lrc"    ? F::WrongLrc
                : f == "no-eot"       ? F::NoEot
                : f == "silence"      ? F::Silence
                : f == "close"        ? F::CloseWithoutData
                : f == "overlong"     ? F::OverlongReply
                                      : F::None;
            if (f == "overlong" && tcp) script.overlongLength = 70000;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (tcp == serial) {
        std::fprintf(
            stderr,
            "usage: terminal-sim (--tcp [PORT] [--shop] | --serial) [--status N] [--amount CENTS | --no-amount] "
            "[--fault nak|wrong-lrc|no-eot|silence|close|overlong] [--delay MS] [--currency NNN] [--reason TEXT]\n");
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto sim = tcp ? TerminalSimulator::StartTcp(script, port) : TerminalSimulator::StartSerial(script);
    if (tcp) std::printf("terminal listening on 127.0.0.1:%u\n", sim->Port());
    else std::printf("terminal on %s\n", sim->DevicePath().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    for (const auto& request : sim->Requests()) std::printf("received: %s\n", request.c_str());
    return 0;
}
