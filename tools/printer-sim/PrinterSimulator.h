#pragma once
// A stand-in ESC/POS receipt printer for tests and for trying the till by hand. It listens on
// loopback TCP (as a network printer on port 9100 does) or sits on the master side of a
// pseudo-terminal (a printer on a serial line or a USB printer port), interprets what it
// receives (EscPosDecoder) and answers the real-time status query. Switched off, it stays
// silent and prints nothing, as a printer behind a powered serial adapter or print server does.
// It shares no code with the till's printing library.

#include "EscPosDecoder.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PrinterSim {

struct PrinterState {
    bool powered = true;
    bool paperOut = false;
    // Delay before a status answer, in milliseconds (a printer busy with a long image).
    int statusDelayMs = 0;
    // Lines of paper left on the roll (-1: plenty); once they are printed the paper is out.
    int paperLines = -1;
};

class PrinterSimulator {
public:
    // Listens on 127.0.0.1 on `port` (0: a free one); one connection at a time, like a printer.
    static std::unique_ptr<PrinterSimulator> StartTcp(PrinterState state = {}, uint16_t port = 0);
    // Opens a pseudo-terminal in raw mode; the till opens DevicePath().
    static std::unique_ptr<PrinterSimulator> StartSerial(PrinterState state = {});
    ~PrinterSimulator();

    uint16_t Port() const { return port_; }
    const std::string& DevicePath() const { return devicePath_; }
    void SetState(const PrinterState& state);

    std::vector<TranscriptEntry> Entries() const;
    std::string Transcript() const;
    // Every byte received while switched on.
    std::string Received() const;
    // Number of status queries answered or ignored so far.
    int StatusQueries() const;
    // Waits until `done` holds for the entries, or `timeoutMs` passed.
    bool WaitFor(const std::function<bool(const std::vector<TranscriptEntry>&)>& done, int timeoutMs) const;
    // Writes the picture of the paper roll (needs a QGuiApplication).
    bool SaveRoll(const QString& path) const;
    void Stop();

private:
    PrinterSimulator() = default;
    void RunTcp();
    void RunSerial();
    // Serves one descriptor until it ends or the simulator stops; false when stopped.
    bool Serve(int fd);
    void Handle(int fd, const uint8_t* data, size_t size);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    PrinterState state_;
    EscPosDecoder decoder_;
    std::string received_;
    int statusQueries_ = 0;
    uint8_t lastByte_ = 0;

    int listenFd_ = -1;
    int masterFd_ = -1;
    int slaveFd_ = -1;
    int stopFd_ = -1;
    uint16_t port_ = 0;
    std::string devicePath_;
    std::thread thread_;
};

} // namespace PrinterSim
