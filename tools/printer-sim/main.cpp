// printer-sim: a stand-in ESC/POS receipt printer to try the till by hand.
//   printer-sim --tcp [PORT] [--off] [--paper-out] [--roll FILE.png]
//   printer-sim --serial     [--off] [--paper-out] [--roll FILE.png]
// Prints the transcript of what it receives as it comes; on Ctrl-C writes the picture of the
// paper roll to FILE.png when asked. The till addresses it as tcp://127.0.0.1:PORT or
// serial:<the pseudo-terminal it names>.
#include "PaperRoll.h"
#include "PrinterSimulator.h"

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
std::atomic<bool> stopRequested{false};
void OnSignal(int)
{
    stopRequested = true;
}
} // namespace

int main(int argc, char** argv)
{
    bool tcp = false, serial = false;
    uint16_t port = 9100;
    PrinterSim::PrinterState state;
    std::string rollPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tcp") {
            tcp = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (arg == "--serial") {
            serial = true;
        } else if (arg == "--off") {
            state.powered = false;
        } else if (arg == "--paper-out") {
            state.paperOut = true;
        } else if (arg == "--roll" && i + 1 < argc) {
            rollPath = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: printer-sim --tcp [PORT] | --serial [--off] [--paper-out] [--roll FILE.png]\n");
            return 2;
        }
    }
    if (tcp == serial) {
        std::fprintf(stderr, "printer-sim: choose --tcp or --serial\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    auto sim = tcp ? PrinterSim::PrinterSimulator::StartTcp(state, port)
                   : PrinterSim::PrinterSimulator::StartSerial(state);
    if (tcp) std::printf("printer-sim: listening on tcp://127.0.0.1:%u\n", sim->Port());
    else std::printf("printer-sim: serial:%s\n", sim->DevicePath().c_str());
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    size_t shown = 0;
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto entries = sim->Entries();
        for (; shown < entries.size(); ++shown) std::printf("%s\n", entries[shown].Describe().c_str());
        std::fflush(stdout);
    }
    sim->Stop();
    if (!rollPath.empty()) {
        if (!PrinterSim::SaveRoll(sim->Entries(), QString::fromStdString(rollPath))) {
            std::fprintf(stderr, "printer-sim: cannot write %s\n", rollPath.c_str());
            return 1;
        }
        std::printf("printer-sim: paper roll written to %s\n", rollPath.c_str());
    }
    return 0;
}
