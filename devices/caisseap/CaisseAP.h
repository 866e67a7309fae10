#pragma once
// Caisse-AP 3.20 message layer: tags, frames, the three requests and the terminal's reply.
// A message is ASCII text made of tags written one after the other: a two-character name, the
// value's length as three decimal digits, and the value. This library depends only on the C++
// standard library and POSIX, so that it can be tried on its own against a terminal.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kestrani::CaisseAP {

// The library's own error: the terminal answered something the protocol does not allow.
class UnexpectedResponseException : public std::runtime_error {
public:
    UnexpectedResponseException() : std::runtime_error("Réponse inattendue du TPE.") {}
    explicit UnexpectedResponseException(const std::string& message) : std::runtime_error(message) {}
};

// A value outside what an operation accepts (a negative amount, a text ending inside a tag).
class ArgumentOutOfRangeException : public std::out_of_range {
public:
    explicit ArgumentOutOfRangeException(const std::string& message = "Valeur hors des limites admises.")
        : std::out_of_range(message)
    {
    }
};

// A number too large for its type (an amount whose cents do not fit 32 bits).
class OverflowException : public std::overflow_error {
public:
    explicit OverflowException(const std::string& message = "Dépassement de capacité arithmétique.")
        : std::overflow_error(message)
    {
    }
};

// A tag that a reply does not hold.
class KeyNotFoundException : public std::out_of_range {
public:
    explicit KeyNotFoundException(const std::string& message) : std::out_of_range(message) {}
};

// A text that should be a decimal number and is not.
class FormatException : public std::invalid_argument {
public:
    explicit FormatException(const std::string& message) : std::invalid_argument(message) {}
};

// A frame that cannot be written or read (a zero tag length, a value too long to frame).
class InvalidFrameException : public std::runtime_error {
public:
    explicit InvalidFrameException(const std::string& message) : std::runtime_error(message) {}
};

// One field of a message.
class Tag {
public:
    // Values are limited to 999 characters: the length field has three digits.
    static constexpr int MaxValueLength = 999;

    Tag(std::string name, std::string value);
    Tag(std::string name, long long number);
    // The number written with at least `digits` digits, zero-padded on the left (978 -> "978",
    // 36 with 3 digits -> "036").
    Tag(std::string name, long long number, int digits);

    std::string TagName;
    int Length = 0;
    std::string Value;

    // Wire form: the name, the length on three digits, the value ("CZ0040320").
    std::string ToString() const;
};

// A message: tags in order; several tags may share a name.
class Frame : public std::vector<Tag> {
public:
    using std::vector<Tag>::vector;

    // The wire forms of all tags, concatenated.
    std::string ToString() const;

    // The reverse of ToString. An empty text gives an empty frame.
    static Frame Parse(const std::string& text);

    // The value of the first tag with that name (exact comparison); KeyNotFoundException when none.
    const std::string& GetTagValue(const std::string& name) const;
    // GetTagValue read as a decimal 32-bit integer; FormatException or OverflowException.
    int32_t GetTagValueAsInteger(const std::string& name) const;
};

// Values of the status tag "AE".
enum class ActionStatus : int32_t {
    Failed = 1,
    Succeeded = 10,
    AsyncRequestSucceeded = 11,
};

// The terminal's reply. Each property reads the frame again when asked, and fails when the
// tag is missing or not a number.
class PaymentResponse {
public:
    explicit PaymentResponse(Frame frame) : Frame_(std::move(frame)) {}

    const Frame& GetFrame() const { return Frame_; }
    int32_t Status() const;            // "AE"
    double Amount() const;             // "CB" / 100.0
    std::string PaymentMethod() const; // "CC"

private:
    Frame Frame_;
};

// The number of cents of an amount in currency units, as the request's "CB" tag carries it: the
// amount kept to 15 significant digits, times 100, truncated toward zero (0.29 -> 29,
// 0.005 -> 0). ArgumentOutOfRangeException below 0, OverflowException from 21,474,836.48 on
// (and for a value that is not a number).
int32_t AmountInCents(double amount);

// The abstract terminal connection. A link serves one request: OpenConnection, one submit,
// CloseConnection. CloseConnection may be called from another thread to abandon a request
// blocked in a read.
class CaisseAP_320 {
public:
    static constexpr const char* protocolVersion = "0320";
    static constexpr int DEFAULT_CURRENCY = 978;

    virtual ~CaisseAP_320() = default;

    // The protocol identifier sent in tag "CJ".
    static std::string IPC() { return "343793600396"; }

    virtual void OpenConnection() = 0;
    virtual void CloseConnection() = 0;
    virtual Frame SendFrame(const Frame& frame) = 0;

    // Synchronous requests; amount in currency units, zero or positive; currency as its
    // ISO 4217 number. Nothing is sent when the amount is refused.
    PaymentResponse SubmitPayment(double amount, int currency);
    PaymentResponse SubmitRefund(double amount, int currency);
    PaymentResponse SubmitCancellation(double amount, int currency);

    // The request frame of one kind ("0" payment, "1" refund, "2" cancellation).
    static Frame BuildRequest(double amount, int currency, const char* kind);

private:
    PaymentResponse Submit(double amount, int currency, const char* kind);
};

} // namespace Kestrani::CaisseAP
