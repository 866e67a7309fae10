#pragma once
// A Caisse-AP 3.20 terminal simulator for tests and for trying the till by hand. It listens on
// loopback TCP or sits on the master side of a pseudo-terminal, answers each request as its
// script says, and records what it received. It is written from the protocol alone and shares
// no code with the till's Caisse-AP library, so that a mistake in one cannot hide in the other.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct TerminalScript {
    enum class Fault {
        None,
        NakOnEnq,         // serial: answers NAK (0x15) to the till's ENQ
        WrongLrc,         // serial: the reply carries a wrong LRC
        NoEot,            // serial: hangs up instead of sending EOT
        Silence,          // reads the request and never answers
        CloseWithoutData, // hangs up (serial) or closes the connection (TCP) without a reply
        OverlongReply,    // a reply of overlongLength data bytes
    };
    Fault fault = Fault::None;
    std::optional<int> status = 10;      // "AE"; nullopt leaves the tag out
    std::optional<std::string> amount;   // "CB"; nullopt repeats the request's amount
    bool includeAmount = true;           // false leaves "CB" out
    std::string paymentMethod = "1";     // "CC"; empty leaves the tag out
    std::optional<std::string> currency; // "CE" of the reply, left out when absent
    std::string reason;                  // "AF", the reason of a refusal; empty leaves the tag out
    std::optional<std::string> rawReply; // the reply's data as it stands
    std::string tcpPrefix = "00";        // the two characters before a TCP reply
    size_t overlongLength = 600;
    // TCP: after the reply the connection stays open until the till closes it (otherwise the
    // terminal closes its side at once).
    bool keepOpen = false;
    // TCP: the reply goes out in two writes, the first ending after this many characters of
    // the reply's data, the second splitPauseMs later (0: one write).
    size_t splitAt = 0;
    int splitPauseMs = 20;
    // TCP: the reply is decided this long after the request, as when the customer takes time
    // over the card; the terminal answers then whether or not the till still listens.
    int replyDelayMs = 0;

    // The terminals found in shops: the tags without the two characters in front, and the
    // connection kept open.
    static TerminalScript ShopTerminal()
    {
        TerminalScript script;
        script.tcpPrefix.clear();
        script.keepOpen = true;
        return script;
    }
};

class TerminalSimulator {
public:
    // Listens on 127.0.0.1 on a free port.
    static std::unique_ptr<TerminalSimulator> StartTcp(TerminalScript script = {}, uint16_t port = 0);
    // Opens a pseudo-terminal; the till opens DevicePath().
    static std::unique_ptr<TerminalSimulator> StartSerial(TerminalScript script = {});
    ~TerminalSimulator();

    uint16_t Port() const { return port_; }
    const std::string& DevicePath() const { return devicePath_; }
    void SetScript(const TerminalScript& script);
    // Serial: puts a byte on the line now, before any request.
    void WriteStale(uint8_t byte);

    // The data of each request received (TCP: the whole text sent by the till).
    std::vector<std::string> Requests() const;
    // Serial: every byte the till wrote on the line, control bytes included.
    std::string LineBytes() const;
    // Serial: whether the LRC of the last request was right.
    bool LastLrcGood() const;
    // Waits until `count` requests were received, or `timeoutMs` passed.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // TCP: the number of replies the terminal has given (a delayed one counts once decided,
    // even when the till had closed the connection and it could not be delivered).
    size_t Replies() const;
    // Stops the simulator and hangs up its line or connections.
    void Stop();

    // The reply data the script gives for a request (without the TCP prefix).
    static std::string ReplyFor(const TerminalScript& script, const std::string& request);

private:
    TerminalSimulator() = default;
    void RunTcp();
    void RunSerial();
    bool ServeTcpConnection(int fd);
    // Reads one byte of fd; nullopt when stopped, at the end of input, or after an error.
    std::optional<uint8_t> ReadByte(int fd);
    bool WriteAll(int fd, const std::string& data);
    TerminalScript Script() const;
    void Record(const std::string& request, bool lrcGood);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TerminalScript script_;
    std::vector<std::string> requests_;
    size_t replies_ = 0;
    std::string lineBytes_;
    bool lastLrcGood_ = false;

    int listenFd_ = -1;
    int masterFd_ = -1;
    int slaveFd_ = -1;
    int stopFd_ = -1;
    uint16_t port_ = 0;
    std::string devicePath_;
    std::thread thread_;
};
