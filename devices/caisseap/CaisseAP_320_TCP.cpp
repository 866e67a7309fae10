/*
 * Carries one Caisse-AP request and its reply over a TCP socket. OpenConnection turns the host
 * into an address and hands a non-blocking socket to Socket, which SendFrame then uses to write
 * the frame text and gather the reply piece by piece. After each piece the helpers decide whether
 * the text already forms whole tags, which sets how long the next read may wait. OpenConnection
 * must come before SendFrame, and since Socket stays closed once closed, a new connection needs a
 * new object.
 */
#include "CaisseAP_320_TCP.h"
#include "CaisseAP_320_Serial.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Kestrani::CaisseAP {

namespace {

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || IsDigitChar(c);
}

// Where the tags of a reply begin: at its first character when it opens with a tag (a name and
// a three-digit length), otherwise after the two characters that some terminals send first.
// The first tag's name is made of letters, so after such two characters the text never shows
// three digits at its third character. nullopt while fewer than five characters have come.
std::optional<size_t> TagsStart(const std::string& text)
{
    // The test below reads text[4], so five characters are needed before either layout can be told
    // apart.
    if (text.size() < 5) return std::nullopt;
    const bool tag = IsNameChar(text[0]) && IsNameChar(text[1]) && IsDigitChar(text[2]) && IsDigitChar(text[3])
        && IsDigitChar(text[4]);
    return tag ? 0 : 2;
}

// Whether the text, from `from` on, frames as whole tags of positive length up to its end and
// holds the status tag "AE".
bool IsWholeReply(const std::string& text, size_t from)
{
    // Example: "AE00210CB0041234" goes from position 0 to 7 (5 + 2), then to 16 (5 + 4), which is
    // the end, and the "AE" seen on the way makes the answer true. One character fewer and the
    // second length overruns the text, so the answer is false.
    bool status = false;
    size_t position = from;
    while (position < text.size()) {
        if (position + 5 > text.size()) return false;
        size_t length = 0;
        for (size_t i = position + 2; i < position + 5; ++i) {
            if (!IsDigitChar(text[i])) return false;
            length = length * 10 + static_cast<size_t>(text[i] - '0');
        }
        if (length == 0 || position + 5 + length > text.size()) return false;
        if (text.compare(position, 2, "AE") == 0) status = true;
        position += 5 + length;
    }
    return status;
}

// 30000 ms gives "30 s", while 1500 ms gives "1500 ms" because it is not a whole number of
// seconds.
std::string DurationText(std::chrono::milliseconds duration)
{
    const long long ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

} // namespace

void CaisseAP_320_TCP::OpenConnection()
{
    CheckHostName(Host);
    if (Port == 0) throw std::invalid_argument("Le port du TPE doit être un nombre de 1 à 65535.");

    sockaddr_storage address{};
    socklen_t length = 0;
    // Both pointers view the same zeroed storage; the family written into it decides which view
    // applies.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, Host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(Port);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, Host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(Port);
        length = sizeof *v6;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type the resolver would list each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int error = ::getaddrinfo(Host.c_str(), nullptr, &hints, &found);
        if (error != 0 || !found)
            throw LinkException("L'hôte du TPE " + Host + " est introuvable : " + ResolverErrorText(error), error);
        // The first address found is the one used. The lookup was given no service, so the port is
        // still zero and is filled in below.
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        length = found->ai_addrlen;
        ::freeaddrinfo(found);
        if (address.ss_family == AF_INET6) v6->sin6_port = htons(Port);
        else v4->sin_port = htons(Port);
    }

    int fd = ::socket(address.ss_family == AF_INET6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      IPPROTO_TCP);
    if (fd < 0) throw LinkException("Impossible de créer une connexion réseau : " + SystemErrorText(errno), errno);
    // From here on Socket owns fd, also when Connect fails. Connect works on the attached
    // descriptor, so this order matters.
    Socket.Attach(fd);
    Socket.Connect(&address, length);
}

void CaisseAP_320_TCP::CloseConnection()
{
    if (!Socket.Close()) throw LinkClosedException("La connexion au TPE n'est pas ouverte.");
}

Frame CaisseAP_320_TCP::SendFrame(const Frame& frame)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t> bytes = ToAscii(frame.ToString());
    if (!Socket.IsOpen()) throw LinkException("Connection to the remote terminal cannot be established.");
    // Taken before the write, so time spent sending counts against the reply.
    std::optional<Clock::time_point> deadline;
    if (Options.ReplyTimeout) deadline = Clock::now() + *Options.ReplyTimeout;
    Socket.WriteAll(bytes.data(), bytes.size());

    std::string text;
    bool whole = false; // the text received so far is a complete reply
    uint8_t buffer[256];
    for (;;) {
        int wait = -1;
        // Time left is recomputed on each turn, so many small pieces cannot stretch the limit.
        // Once it has passed, the wait is 0 and only bytes already received are picked up.
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            wait = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
        }
        if (whole) {
            const int quiet = static_cast<int>(std::clamp<long long>(Options.QuietTime.count(), 0, 1 << 30));
            wait = wait < 0 ? quiet : std::min(wait, quiet);
        }
        const std::optional<size_t> n = Socket.ReadWithin(buffer, sizeof buffer, wait);
        // With a whole reply in hand, silence means it is finished, even if the deadline cut the
        // quiet time short. Otherwise the wait can only have ended through the deadline, so
        // ReplyTimeout is set here.
        if (!n) {
            if (whole) break;
            const std::string limit = DurationText(*Options.ReplyTimeout);
            throw ReplyTimeoutException(text.empty() ? "Le TPE n'a pas répondu en " + limit + "."
                                                     : "La réponse du TPE était incomplète après " + limit + ".");
        }
        if (*n == 0) break;
        // Checked before appending, so the text never grows past MaxReplyLength.
        if (text.size() + *n > Options.MaxReplyLength)
            throw ReplyTooLongException("La réponse du TPE dépasse " + std::to_string(Options.MaxReplyLength)
                                        + " octets.");
        text += FromAscii(buffer, *n);
        const std::optional<size_t> start = TagsStart(text);
        // Judged afresh after each piece: the start of a further tag makes the reply incomplete
        // again, and the loop goes back to the longer wait.
        whole = start && IsWholeReply(text, *start);
    }
    if (TagsStart(text) == size_t{0}) return Frame::Parse(text);
    // Reached with no character or just one; substr(2) needs at least two.
    if (text.size() < 2) throw ArgumentOutOfRangeException("Le TPE a fermé la connexion sans répondre.");
    return Frame::Parse(text.substr(2));
}

} // namespace Kestrani::CaisseAP
