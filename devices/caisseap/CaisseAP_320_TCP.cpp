#include "CaisseAP_320_TCP.h"
#include "CaisseAP_320_Serial.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Kestrani::CaisseAP {

void CaisseAP_320_TCP::OpenConnection()
{
    CheckHostName(Host);
    if (Port == 0) throw std::invalid_argument("The terminal port must be a number from 1 to 65535.");

    sockaddr_storage address {};
    socklen_t length = 0;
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
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int error = ::getaddrinfo(Host.c_str(), nullptr, &hints, &found);
        if (error != 0 || !found)
            throw LinkException("The terminal host " + Host + " cannot be resolved: " + ::gai_strerror(error), error);
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        length = found->ai_addrlen;
        ::freeaddrinfo(found);
        if (address.ss_family == AF_INET6)
            v6->sin6_port = htons(Port);
        else
            v4->sin_port = htons(Port);
    }

    int fd = ::socket(address.ss_family == AF_INET6 ? AF_INET6 : AF_INET,
                      SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) throw LinkException(std::string("Cannot create a socket: ") + std::strerror(errno), errno);
    Socket.Attach(fd);
    Socket.Connect(&address, length);
}

void CaisseAP_320_TCP::CloseConnection()
{
    if (!Socket.Close()) throw LinkClosedException("The connection to the terminal is not open.");
}

Frame CaisseAP_320_TCP::SendFrame(const Frame& frame)
{
    const std::vector<uint8_t> bytes = ToAscii(frame.ToString());
    if (!Socket.IsOpen()) throw LinkException("Connection to the remote terminal cannot be established.");
    Socket.WriteAll(bytes.data(), bytes.size());

    std::string text;
    uint8_t buffer[256];
    for (;;) {
        size_t n = Socket.Read(buffer, sizeof buffer);
        if (n == 0) break;
        if (text.size() + n > MaxReplyLength)
            throw ReplyTooLongException("The terminal's reply is longer than " + std::to_string(MaxReplyLength)
                                        + " bytes.");
        text += FromAscii(buffer, n);
    }
    if (text.size() < 2) throw ArgumentOutOfRangeException("The terminal closed the connection without a reply.");
    return Frame::Parse(text.substr(2));
}

} // namespace Kestrani::CaisseAP
