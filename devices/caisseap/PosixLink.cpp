/*
 * Performs the blocking work of the terminal links so that another thread can interrupt it. Every
 * read, write and connect first registers as a user of the descriptor, then waits in poll() on it
 * and on an event descriptor that Close() signals. The mutex guards the descriptor number, the
 * closed flag and the user count, but is not held while waiting. SerialPort prepares a line
 * completely before attaching it to such a descriptor. The rest turns system error codes into
 * French text and checks device and host names before they are used.
 */
#include "PosixLink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace Kestrani::CaisseAP {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what, int code)
{
    throw LinkException(what + " : " + SystemErrorText(code), code);
}

} // namespace

CancellableDescriptor::CancellableDescriptor()
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) ThrowErrno("Impossible de créer un descripteur d'événement", errno);
}

// Takes no lock and does not look at users_, so no operation may still be running in another
// thread when the object is destroyed.
CancellableDescriptor::~CancellableDescriptor()
{
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void CancellableDescriptor::Attach(int fd)
{
    std::lock_guard lock(mutex_);
    // A second descriptor is refused as well as a late one. In both cases fd is closed here, so
    // the caller never has to release it.
    if (closed_ || fd_ >= 0) {
        ::close(fd);
        throw LinkClosedException();
    }
    fd_ = fd;
}

bool CancellableDescriptor::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return fd_ >= 0 && !closed_;
}

bool CancellableDescriptor::Close()
{
    std::lock_guard lock(mutex_);
    const bool wasOpen = fd_ >= 0 && !closed_;
    // The flag is set even when nothing is attached yet, so an Attach that comes later is refused.
    // The event is never read back, so it stays signalled and wakes every waiting thread, not just
    // the first.
    if (!closed_) {
        closed_ = true;
        const uint64_t one = 1;
        ssize_t written = ::write(wakeFd_, &one, sizeof one);
        (void)written; // a counter that is already signalled stays signalled
    }
    // With users still counted, the number must stay taken until the last Use ends; otherwise the
    // system could give it to another file while a thread still reads from it.
    if (users_ == 0 && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return wasOpen;
}

// Checks and counts under the lock that Close() takes: either Close() sees this user and leaves
// the descriptor open, or this sees closed_ and throws.
CancellableDescriptor::Use::Use(CancellableDescriptor& d) : owner(d)
{
    std::lock_guard lock(d.mutex_);
    if (d.closed_ || d.fd_ < 0) throw LinkClosedException();
    ++d.users_;
    fd = d.fd_;
}

CancellableDescriptor::Use::~Use()
{
    std::lock_guard lock(owner.mutex_);
    // The last user does the closing that Close() had to put off.
    if (--owner.users_ == 0 && owner.closed_ && owner.fd_ >= 0) {
        ::close(owner.fd_);
        owner.fd_ = -1;
    }
}

short CancellableDescriptor::Wait(int fd, short events, Deadline deadline)
{
    for (;;) {
        int wait = -1;
        if (deadline) {
            // Rounded up so that 0.4 ms left becomes 1 and not 0, which would be taken for a
            // passed deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline
                                                                           - std::chrono::steady_clock::now());
            // A passed deadline gives 0, one last look without sleeping. The upper bound, about 12
            // days, keeps the value within an int; a longer wait simply goes round again.
            wait = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
        }
        pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
        int n = ::poll(fds, 2, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("L'attente sur la liaison avec le TPE a échoué", errno);
        }
        if (n == 0) {
            if (wait == 0) return 0;
            continue; // poll() rounds; the next turn computes what is left
        }
        // Tested before the link itself, so a local close wins over data that is ready at the same
        // moment.
        if (fds[1].revents) throw LinkClosedException();
        if (fds[0].revents & POLLNVAL) throw LinkClosedException();
        // May hold POLLERR or POLLHUP, which poll() reports unasked; the caller's next system call
        // then tells what happened.
        if (fds[0].revents) return fds[0].revents;
    }
}

size_t CancellableDescriptor::Read(uint8_t* data, size_t size)
{
    // Without a deadline ReadWithin has no way to return nullopt, so the result can be
    // dereferenced.
    return *ReadWithin(data, size, -1);
}

std::optional<size_t> CancellableDescriptor::ReadWithin(uint8_t* data, size_t size, int timeoutMs)
{
    Deadline deadline;
    // Fixed once, so the retries below share a single time limit.
    if (timeoutMs >= 0) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Use use(*this);
    for (;;) {
        if (Wait(use.fd, POLLIN, deadline) == 0) return std::nullopt;
        ssize_t n = ::read(use.fd, data, size);
        if (n >= 0) return static_cast<size_t>(n);
        // poll() can announce data that is gone by the time of the read, or a signal can interrupt
        // it; both go back to waiting.
        if (errno == EAGAIN || errno == EINTR) continue;
        if (errno == EIO) return size_t{0}; // a serial line whose other end hung up
        ThrowErrno("La lecture sur la liaison avec le TPE a échoué", errno);
    }
}

std::optional<uint8_t> CancellableDescriptor::ReadByte()
{
    uint8_t byte = 0;
    if (Read(&byte, 1) == 0) return std::nullopt;
    return byte;
}

void CancellableDescriptor::WriteAll(const uint8_t* data, size_t size)
{
    Use use(*this);
    while (size > 0) {
        Wait(use.fd, POLLOUT);
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // would end the process.
        ssize_t n = ::send(use.fd, data, size, MSG_NOSIGNAL);
        // A serial line is not a socket, so send() refuses it and write() does the work.
        if (n < 0 && errno == ENOTSOCK) n = ::write(use.fd, data, size);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            ThrowErrno("L'écriture sur la liaison avec le TPE a échoué", errno);
        }
        // The system may take only part of the data: if 4 of 10 bytes went out, the next turn
        // sends the other 6.
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void CancellableDescriptor::Connect(const void* address, unsigned addressLength)
{
    Use use(*this);
    if (::connect(use.fd, static_cast<const sockaddr*>(address), addressLength) == 0) return;
    // A connect interrupted by a signal carries on in the background, so it is awaited like one in
    // progress.
    if (errno != EINPROGRESS && errno != EINTR) ThrowErrno("La connexion au TPE a échoué", errno);
    Wait(use.fd, POLLOUT);
    // The descriptor becomes writable on success and on failure alike; SO_ERROR tells which, with
    // 0 for connected.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(use.fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
    if (error != 0) ThrowErrno("La connexion au TPE a échoué", error);
}

// The texts follow " : " in a longer message, hence the lower case and no final full stop.
std::string SystemErrorText(int code)
{
    switch (code) {
    case ECONNREFUSED: return "connexion refusée (le TPE n'écoute pas sur ce port)";
    case ETIMEDOUT: return "délai dépassé";
    case EHOSTUNREACH:
    case EHOSTDOWN: return "hôte injoignable";
    case ENETUNREACH:
    case ENETDOWN: return "réseau injoignable";
    case ECONNRESET: return "connexion interrompue par le TPE";
    case EPIPE: return "connexion fermée par le TPE";
    case EADDRNOTAVAIL: return "adresse indisponible";
    case ENOENT: return "périphérique introuvable";
    case ENODEV:
    case ENXIO: return "périphérique absent";
    case EACCES:
    case EPERM: return "accès refusé";
    case EBUSY: return "périphérique occupé";
    case EIO: return "erreur d'entrée-sortie";
    case ENOTTY: return "ce n'est pas un port série";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case ENOMEM:
    case ENOBUFS: return "mémoire insuffisante";
    case EINVAL: return "paramètre invalide";
    default: return "erreur système " + std::to_string(code);
    }
}

std::string ResolverErrorText(int code)
{
    switch (code) {
    case EAI_NONAME: return "nom inconnu";
    case EAI_AGAIN: return "serveur de noms injoignable pour le moment";
    case EAI_FAIL: return "échec de la recherche du nom";
    case EAI_FAMILY:
    case EAI_ADDRFAMILY: return "aucune adresse utilisable";
    case EAI_NODATA: return "le nom n'a pas d'adresse";
    case EAI_MEMORY: return "mémoire insuffisante";
    // The cause is in errno here, so this must be called before anything else can change it.
    case EAI_SYSTEM: return SystemErrorText(errno);
    default: return "erreur de recherche du nom " + std::to_string(code);
    }
}

void SerialPort::Open()
{
    CheckSerialDeviceName(PortName);
    // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK avoids waiting
    // for a carrier at opening, and the draining loop below relies on it.
    int fd = ::open(PortName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowErrno("Impossible d'ouvrir le port série " + PortName, errno);
    // The lock lasts as long as the descriptor and holds off only programs that also use flock().
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        // Saved first, because close() may overwrite errno.
        int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) throw LinkException("Le port série " + PortName + " est déjà utilisé.", code);
        ThrowErrno("Impossible de réserver le port série " + PortName, code);
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) < 0) {
        int code = errno;
        ::close(fd);
        ThrowErrno(PortName + " n'est pas un port série", code);
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // A single byte is enough to satisfy a read, with no timer between bytes.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    if (::tcsetattr(fd, TCSANOW, &settings) < 0) {
        int code = errno;
        ::close(fd);
        ThrowErrno("Impossible de configurer le port série " + PortName, code);
    }
    // Input that was waiting before the request belongs to no exchange of ours.
    ::tcflush(fd, TCIFLUSH);
    uint8_t stale[256];
    // Ends as soon as nothing is waiting, since the non-blocking read then fails instead of
    // sleeping.
    while (::read(fd, stale, sizeof stale) > 0) {
    }
    // Attached last, so no operation can reach a line that is only half configured.
    descriptor_.Attach(fd);
}

void SerialPort::Close()
{
    if (!descriptor_.Close()) throw LinkClosedException("Le port série n'est pas ouvert.");
}

void CheckSerialDeviceName(const std::string& name)
{
    auto refuse = [&] {
        throw std::invalid_argument("Le nom de port série « " + name
                                    + " » n'est pas un chemin de périphérique sous /dev.");
    };
    // "/dev/" alone is 5 characters, so at least one more must follow.
    if (name.size() <= 5 || name.size() > 255 || name.compare(0, 5, "/dev/") != 0) refuse();
    for (unsigned char c : name)
        if (c < 0x21 || c > 0x7e) refuse();
    size_t start = 1;
    // The comparison includes the end of the name so that a trailing slash yields an empty last
    // part: "/dev/ttyS0/" is refused, as is "/dev/../etc".
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") refuse();
        start = end + 1;
    }
}

void CheckHostName(const std::string& host)
{
    auto refuse = [&] {
        throw std::invalid_argument("L'hôte du TPE « " + host + " » n'est ni un nom d'hôte ni une adresse.");
    };
    in_addr v4{};
    in6_addr v6{};
    // Addresses are accepted first, because the colons of an IPv6 address would fail the label
    // rules below.
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return;
    std::string name = host;
    // One final dot marks a fully qualified name and is allowed; "tpe.local.." still leaves an
    // empty label and is refused.
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty() || name.size() > 253) refuse();
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('.', start);
        if (end == std::string::npos) end = name.size();
        const std::string label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') refuse();
        for (char c : label)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) refuse();
        start = end + 1;
    }
}

} // namespace Kestrani::CaisseAP
