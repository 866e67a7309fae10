/*
 * Plays the terminal's side of a payment dialogue on one background thread, over a loopback TCP
 * socket or a pseudo-terminal. A factory opens the descriptors and starts RunTcp or RunSerial; the
 * loop reads a request, records it and answers with the tags ReplyFor builds, altered by the
 * script's fault. Each exchange works on its own copy of the script, taken under the mutex that
 * also guards the recorded requests, line bytes and counters. The blocking polls also watch an
 * eventfd, which Stop signals before joining, so a waiting thread wakes and ends.
 */
#include "TerminalSimulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr uint8_t STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, NAK = 0x15;

// Builds one tag as name, three-digit length and value: "CB" with "1234" gives "CB0041234". Values
// must stay within 999 bytes, since FindTag and RequestComplete read exactly three length digits.
std::string TagText(const std::string& name, const std::string& value)
{
    char length[8];
    std::snprintf(length, sizeof length, "%03zu", value.size());
    return name + length + value;
}

// The value of the first tag `name` of a request, if the text frames as tags up to it.
std::optional<std::string> FindTag(const std::string& text, const std::string& name)
{
    size_t pos = 0;
    // Five characters are the shortest header: two of name and three of length. In
    // "CZ0040320CB0041234" the search for "CB" skips 5 + 4 characters, lands on position 9 and
    // returns "1234".
    while (pos + 5 <= text.size()) {
        const std::string lengthText = text.substr(pos + 2, 3);
        for (char c : lengthText)
            if (c < '0' || c > '9') return std::nullopt;
        // Cannot throw, because the loop above let only digits through.
        const size_t length = std::stoul(lengthText);
        // Checked before the name, so that a tag whose value is cut short is not returned in part.
        if (pos + 5 + length > text.size()) return std::nullopt;
        if (text.compare(pos, 2, name) == 0) return text.substr(pos + 5, length);
        pos += 5 + length;
    }
    return std::nullopt;
}

// Whether a TCP request is whole: complete tags, the last one being "CK".
bool RequestComplete(const std::string& text)
{
    size_t pos = 0;
    std::string last;
    while (pos + 5 <= text.size()) {
        const std::string lengthText = text.substr(pos + 2, 3);
        for (char c : lengthText)
            if (c < '0' || c > '9') return false;
        const size_t length = std::stoul(lengthText);
        if (pos + 5 + length > text.size()) return false;
        last = text.substr(pos, 2);
        pos += 5 + length;
    }
    // Both conditions matter while text is still arriving. "CB0041234" ends on a tag border but
    // its last tag is not "CK"; "CB0041234CK0" leaves the loop at position 9 of 12 characters.
    // Only "CB0041234CK003100", with all 17 consumed, is complete.
    return pos == text.size() && last == "CK";
}

// The checksum covers the data and the closing ETX but not the STX. Starting from ETX gives the
// same result as XORing it last: the single byte 0x41 gives 0x03 ^ 0x41 = 0x42.
uint8_t Lrc(const std::string& data)
{
    uint8_t lrc = ETX;
    for (unsigned char c : data) lrc ^= c;
    return lrc;
}

} // namespace

// The tags go out in the fixed order AE, CB, CC, CE, AF. A default script answering a request with
// CB 1234 gives "AE00210CB0041234CC0011".
std::string TerminalSimulator::ReplyFor(const TerminalScript& script, const std::string& request)
{
    // A raw reply overrides every tag setting, which lets a test send text that does not frame as
    // tags.
    if (script.rawReply) return *script.rawReply;
    std::string reply;
    if (script.status) reply += TagText("AE", std::to_string(*script.status));
    // The script's own amount wins over the requested one; a request without a readable "CB" is
    // answered with "0".
    if (script.includeAmount)
        reply += TagText("CB", script.amount ? *script.amount : FindTag(request, "CB").value_or("0"));
    if (!script.paymentMethod.empty()) reply += TagText("CC", script.paymentMethod);
    if (script.currency) reply += TagText("CE", *script.currency);
    if (!script.reason.empty()) reply += TagText("AF", script.reason);
    return reply;
}

std::unique_ptr<TerminalSimulator> TerminalSimulator::StartTcp(TerminalScript script, uint16_t port)
{
    // The private constructor is out of reach of make_unique. Owning the object from here on means
    // that a throw below runs the destructor, which closes whatever was opened.
    std::unique_ptr<TerminalSimulator> sim(new TerminalSimulator());
    sim->script_ = std::move(script);
    sim->stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    sim->listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a fixed port be bound again while connections of an earlier run linger in TIME_WAIT.
    int yes = 1;
    ::setsockopt(sim->listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(sim->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0
        || ::listen(sim->listenFd_, 4) < 0)
        throw std::runtime_error("terminal simulator: cannot listen on the port");
    socklen_t length = sizeof address;
    ::getsockname(sim->listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    // With port 0 the kernel picks the number, so the real one has to be read back after bind.
    sim->port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the descriptors set up above. The raw pointer stays
    // valid when the unique_ptr moves to the caller, and the destructor joins the thread before
    // the object goes.
    sim->thread_ = std::thread([s = sim.get()] { s->RunTcp(); });
    return sim;
}

std::unique_ptr<TerminalSimulator> TerminalSimulator::StartSerial(TerminalScript script)
{
    std::unique_ptr<TerminalSimulator> sim(new TerminalSimulator());
    sim->script_ = std::move(script);
    sim->stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    char name[256] = {};
    // Raw mode keeps the line discipline from echoing bytes or treating control characters such as
    // ETX and EOT as keys.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&sim->masterFd_, &sim->slaveFd_, name, &raw, nullptr) < 0)
        throw std::runtime_error("terminal simulator: cannot open a pseudo-terminal");
    // The simulator keeps the line's own end open, so that the till closing and opening the
    // port never hangs the line up.
    ::fcntl(sim->masterFd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(sim->slaveFd_, F_SETFD, FD_CLOEXEC);
    sim->devicePath_ = name;
    sim->thread_ = std::thread([s = sim.get()] { s->RunSerial(); });
    return sim;
}

TerminalSimulator::~TerminalSimulator()
{
    // The thread must be joined before the descriptors are closed, because it may still be polling
    // them.
    Stop();
    for (int fd : {listenFd_, masterFd_, slaveFd_, stopFd_})
        if (fd >= 0) ::close(fd);
}

void TerminalSimulator::Stop()
{
    // Makes a second call harmless: after the join the thread is no longer joinable, so the
    // destructor can follow an explicit Stop.
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Nothing reads the eventfd, so it stays readable and later polls see the stop as well.
        ssize_t n = ::write(stopFd_, &one, sizeof one);
        (void)n;
        thread_.join();
    }
}

void TerminalSimulator::SetScript(const TerminalScript& script)
{
    // An exchange already under way keeps the copy it took, so the new script counts from the next
    // one.
    std::lock_guard lock(mutex_);
    script_ = script;
}

TerminalScript TerminalSimulator::Script() const
{
    std::lock_guard lock(mutex_);
    return script_;
}

void TerminalSimulator::WriteStale(uint8_t byte)
{
    // Bytes written to the master become input on the device path, where they wait for whoever
    // reads it.
    ssize_t n = ::write(masterFd_, &byte, 1);
    (void)n;
    // Let the line discipline take the byte before the till opens the port.
    ::tcdrain(masterFd_);
}

std::vector<std::string> TerminalSimulator::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string TerminalSimulator::LineBytes() const
{
    std::lock_guard lock(mutex_);
    return lineBytes_;
}

bool TerminalSimulator::LastLrcGood() const
{
    std::lock_guard lock(mutex_);
    return lastLrcGood_;
}

bool TerminalSimulator::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // Counts all requests since the start, so one that arrived before the call satisfies the wait
    // at once. False means that too few had come when the time ran out.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

size_t TerminalSimulator::Replies() const
{
    std::lock_guard lock(mutex_);
    return replies_;
}

void TerminalSimulator::Record(const std::string& request, bool lrcGood)
{
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        lastLrcGood_ = lrcGood;
    }
    // Notified after the lock is released, so that a woken waiter does not block on it straight
    // away.
    changed_.notify_all();
}

std::optional<uint8_t> TerminalSimulator::ReadByte(int fd)
{
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // A stop takes precedence over input that is also waiting.
        if (fds[1].revents) return std::nullopt;
        uint8_t byte = 0;
        // Any event on fd leads here, a hang-up included; the read then tells data from the end of
        // input or an error.
        ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) {
            // Only the serial line is logged. In TCP mode masterFd_ stays -1, so this never
            // matches a socket.
            if (fd == masterFd_) {
                std::lock_guard lock(mutex_);
                lineBytes_.push_back(static_cast<char>(byte));
            }
            return byte;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return std::nullopt;
    }
}

bool TerminalSimulator::WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection fail instead of raising SIGPIPE, which
        // would end the process. On the pseudo-terminal send fails with ENOTSOCK and write takes
        // over.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// One pass of the loop is one exchange: the till's ENQ, its framed request, then with roles turned
// the simulator's ENQ, framed reply and EOT. An unexpected byte goes back to waiting for an ENQ; a
// nullopt from ReadByte or a hang-up ends the thread.
void TerminalSimulator::RunSerial()
{
    const int m = masterFd_;
    auto hangUp = [&] {
        // Closing the master hangs the line up: the till's reads reach the end of input.
        std::lock_guard lock(mutex_);
        ::close(masterFd_);
        // Keeps the destructor from closing the same number again, when it could already belong to
        // another descriptor.
        masterFd_ = -1;
    };
    for (;;) {
        auto byte = ReadByte(m);
        if (!byte) return;
        if (*byte != ENQ) continue;
        // Copied once per exchange, so a SetScript in the middle cannot mix two behaviours.
        const TerminalScript script = Script();
        if (script.fault == TerminalScript::Fault::CloseWithoutData) return hangUp();
        if (script.fault == TerminalScript::Fault::NakOnEnq) {
            WriteAll(m, std::string(1, static_cast<char>(NAK)));
            continue;
        }
        WriteAll(m, std::string(1, static_cast<char>(ACK)));
        if (!(byte = ReadByte(m))) return;
        if (*byte != STX) continue;
        std::string data;
        while ((byte = ReadByte(m)) && *byte != ETX) data.push_back(static_cast<char>(*byte));
        if (!byte) return;
        auto lrc = ReadByte(m);
        if (!lrc) return;
        // The request is recorded before its ACK goes out, and whatever its LRC; a mismatch shows
        // only through LastLrcGood.
        Record(data, *lrc == Lrc(data));
        WriteAll(m, std::string(1, static_cast<char>(ACK)));
        if (script.fault == TerminalScript::Fault::Silence) continue;

        const bool overlong = script.fault == TerminalScript::Fault::OverlongReply;
        const std::string reply = overlong ? std::string(script.overlongLength, 'A') : ReplyFor(script, data);
        WriteAll(m, std::string(1, static_cast<char>(ENQ)));
        if (!(byte = ReadByte(m))) return;
        if (*byte != ACK) continue;
        uint8_t replyLrc = Lrc(reply);
        // XOR with a non-zero value changes any LRC, so the fault shows whatever the reply holds.
        if (script.fault == TerminalScript::Fault::WrongLrc) replyLrc ^= 0x5A;
        WriteAll(m,
                 std::string(1, static_cast<char>(STX)) + reply + static_cast<char>(ETX) + static_cast<char>(replyLrc));
        if (!(byte = ReadByte(m))) return;
        // A till that rejects the reply sends no ACK; the exchange then ends without EOT and
        // without a second try.
        if (*byte != ACK) continue;
        if (script.fault == TerminalScript::Fault::NoEot) return hangUp();
        WriteAll(m, std::string(1, static_cast<char>(EOT)));
    }
}

// Serves one connection at a time; further clients wait in the listen queue until the current one
// is finished.
void TerminalSimulator::RunTcp()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const bool goOn = ServeTcpConnection(fd);
        ::close(fd);
        if (!goOn) return;
    }
}

// False tells RunTcp to end, after a stop or a failed poll; true lets it accept the next
// connection.
bool TerminalSimulator::ServeTcpConnection(int fd)
{
    std::string request;
    char buffer[512];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
        // TCP keeps no message borders, so pieces are gathered until the tags are whole up to
        // "CK". The size limit ends the wait for text that never frames.
        if (RequestComplete(request) || request.size() > 65536) break;
    }
    // TCP carries no LRC, hence the constant true. A till that closes early still gets its
    // partial, or even empty, text recorded.
    Record(request, true);
    const TerminalScript script = Script();
    switch (script.fault) {
    case TerminalScript::Fault::CloseWithoutData: return true;
    case TerminalScript::Fault::Silence:
        // Keeps the connection open until the till gives up or the simulator stops.
        while (ReadByte(fd)) {
        }
        {
            pollfd stop = {stopFd_, POLLIN, 0};
            // ReadByte ends the same way for a closed connection and for a stop. This poll without
            // waiting tells them apart: 0 means no stop, so the next connection can be served.
            return ::poll(&stop, 1, 0) == 0;
        }
    default: {
        if (script.replyDelayMs > 0) {
            pollfd stop = {stopFd_, POLLIN, 0};
            // Sleeps on the stop descriptor: a time-out returns 0 and the reply goes ahead,
            // anything else abandons it.
            if (::poll(&stop, 1, script.replyDelayMs) != 0) return false;
        }
        {
            std::lock_guard lock(mutex_);
            ++replies_;
        }
        const std::string reply = script.fault == TerminalScript::Fault::OverlongReply
            ? std::string(script.overlongLength, 'A')
            : ReplyFor(script, request);
        if (script.splitAt > 0 && script.splitAt < reply.size()) {
            // Separate packets, as a terminal that writes its reply in pieces sends them.
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            // splitAt counts the reply's data without the prefix: with prefix "00" and splitAt 7,
            // the first write is "00AE00210".
            WriteAll(fd, script.tcpPrefix + reply.substr(0, script.splitAt));
            pollfd stop = {stopFd_, POLLIN, 0};
            if (::poll(&stop, 1, script.splitPauseMs) != 0) return false;
            WriteAll(fd, reply.substr(script.splitAt));
        } else {
            WriteAll(fd, script.tcpPrefix + reply);
        }
        break;
    }
    }
    // Closes only the sending direction: the till sees the end of the reply while this side can
    // still read.
    if (!script.keepOpen) ::shutdown(fd, SHUT_WR);
    // Waits for the till to close its side, so that nothing unread turns into a reset.
    while (ReadByte(fd)) {
    }
    // A stop during the wait above also ends here; RunTcp's next poll then sees it.
    return true;
}
