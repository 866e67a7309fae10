#pragma once
// Caisse-AP over TCP: the request is the bare frame text; the reply is everything the terminal
// sends until it closes the connection, of which the first two characters are dropped.

#include "CaisseAP.h"
#include "PosixLink.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kestrani::CaisseAP {

// The terminal's reply is longer than the link accepts.
class ReplyTooLongException : public std::length_error {
public:
    explicit ReplyTooLongException(const std::string& message) : std::length_error(message) {}
};

class CaisseAP_320_TCP : public CaisseAP_320 {
public:
    static constexpr size_t DefaultMaxReplyLength = 64 * 1024;

    CaisseAP_320_TCP(std::string host, uint16_t port, size_t maxReplyLength = DefaultMaxReplyLength)
        : Host(std::move(host)), Port(port), MaxReplyLength(maxReplyLength) {}

    // Resolves Host (an address is used as it is) and connects to Port.
    void OpenConnection() override;
    // Closes the socket; fails when it is not open. May be called from another thread.
    void CloseConnection() override;
    Frame SendFrame(const Frame& frame) override;

    const std::string Host;
    const uint16_t Port;
    const size_t MaxReplyLength;
    CancellableDescriptor Socket;
};

} // namespace Kestrani::CaisseAP
