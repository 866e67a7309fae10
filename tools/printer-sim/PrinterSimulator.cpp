#include "PrinterSimulator.h"

#include "PaperRoll.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace PrinterSim {

std::unique_ptr<PrinterSimulator> PrinterSimulator::StartTcp(PrinterState state, uint16_t port)
{
    std::unique_ptr<PrinterSimulator> sim(new PrinterSimulator());
    sim->state_ = state;
    sim->stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    sim->listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(sim->listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(sim->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0
        || ::listen(sim->listenFd_, 4) < 0)
        throw std::runtime_error("printer simulator: cannot listen on the port");
    // With port 0 the kernel picks the port at bind, so the real number has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(sim->listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    sim->port_ = ntohs(address.sin_port);
    // Started last, so the thread finds every descriptor ready, and a client can connect as soon
    // as this returns. The raw pointer holds because the object stays on the heap and its
    // destructor joins the thread.
    sim->thread_ = std::thread([s = sim.get()] { s->RunTcp(); });
    return sim;
}

std::unique_ptr<PrinterSimulator> PrinterSimulator::StartSerial(PrinterState state)
{
    std::unique_ptr<PrinterSimulator> sim(new PrinterSimulator());
    sim->state_ = state;
    sim->stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    char name[256] = {};
    // Raw mode from the start: otherwise the terminal layer could echo the till's bytes back or
    // translate line ends and control bytes.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&sim->masterFd_, &sim->slaveFd_, name, &raw, nullptr) < 0)
        throw std::runtime_error("printer simulator: cannot open a pseudo-terminal");
    // The simulator keeps the line's own end open, so that the till closing and opening the
    // device never hangs the line up.
    ::fcntl(sim->masterFd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(sim->slaveFd_, F_SETFD, FD_CLOEXEC);
    sim->devicePath_ = name;
    sim->thread_ = std::thread([s = sim.get()] { s->RunSerial(); });
    return sim;
}

PrinterSimulator::~PrinterSimulator()
{
    // The thread must be gone before the descriptors it polls are closed. After a failed start
    // there is no thread, and descriptors still at -1 are passed over.
    Stop();
    for (int fd : {listenFd_, masterFd_, slaveFd_, stopFd_})
        if (fd >= 0) ::close(fd);
}

void PrinterSimulator::Stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit Stop. The eventfd
    // is never read, so it stays readable and each later poll sees the stop too. The join waits
    // for a Handle in progress, its status delay included.
    if (thread_.joinable()) {
        const uint64_t one = 1;
        ssize_t n = ::write(stopFd_, &one, sizeof one);
        (void)n;
        thread_.join();
    }
}

void PrinterSimulator::SetState(const PrinterState& state)
{
    std::lock_guard lock(mutex_);
    state_ = state;
}

std::vector<TranscriptEntry> PrinterSimulator::Entries() const
{
    std::lock_guard lock(mutex_);
    return decoder_.Entries();
}

std::string PrinterSimulator::Transcript() const
{
    std::lock_guard lock(mutex_);
    return decoder_.Transcript();
}

std::string PrinterSimulator::Received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

int PrinterSimulator::StatusQueries() const
{
    std::lock_guard lock(mutex_);
    return statusQueries_;
}

bool PrinterSimulator::WaitFor(const std::function<bool(const std::vector<TranscriptEntry>&)>& done,
                               int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // The predicate runs with the mutex held, so it must not call Entries, Transcript or other
    // locking methods of this object.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(decoder_.Entries()); });
}

bool PrinterSimulator::SaveRoll(const QString& path) const
{
    // Entries() hands over a copy, so the slow drawing runs without the lock.
    return PrinterSim::SaveRoll(Entries(), path);
}

void PrinterSimulator::Handle(int fd, const uint8_t* data, size_t size)
{
    std::string replies;
    int delayMs = 0;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < size; ++i) {
            // The last byte is kept between calls, so a query split over two reads still counts.
            // Counting comes before the power check, so queries to a switched-off printer count as
            // well.
            if (lastByte_ == 0x10 && data[i] == 0x04) ++statusQueries_;
            lastByte_ = data[i];
        }
        if (!state_.powered) return;
        received_.append(reinterpret_cast<const char*>(data), size);
        PrinterStatus status;
        status.paperOut = state_.paperOut;
        if (state_.paperLines < 0) {
            decoder_.Feed(data, size, status, replies);
        } else {
            // The paper runs out line by line: a status query sees the lines printed before it.
            for (size_t i = 0; i < size; ++i) {
                // One byte at a time, so the paper state is brought up to date before the next
                // byte is decoded. With paperLines at 2, a query after "A\nB\n" in the same read
                // already gets the paper-out answer. The sum covers all entries since the start,
                // and paperOut stays set until SetState replaces the state.
                decoder_.Feed(data + i, 1, status, replies);
                int printed = 0;
                for (const auto& entry : decoder_.Entries())
                    printed += entry.kind == TranscriptEntry::Kind::Text ? 1
                        : entry.kind == TranscriptEntry::Kind::Feed      ? entry.lines
                                                                         : 0;
                if (printed >= state_.paperLines) state_.paperOut = status.paperOut = true;
            }
        }
        delayMs = state_.statusDelayMs;
    }
    changed_.notify_all();
    if (replies.empty()) return;
    // Sleeps and sends without the lock, so callers can read the transcript meanwhile.
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    size_t done = 0;
    while (done < replies.size()) {
        ssize_t n = ::send(fd, replies.data() + done, replies.size() - done, MSG_NOSIGNAL);
        // send works only on sockets; the pseudo-terminal fails with ENOTSOCK and takes a plain
        // write. MSG_NOSIGNAL turns a vanished TCP peer into an error instead of a SIGPIPE.
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, replies.data() + done, replies.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

bool PrinterSimulator::Serve(int fd)
{
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Stop is looked at before the data, so bytes still unread at that moment are left unread.
        if (fds[1].revents) return false;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            Handle(fd, buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return true; // the peer closed
    }
}

void PrinterSimulator::RunTcp()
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
        // Served to its end before the next accept, so further clients wait in the listen queue.
        // The decoder carries its state over from one connection to the next.
        const bool goOn = Serve(fd);
        ::close(fd);
        if (!goOn) return;
    }
}

void PrinterSimulator::RunSerial()
{
    // The slave end stays open here, so the master never sees the line hang up.
    while (Serve(masterFd_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace PrinterSim
