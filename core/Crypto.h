#pragma once
// The few cryptographic primitives the till needs, from the system's OpenSSL: random bytes
// from the operating system's source, HMAC-SHA256, PBKDF2-HMAC-SHA256 and a comparison whose
// time does not depend on where two digests differ.

#include <QByteArray>

#include <stdexcept>

namespace Crypto {

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `count` bytes from a cryptographically secure source; CryptoError when it fails.
QByteArray RandomBytes(int count);
// HMAC-SHA256 of `message` under `key` (32 bytes).
QByteArray HmacSha256(const QByteArray& key, const QByteArray& message);
// PBKDF2 with HMAC-SHA256 (RFC 8018), `length` bytes; CryptoError for a count below 1.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);
// Whether both are equal, in a time that depends only on their sizes.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b);

} // namespace Crypto
