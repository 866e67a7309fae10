/*
 * Builds Caisse-AP request frames, converts frames to and from their text form, and reads typed
 * values out of replies. The three public submit methods differ only in the kind they pass to
 * Submit, which builds the frame, hands it to the connection's SendFrame and wraps the answer in a
 * PaymentResponse. The connection must be open by then, since nothing here opens it. Errors
 * surface as exceptions, and a reply's values are converted only when its accessors are called.
 */
#include "CaisseAP.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Kestrani::CaisseAP {

namespace {

// Runs while Value is being initialised, so a Tag with an oversized value never comes into being.
// The limit counts bytes, so an accented UTF-8 letter uses two.
std::string CheckedValue(std::string value)
{
    if (value.size() > static_cast<size_t>(Tag::MaxValueLength))
        throw InvalidFrameException("La valeur d'une balise dépasse 999 caractères.");
    return value;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal 32-bit integer with an optional sign.
int32_t ParseInt32(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Catches both an empty text and a lone sign.
    if (i == text.size()) throw FormatException("Le texte « " + text + " » n'est pas un nombre entier.");
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) throw FormatException("Le texte « " + text + " » n'est pas un nombre entier.");
        value = value * 10 + (text[i] - '0');
        // The bound is 2147483648, one above the maximum, so that "-2147483648" gets through; the
        // check after the loop refuses the positive form. Testing at every digit also keeps a long
        // text from overflowing `value`.
        if (value > static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1)
            throw OverflowException("La valeur est trop grande ou trop petite pour un entier sur 32 bits.");
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        throw OverflowException("La valeur est trop grande ou trop petite pour un entier sur 32 bits.");
    return static_cast<int32_t>(value);
}

} // namespace

Tag::Tag(std::string name, std::string value) : TagName(std::move(name)), Value(CheckedValue(std::move(value)))
{
    // Measured on the member, because the parameter has been moved from.
    Length = static_cast<int>(Value.size());
}

Tag::Tag(std::string name, long long number) : Tag(std::move(name), std::to_string(number)) {}

Tag::Tag(std::string name, long long number, int digits)
    : Tag(std::move(name), [&] {
          // The negation is done in unsigned arithmetic, where even the smallest long long has a
          // magnitude.
          std::string text = std::to_string(number < 0 ? -static_cast<unsigned long long>(number)
                                                       : static_cast<unsigned long long>(number));
          // The sign is not counted as a digit: -5 with 3 digits becomes "-005".
          if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
          return number < 0 ? "-" + text : text;
      }())
{
}

std::string Tag::ToString() const
{
    char length[16];
    std::snprintf(length, sizeof length, "%03d", Length);
    return TagName + length + Value;
}

std::string Frame::ToString() const
{
    std::string text;
    for (const Tag& tag : *this) text += tag.ToString();
    return text;
}

// "CZ0040320CC0011" reads name "CZ", length 4 and value "0320", moves to position 9, then reads
// "CC" with value "1". Any error abandons the whole frame.
Frame Frame::Parse(const std::string& text)
{
    Frame frame;
    size_t position = 0;
    auto take = [&](size_t from, size_t count) {
        // substr alone would quietly return a shorter text when the message is cut off.
        if (from + count > text.size())
            throw ArgumentOutOfRangeException("La réponse du TPE s'arrête au milieu d'une balise.");
        return text.substr(from, count);
    };
    while (position < text.size()) {
        std::string name = take(position, 2);
        std::string lengthText = take(position + 2, 3);
        // A signed length ("-01") is a number, just not a positive one.
        const size_t first = lengthText[0] == '-' || lengthText[0] == '+' ? 1 : 0;
        for (size_t i = first; i < lengthText.size(); ++i)
            if (!IsDigit(lengthText[i]))
                throw FormatException("La longueur de balise « " + lengthText + " » n'est pas un nombre.");
        if (first == lengthText.size())
            throw FormatException("La longueur de balise « " + lengthText + " » n'est pas un nombre.");
        int length = std::atoi(lengthText.c_str());
        // Also stops negative lengths such as "-01" before they are converted to an unsigned
        // count.
        if (length < 1) throw InvalidFrameException("Tag length must be positive.");
        frame.emplace_back(std::move(name), take(position + 5, length));
        position += 5 + length;
    }
    return frame;
}

const std::string& Frame::GetTagValue(const std::string& name) const
{
    for (const Tag& tag : *this)
        if (tag.TagName == name) return tag.Value;
    throw KeyNotFoundException("La réponse du TPE ne contient pas la balise « " + name + " ».");
}

int32_t Frame::GetTagValueAsInteger(const std::string& name) const
{
    return ParseInt32(GetTagValue(name));
}

int32_t PaymentResponse::Status() const
{
    return Frame_.GetTagValueAsInteger("AE");
}

double PaymentResponse::Amount() const
{
    return Frame_.GetTagValueAsInteger("CB") / 100.0;
}

std::string PaymentResponse::PaymentMethod() const
{
    return Frame_.GetTagValue("CC");
}

int32_t AmountInCents(double amount)
{
    if (amount < 0) throw ArgumentOutOfRangeException();
    // NaN is not below zero, so it passes the first test and is caught here.
    if (!std::isfinite(amount)) throw OverflowException("Le montant n'est pas un nombre fini.");
    // Fifteen significant digits, as the decimal conversion of a double keeps them: the amount
    // is digits * 10^(exponent - 14), and the cents are digits * 10^(exponent - 12).
    char text[64];
    // Working on decimal digits avoids binary error: 0.29 * 100 in doubles is slightly under 29
    // and would truncate to 28. Here 0.29 prints as 2.90000000000000e-01, giving digits
    // 290000000000000 and shift -13, hence 29.
    std::snprintf(text, sizeof text, "%.14e", amount);
    long long digits = 0;
    const char* p = text;
    for (; *p && *p != 'e'; ++p)
        if (IsDigit(*p)) digits = digits * 10 + (*p - '0');
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    int shift = exponent - 12;
    constexpr long long limit = std::numeric_limits<int32_t>::max();
    long long cents = digits;
    if (shift >= 0) {
        for (int i = 0; i < shift; ++i) {
            // Stops before huge amounts overflow `cents`; the limit check below then throws.
            if (cents > limit) break;
            cents *= 10;
        }
    } else {
        // Integer division drops fractions of a cent. Stopping at zero spares needless rounds for
        // tiny amounts.
        for (int i = 0; i < -shift && cents != 0; ++i) cents /= 10;
    }
    if (cents > limit) throw OverflowException("La valeur est trop grande ou trop petite pour un entier sur 32 bits.");
    return static_cast<int32_t>(cents);
}

Frame CaisseAP_320::BuildRequest(double amount, int currency, const char* kind)
{
    // Converted first, so a refused amount throws before any frame exists. For 12.34 in currency
    // 978, "CB" is written as "CB0041234" and "CE" as "CE003978".
    const int32_t cents = AmountInCents(amount);
    Frame frame;
    frame.emplace_back("CZ", protocolVersion);
    frame.emplace_back("CJ", IPC());
    frame.emplace_back("CA", "01");
    frame.emplace_back("CB", static_cast<long long>(cents));
    frame.emplace_back("CD", kind);
    frame.emplace_back("CE", static_cast<long long>(currency), 3);
    frame.emplace_back("CK", "100");
    return frame;
}

PaymentResponse CaisseAP_320::Submit(double amount, int currency, const char* kind)
{
    Frame request = BuildRequest(amount, currency, kind);
    // The status is not examined here; a refusal by the terminal returns normally, and the caller
    // has to read Status.
    return PaymentResponse(SendFrame(request));
}

PaymentResponse CaisseAP_320::SubmitPayment(double amount, int currency)
{
    return Submit(amount, currency, "0");
}

PaymentResponse CaisseAP_320::SubmitRefund(double amount, int currency)
{
    return Submit(amount, currency, "1");
}

PaymentResponse CaisseAP_320::SubmitCancellation(double amount, int currency)
{
    return Submit(amount, currency, "2");
}

} // namespace Kestrani::CaisseAP
