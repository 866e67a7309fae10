#pragma once
// File descriptors of the device links (serial ports and TCP sockets), read and written with
// poll() together with an event descriptor, so that closing a link from another thread wakes
// a read, a write or a connect blocked on it at once. A plain close() does not wake a reader on
// Linux, and closing a descriptor under a reader could hand its number to another file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace Kestrani::CaisseAP {

// A failure of the operating system on a link (open, read, write, connect, name lookup).
class LinkException : public std::runtime_error {
public:
    explicit LinkException(const std::string& message, int code = 0) : std::runtime_error(message), ErrorCode(code) {}
    int ErrorCode;
};

// The link was closed, locally or from another thread, while an operation used it.
class LinkClosedException : public LinkException {
public:
    explicit LinkClosedException(const std::string& message = "La liaison avec le TPE a été fermée.")
        : LinkException(message)
    {
    }
};

// A descriptor that another thread may close at any time. Operations wait in poll() on the
// descriptor and on an event descriptor; Close() signals the event and the descriptor itself is
// closed by the last operation that still uses it. Once closed it stays closed.
class CancellableDescriptor {
public:
    CancellableDescriptor();
    ~CancellableDescriptor();
    CancellableDescriptor(const CancellableDescriptor&) = delete;
    CancellableDescriptor& operator=(const CancellableDescriptor&) = delete;

    // Takes ownership of fd. When the descriptor was closed meanwhile, fd is closed and
    // LinkClosedException is thrown.
    void Attach(int fd);
    bool IsOpen() const;
    // Any thread; never blocks. Answers whether a descriptor was open.
    bool Close();

    // One byte, or nullopt at the end of the input (peer closed, line hung up).
    std::optional<uint8_t> ReadByte();
    // Up to `size` bytes; 0 at the end of the input.
    size_t Read(uint8_t* data, size_t size);
    // Like Read, but waits at most timeoutMs milliseconds (negative: without limit);
    // nullopt when nothing came in that time.
    std::optional<size_t> ReadWithin(uint8_t* data, size_t size, int timeoutMs);
    void WriteAll(const uint8_t* data, size_t size);
    // Non-blocking connect of an attached socket, waited for with poll().
    void Connect(const void* address, unsigned addressLength);
    // Runs f(fd) while the descriptor is held open (settings, flushes).
    template <typename F>
    auto With(F&& f)
    {
        Use use(*this);
        return f(use.fd);
    }

private:
    struct Use {
        explicit Use(CancellableDescriptor& d);
        ~Use();
        CancellableDescriptor& owner;
        int fd;
    };
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // Waits for `events` on the descriptor until the deadline (none: without limit); 0 when
    // the deadline passed; LinkClosedException when closed meanwhile.
    short Wait(int fd, short events, Deadline deadline = std::nullopt);

    mutable std::mutex mutex_;
    int fd_ = -1;
    int wakeFd_ = -1;
    int users_ = 0;
    bool closed_ = false;
};

// A serial line opened at 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, raw.
class SerialPort {
public:
    explicit SerialPort(std::string portName) : PortName(std::move(portName)) {}

    // Checks the name, opens the line, sets it and discards the input already waiting.
    void Open();
    // Closes the line; LinkClosedException when it was not open. Any thread.
    void Close();
    bool IsOpen() const { return descriptor_.IsOpen(); }

    std::optional<uint8_t> ReadByte() { return descriptor_.ReadByte(); }
    void Write(const uint8_t* data, size_t size) { descriptor_.WriteAll(data, size); }

    const std::string PortName;

private:
    CancellableDescriptor descriptor_;
};

// What the system's error `code` (an errno value) means, in French, as the salesperson reads it.
std::string SystemErrorText(int code);
// What an error of the name lookup (getaddrinfo) means, in French.
std::string ResolverErrorText(int code);

// Checks that a serial device name taken from settings is a device path under /dev
// (no "." or ".." component). Throws std::invalid_argument otherwise.
void CheckSerialDeviceName(const std::string& name);
// Checks that a terminal host is an IPv4 or IPv6 address or a host name.
void CheckHostName(const std::string& host);

} // namespace Kestrani::CaisseAP
