#pragma once
// Caisse-AP over TCP: the request is the bare frame text. Terminals answer in two ways: two
// characters and the tags, then they close the connection; or the tags alone, keeping the
// connection open. The reply therefore ends when the terminal closes, or as soon as the text
// received frames as whole tags holding the status "AE" and nothing more has come for a short
// quiet time (a reply sent in several packets is kept whole).

#include "CaisseAP.h"
#include "PosixLink.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Kestrani::CaisseAP {

// The terminal's reply is longer than the link accepts.
class ReplyTooLongException : public std::length_error {
public:
    explicit ReplyTooLongException(const std::string& message) : std::length_error(message) {}
};

// The terminal did not finish its reply within the link's time-out.
class ReplyTimeoutException : public LinkException {
public:
    explicit ReplyTimeoutException(const std::string& message) : LinkException(message) {}
};

struct TcpLinkOptions {
    size_t MaxReplyLength = 64 * 1024;
    // How long a reply that already frames as whole tags with a status waits for more tags.
    std::chrono::milliseconds QuietTime{200};
    // The longest a request waits for the whole reply, from sending on; none waits until the
    // reply comes, the terminal closes or the link is closed locally.
    std::optional<std::chrono::milliseconds> ReplyTimeout;
};

class CaisseAP_320_TCP : public CaisseAP_320 {
public:
    CaisseAP_320_TCP(std::string host, uint16_t port, TcpLinkOptions options = {})
        : Host(std::move(host)), Port(port), Options(options)
    {
    }

    // Resolves Host (an address is used as it is) and connects to Port.
    void OpenConnection() override;
    // Closes the socket; fails when it is not open. May be called from another thread.
    void CloseConnection() override;
    Frame SendFrame(const Frame& frame) override;

    const std::string Host;
    const uint16_t Port;
    const TcpLinkOptions Options;
    CancellableDescriptor Socket;
};

} // namespace Kestrani::CaisseAP
