/*
 * Turns a printer URI into a checked device description, opens that device over TCP or as a device
 * file, and exchanges bytes with it in coroutines. PosPrinterDevice::FromId parses and refuses,
 * ClaimPrinterAsync picks the channel, and the ClaimedPosPrinter it returns owns that channel
 * until Close. EnableAsync must succeed before ExecuteAsync sends anything. Both rest on
 * OnlineStatus, so the printer's own answer decides the result, not just a completed write. Waits
 * suspend instead of blocking the thread, so Close can run during one, and state is tested again
 * afterwards.
 */
#include "PosPrinter.h"

#include "EscPos.h"

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

// How bytes reach the printer and its answers come back.
class PrinterChannel {
public:
    // Channels are owned and deleted through this base type, so the destructor has to be virtual.
    virtual ~PrinterChannel() = default;
    // Writes all of `data` within `timeoutMs`; false when the link failed or timed out.
    virtual QCoro::Task<bool> Write(QByteArray data, int timeoutMs) = 0;
    // One byte within `timeoutMs`; nullopt when none came or the link failed.
    virtual QCoro::Task<std::optional<uint8_t>> ReadByte(int timeoutMs) = 0;
    // Drops what the printer sent earlier (answers nobody waits for).
    virtual void DiscardInput() = 0;
    // Must bear a second call: DeviceChannel closes again in its destructor.
    virtual void Close() = 0;
};

namespace {

using Milliseconds = std::chrono::milliseconds;

// Throws in every case, so callers need no return after it. The quoted address is cut to 200
// characters to keep the message short.
[[noreturn]] void Refuse(const QString& id, const char* why)
{
    throw PosPrinterUriError("The printer address '" + id.left(200).toStdString() + "' " + why + ".");
}

// Accepts dot-separated labels of 1 to 63 letters, digits and inner hyphens. One trailing dot is
// dropped before the length is measured: "printer-1.local." passes as "printer-1" and "local",
// while "a..b" fails on its empty middle label.
bool IsHostName(const QString& host)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    QString name = host;
    if (name.endsWith(u'.')) name.chop(1);
    if (name.isEmpty() || name.size() > 253) return false;
    for (const QString& part : name.split(u'.'))
        if (!label.match(part).hasMatch()) return false;
    return true;
}

bool IsDevicePath(const QString& path)
{
    if (!path.startsWith(QStringLiteral("/dev/")) || path.size() > 255) return false;
    // Only visible ASCII passes. The percent sign is refused because the path arrives still
    // encoded, and an escape would hide the real character from the part check below.
    for (const QChar c : path)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E || c == u'%') return false;
    // The leading slash is skipped, since it would give an empty first part. "/dev//lp0" still
    // yields an empty part and is refused.
    const QStringList parts = path.mid(1).split(u'/');
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..") return false;
    return true;
}

// The device nodes a receipt printer can be: USB and parallel printer devices, serial ports
// (USB adapters, on-board, Bluetooth) and pseudo-terminals (virtual serial ports).
bool IsPrinterNode(const QString& path)
{
    // The whole path has to match: /dev/usb/lp0 passes, /dev/usb/lp0/x does not.
    static const QRegularExpression node(QStringLiteral(
        "\\A/dev/(usb/lp[0-9]+|lp[0-9]+|tty(S|USB|ACM|AMA)[0-9]+|rfcomm[0-9]+|pts/[0-9]+)\\z"));
    return node.match(path).hasMatch();
}

// A printer or serial device, or a stable link to one (/dev/serial/by-id, by-path): any other
// device path (a descriptor under /dev/fd, a disk, memory) is refused before anything is opened.
bool IsPrinterDevicePath(const QString& path)
{
    if (!IsDevicePath(path)) return false;
    if (IsPrinterNode(path)) return true;
    static const QRegularExpression link(QStringLiteral("\\A/dev/serial/(by-id|by-path)/[^/]+\\z"));
    if (!link.match(path).hasMatch()) return false;
    // A link that does not exist yet opens nothing; one that does must lead to a printer node.
    const QFileInfo info(path);
    // The canonical path follows the link to its end, so a by-id name leading to /dev/ttyUSB0 is
    // judged as /dev/ttyUSB0. A link whose target is gone counts as not existing and passes here;
    // PosPrinter::FromId then returns nullptr for it.
    return !info.exists() || IsPrinterNode(info.canonicalFilePath());
}

// ---- TCP: a network printer ----

class TcpChannel : public PrinterChannel {
public:
    // Gives a null channel on refusal or timeout; the half-open socket goes away with the local
    // channel.
    static QCoro::Task<std::unique_ptr<PrinterChannel>> Connect(QString host, quint16 port, int timeoutMs)
    {
        auto channel = std::make_unique<TcpChannel>();
        QTcpSocket& socket = channel->socket_;
        // Waits for the connection or its failure (a refused connection ends at once).
        const auto deadline = std::chrono::steady_clock::now() + Milliseconds(timeoutMs);
        socket.connectToHost(host, port);
        // The state passes through host lookup and connecting, and each change wakes the wait. All
        // rounds share one deadline: with 3000 ms in total and 1000 spent on the lookup, the next
        // wait gets 2000.
        while (socket.state() != QAbstractSocket::ConnectedState
               && socket.state() != QAbstractSocket::UnconnectedState) {
            // Rounded up, so that a remaining fraction such as 0.3 ms still waits 1 ms instead of
            // counting as expired.
            const auto left = std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const auto changed = co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
            if (!changed) break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState) co_return std::unique_ptr<PrinterChannel>();
        // Sends small packets at once; the status query is short and would otherwise risk being
        // held back to be merged with later data.
        channel->socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        co_return std::unique_ptr<PrinterChannel>(std::move(channel));
    }

    QCoro::Task<bool> Write(QByteArray data, int timeoutMs) override
    {
        if (socket_.state() != QAbstractSocket::ConnectedState) co_return false;
        if (socket_.write(data) != data.size()) co_return false;
        // write only fills Qt's buffer, so the loop waits until the buffer has been passed to the
        // system. That does not show that the printer has read the bytes, which is why
        // ExecuteAsync asks for a status afterwards.
        while (socket_.bytesToWrite() > 0) {
            const Milliseconds timeout(timeoutMs);
            const std::optional<qint64> written = co_await qCoro(socket_).waitForBytesWritten(timeout);
            if (!written) co_return false;
        }
        co_return socket_.state() == QAbstractSocket::ConnectedState;
    }

    QCoro::Task<std::optional<uint8_t>> ReadByte(int timeoutMs) override
    {
        // A byte already received is returned without waiting, even if the printer has since
        // closed the connection.
        if (socket_.bytesAvailable() == 0) {
            if (socket_.state() != QAbstractSocket::ConnectedState) co_return std::nullopt;
            const Milliseconds timeout(timeoutMs);
            const bool ready = co_await qCoro(socket_).waitForReadyRead(timeout);
            if (!ready || socket_.bytesAvailable() == 0) co_return std::nullopt;
        }
        char byte = 0;
        if (!socket_.getChar(&byte)) co_return std::nullopt;
        co_return static_cast<uint8_t>(byte);
    }

    void DiscardInput() override { socket_.readAll(); }
    // abort closes immediately and drops unsent bytes, where a normal close would linger to send
    // them.
    void Close() override { socket_.abort(); }

private:
    QTcpSocket socket_;
};

// ---- device files: the USB printer device, a serial line ----

// QSocketNotifier::activated is a private signal, which cannot be awaited as it stands: this
// relays it.
class DescriptorReady : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void Ready();
};

class DeviceChannel : public PrinterChannel {
public:
    // The device opened and locked for this process; nullptr when that is refused.
    static std::unique_ptr<PrinterChannel> Open(const QString& path, bool serial)
    {
        const QByteArray name = path.toLocal8Bit();
        // O_NONBLOCK makes reads and writes report EAGAIN, on which the waits below depend, and
        // keeps the open from waiting for a carrier. O_NOCTTY stops a serial line from becoming
        // the controlling terminal. O_CLOEXEC keeps the descriptor, and the lock tied to it, out
        // of programs this process starts.
        const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        // LOCK_NB makes a lock held elsewhere fail at once rather than block the thread.
        if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
            ::close(fd);
            return nullptr;
        }
        // Only a serial line has terminal settings; a USB printer device would fail tcgetattr.
        if (serial) {
            termios settings{};
            if (::tcgetattr(fd, &settings) < 0) {
                ::close(fd);
                return nullptr;
            }
            ::cfmakeraw(&settings);
            // CSIZE is a mask over the character size bits and has to be cleared before CS8 is
            // set. No parity, one stop bit and no hardware flow control remain.
            settings.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
            // CLOCAL ignores the modem control lines, so a cable without them works; CREAD turns
            // on the receiver, without which no status answer arrives.
            settings.c_cflag |= CS8 | CLOCAL | CREAD;
            // With software flow control on, received bytes 0x11 and 0x13 would be taken as start
            // and stop signals instead of data.
            settings.c_iflag &= ~(IXON | IXOFF | IXANY);
            ::cfsetispeed(&settings, B9600);
            ::cfsetospeed(&settings, B9600);
            if (::tcsetattr(fd, TCSANOW, &settings) < 0) {
                ::close(fd);
                return nullptr;
            }
            ::tcflush(fd, TCIFLUSH);
        }
        // The constructor is private, which make_unique could not reach.
        return std::unique_ptr<PrinterChannel>(new DeviceChannel(fd));
    }

    ~DeviceChannel() override { Close(); }

    QCoro::Task<bool> Write(QByteArray data, int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + Milliseconds(timeoutMs);
        qsizetype done = 0;
        while (done < data.size()) {
            if (fd_ < 0) co_return false;
            // The device may take only part of the data. If it accepts 4096 of 10000 bytes, the
            // next round starts at offset 4096 with 5904 left.
            const ssize_t n = ::write(fd_, data.constData() + done, static_cast<size_t>(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // EAGAIN means the device's buffer is full and leads to the wait below; other errors
            // end the write.
            if (n < 0 && errno != EAGAIN) co_return false;
            // The deadline was fixed at the start, so it limits the whole write and not each wait.
            const int left = LeftMs(deadline);
            if (left <= 0) co_return false;
            const bool ready = co_await WaitFor(QSocketNotifier::Write, left);
            if (!ready) co_return false;
        }
        co_return true;
    }

    QCoro::Task<std::optional<uint8_t>> ReadByte(int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + Milliseconds(timeoutMs);
        for (;;) {
            if (fd_ < 0) co_return std::nullopt;
            uint8_t byte = 0;
            const ssize_t n = ::read(fd_, &byte, 1);
            if (n == 1) co_return byte;
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 is the end of the stream, not a reason to wait. Only EAGAIN, nothing
            // there yet, goes on to the wait.
            if (n == 0 || errno != EAGAIN) co_return std::nullopt;
            const int left = LeftMs(deadline);
            if (left <= 0) co_return std::nullopt;
            const bool ready = co_await WaitFor(QSocketNotifier::Read, left);
            if (!ready) co_return std::nullopt;
        }
    }

    void DiscardInput() override
    {
        uint8_t buffer[256];
        // The descriptor does not block, so the loop ends with EAGAIN once the input is empty.
        while (fd_ >= 0 && ::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }

    void Close() override
    {
        if (fd_ < 0) return;
        ::close(fd_); // also drops the lock
        // Makes a second Close do nothing and lets a suspended Write or ReadByte stop at its next
        // round.
        fd_ = -1;
    }

private:
    explicit DeviceChannel(int fd) : fd_(fd) {}

    static int LeftMs(std::chrono::steady_clock::time_point deadline)
    {
        return static_cast<int>(std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    }

    QCoro::Task<bool> WaitFor(QSocketNotifier::Type type, int timeoutMs)
    {
        // The notifier exists only for this wait. A lasting one for writing would keep firing as
        // long as the device had room.
        QSocketNotifier notifier(fd_, type);
        DescriptorReady ready;
        QObject::connect(&notifier, &QSocketNotifier::activated, &ready, &DescriptorReady::Ready);
        const Milliseconds timeout(timeoutMs);
        // An empty result means that the time ran out first.
        const auto fired = co_await qCoro(&ready, &DescriptorReady::Ready, timeout);
        co_return fired.has_value();
    }

    int fd_ = -1;
};

} // namespace

PosPrinterDevice PosPrinterDevice::FromId(const QString& id)
{
    // Strict mode rejects a malformed URI, where the tolerant mode would try to repair it.
    const QUrl url(id, QUrl::StrictMode);
    if (!url.isValid() || id.size() > 1024) Refuse(id, "is not a device address");
    PosPrinterDevice device;
    device.Id = id;
    const QString scheme = url.scheme();
    if (scheme == u"tcp") {
        device.kind = Kind::Tcp;
        device.host = url.host(QUrl::FullyDecoded);
        const QHostAddress address(device.host);
        // An empty host fails both tests, so "tcp:" alone is refused here.
        if (address.isNull() && !IsHostName(device.host)) Refuse(id, "has no valid host name or address");
        if (!url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == u"/") || url.hasFragment())
            Refuse(id, "has parts a printer address cannot have");
        const int port = url.port(9100);
        if (port < 1 || port > 65535) Refuse(id, "has no valid port");
        device.port = static_cast<quint16>(port);
    } else if (scheme == u"usb" || scheme == u"serial") {
        device.kind = scheme == u"usb" ? Kind::Usb : Kind::Serial;
        // Kept encoded so that IsDevicePath sees escapes and refuses them.
        device.path = url.path(QUrl::FullyEncoded);
        if (!url.authority().isEmpty() || url.hasFragment() || !IsPrinterDevicePath(device.path))
            Refuse(id, "does not name a printer or serial device under /dev");
    } else {
        Refuse(id, "is not tcp://, usb: or serial:");
    }
    // "?feed=6&cut=0" gives six lines and no cut. The number flag matters because toInt yields 0
    // on failure, so "feed=abc" would otherwise pass as 0. When a key is repeated, the last value
    // wins.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        bool number = false;
        const int n = value.toInt(&number);
        if (key == u"feed" && number && n >= 0 && n <= 20) device.LinesToPaperCut = n;
        else if (key == u"cut" && number && (n == 0 || n == 1)) device.CanCutPaper = n == 1;
        else Refuse(id, "has a setting that is not feed=0..20 or cut=0|1");
    }
    return device;
}

PosPrinter::PosPrinter(PosPrinterDevice device, PosPrinterTimeouts timeouts)
    : device_(std::move(device)), timeouts_(timeouts)
{
}

std::shared_ptr<PosPrinter> PosPrinter::FromId(const QString& id, PosPrinterTimeouts timeouts)
{
    PosPrinterDevice device = PosPrinterDevice::FromId(id);
    // Only device files are looked for now; an absent network printer shows itself at the claim.
    if (device.kind != PosPrinterDevice::Kind::Tcp && !QFileInfo::exists(device.path)) return nullptr;
    return std::make_shared<PosPrinter>(std::move(device), timeouts);
}

QCoro::Task<std::shared_ptr<ClaimedPosPrinter>> PosPrinter::ClaimPrinterAsync() const
{
    // Copied before the first suspension, so the rest of the coroutine no longer needs this
    // printer object.
    const PosPrinterDevice device = device_;
    const PosPrinterTimeouts timeouts = timeouts_;
    std::unique_ptr<PrinterChannel> channel;
    if (device.kind == PosPrinterDevice::Kind::Tcp) {
        const QString host = device.host;
        const quint16 port = device.port;
        const int timeout = timeouts.connectMs;
        channel = co_await TcpChannel::Connect(host, port, timeout);
    } else {
        channel = DeviceChannel::Open(device.path, device.kind == PosPrinterDevice::Kind::Serial);
    }
    if (!channel) co_return std::shared_ptr<ClaimedPosPrinter>();
    co_return std::make_shared<ClaimedPosPrinter>(device, std::move(channel), timeouts);
}

ClaimedPosPrinter::ClaimedPosPrinter(PosPrinterDevice device, std::unique_ptr<PrinterChannel> channel,
                                     PosPrinterTimeouts timeouts)
    : device_(std::move(device)), channel_(std::move(channel)), timeouts_(timeouts)
{
}

ClaimedPosPrinter::~ClaimedPosPrinter()
{
    Close();
}

QCoro::Task<bool> ClaimedPosPrinter::OnlineStatus(int answerTimeoutMs)
{
    auto self = shared_from_this(); // alive while the exchange runs
    if (closed_) co_return false;
    // An old answer left in the input would be read as the reply to the new query.
    channel_->DiscardInput();
    const QByteArray query = EscPos::StatusQuery(1);
    const int writeTimeout = timeouts_.statusMs;
    const bool written = co_await channel_->Write(query, writeTimeout);
    // Close may have run while the write was suspended.
    if (!written || closed_) co_return false;
    const int readTimeout = answerTimeoutMs;
    const std::optional<uint8_t> status = co_await channel_->ReadByte(readTimeout);
    // A byte that does not have the form of a status answer counts as not online, the same as no
    // answer.
    co_return status&& EscPos::IsStatusByte(*status) && !EscPos::IsOffline(*status);
}

QCoro::Task<bool> ClaimedPosPrinter::EnableAsync()
{
    auto self = shared_from_this();
    const int timeout = timeouts_.statusMs;
    const bool online = co_await OnlineStatus(timeout);
    // A failed query also withdraws an earlier enable.
    enabled_ = online;
    co_return online;
}

QCoro::Task<bool> ClaimedPosPrinter::ExecuteAsync(QByteArray job)
{
    auto self = shared_from_this();
    if (!IsEnabled()) co_return false;
    const int timeout = timeouts_.jobMs;
    const bool written = co_await channel_->Write(job, timeout);
    if (!written) co_return false;
    // The printer answers once it has read the job before the query.
    const bool online = co_await OnlineStatus(timeout);
    co_return online;
}

void ClaimedPosPrinter::Close()
{
    // The destructor closes again after an explicit Close, so a repeated call has to do nothing.
    if (closed_) return;
    closed_ = true;
    enabled_ = false;
    channel_->Close();
}

#include "PosPrinter.moc"
