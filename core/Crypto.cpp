/*
 * Wraps OpenSSL calls so that callers work with QByteArray, and turns a failure into CryptoError.
 * The functions share no state and can be called in any order. Each result buffer starts
 * uninitialised and is returned only once the OpenSSL call that fills it has reported success.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace Crypto {

QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw CryptoError("No random bytes from the system");
    return bytes;
}

QByteArray HmacSha256(const QByteArray& key, const QByteArray& message)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    // HMAC returns null on failure. The length check also makes sure that the whole 32-byte buffer
    // was written.
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()),
              reinterpret_cast<unsigned char*>(digest.data()), &length)
        || length != 32)
        throw CryptoError("HMAC-SHA256 failed");
    return digest;
}

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    if (iterations < 1 || length < 1) throw CryptoError("PBKDF2: invalid iteration count or length");
    QByteArray key(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), length, reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        throw CryptoError("PBKDF2-HMAC-SHA256 failed");
    return key;
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both buffers.
    // Arrays of different sizes therefore return false without a byte being read.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace Crypto
