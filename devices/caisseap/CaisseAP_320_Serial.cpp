/*
 * Carries a request and its reply over a serial line with a byte-by-byte handshake. Sending goes
 * ENQ, wait for ACK, then STX, data, ETX and checksum, and wait for ACK again. The reply follows
 * the same pattern with the roles swapped and ends with EOT. A missing or unexpected control byte
 * throws and ends the exchange, with no retry.
 */
#include "CaisseAP_320_Serial.h"

#include <cstdio>

namespace Kestrani::CaisseAP {

namespace {

std::string Hex(uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

} // namespace

std::vector<uint8_t> ToAscii(const std::string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size());
    // One byte in gives one byte out, so the lengths already written in the tags still match after
    // a replacement.
    for (unsigned char c : text) bytes.push_back(c < 0x80 ? c : '?');
    return bytes;
}

std::string FromAscii(const uint8_t* data, size_t size)
{
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) text.push_back(data[i] < 0x80 ? static_cast<char>(data[i]) : '?');
    return text;
}

void CaisseAP_320_Serial::OpenConnection()
{
    Port.Open();
}

void CaisseAP_320_Serial::CloseConnection()
{
    Port.Close();
}

Frame CaisseAP_320_Serial::SendFrame(const Frame& frame)
{
    SendData(ToAscii(frame.ToString()));
    std::string reply = ReadData();
    // Drops the trailing ETX and checksum, which ReadData includes even when the reply has no
    // data.
    return Frame::Parse(reply.substr(0, reply.size() - 2));
}

uint8_t CaisseAP_320_Serial::ComputeChecksum(const uint8_t* data, size_t offset, size_t count)
{
    uint8_t lrc = 0;
    for (size_t i = offset; i < offset + count; ++i) lrc ^= data[i];
    // Callers pass the data without ETX, yet the checksum covers it: the single byte 0x41 gives
    // 0x41 ^ 0x03 = 0x42.
    return lrc ^ ASCII_ETX;
}

void CaisseAP_320_Serial::SendByte(uint8_t byte)
{
    Port.Write(&byte, 1);
}

uint8_t CaisseAP_320_Serial::ReadResponseByte(uint8_t expected)
{
    auto byte = Port.ReadByte();
    // `expected` only serves the message; comparing is left to CheckResponse.
    if (!byte) throw UnexpectedResponseException("No response given. Expected value: 0x" + Hex(expected));
    return *byte;
}

void CaisseAP_320_Serial::CheckResponse(uint8_t expected)
{
    uint8_t received = ReadResponseByte(expected);
    if (received != expected)
        throw UnexpectedResponseException("The response 0x" + Hex(received) + " does not match the expected response 0x"
                                          + Hex(expected));
}

void CaisseAP_320_Serial::SendData(const std::vector<uint8_t>& data)
{
    const uint8_t lrc = ComputeChecksum(data.data(), 0, data.size());
    SendByte(ASCII_ENQ);
    CheckResponse(ASCII_ACK);
    SendByte(ASCII_STX);
    Port.Write(data.data(), data.size());
    SendByte(ASCII_ETX);
    SendByte(lrc);
    CheckResponse(ASCII_ACK);
}

std::string CaisseAP_320_Serial::ReadData()
{
    uint8_t buffer[MaxFrameLength];
    CheckResponse(ASCII_ENQ);
    SendByte(ASCII_ACK);
    CheckResponse(ASCII_STX);
    size_t n = 0;
    for (;;) {
        if (n >= static_cast<size_t>(MaxFrameLength))
            throw ArgumentOutOfRangeException("La réponse du TPE ne tient pas dans la mémoire tampon de 512 octets.");
        buffer[n] = ReadResponseByte(ASCII_ETX);
        if (buffer[n] == ASCII_ETX) break;
        ++n;
    }
    // The checksum goes to index n + 1, so the data may take at most MaxFrameLength - 2 bytes.
    if (n + 1 >= static_cast<size_t>(MaxFrameLength))
        throw ArgumentOutOfRangeException("La réponse du TPE ne tient pas dans la mémoire tampon de 512 octets.");
    const uint8_t lrc = ComputeChecksum(buffer, 0, n);
    // A mismatch throws before the ACK below, so a damaged reply is not acknowledged.
    CheckResponse(lrc);
    buffer[n + 1] = lrc;
    SendByte(ASCII_ACK);
    CheckResponse(ASCII_EOT);
    return FromAscii(buffer, n + 2);
}

} // namespace Kestrani::CaisseAP
