#pragma once
// Caisse-AP over a serial line: each message is opened with ENQ/ACK, carried between STX and
// ETX, followed by its LRC and acknowledged; the terminal's reply ends with EOT.

#include "CaisseAP.h"
#include "PosixLink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrani::CaisseAP {

class CaisseAP_320_Serial : public CaisseAP_320 {
public:
    static constexpr uint8_t ASCII_NULL = 0x00;
    static constexpr uint8_t ASCII_STX = 0x02;
    static constexpr uint8_t ASCII_ETX = 0x03;
    static constexpr uint8_t ASCII_EOT = 0x04;
    static constexpr uint8_t ASCII_ENQ = 0x05;
    static constexpr uint8_t ASCII_ACK = 0x06;
    // Size of the receive buffer: the data of a reply, its ETX and its LRC.
    static constexpr int MaxFrameLength = 512;

    explicit CaisseAP_320_Serial(std::string portName) : PortName(portName), Port(std::move(portName)) {}

    // Opens the port at 9600 baud, 8N1, no flow control, and discards the waiting input.
    void OpenConnection() override;
    // Closes the port; fails when it is not open. May be called from another thread.
    void CloseConnection() override;
    Frame SendFrame(const Frame& frame) override;

    // The till's side of one message: ENQ, ACK expected, STX, data, ETX, LRC, ACK expected.
    void SendData(const std::vector<uint8_t>& data);
    // The terminal's message: its data followed by the ETX and the LRC.
    std::string ReadData();
    // Reads one byte and requires it to be `expected`.
    void CheckResponse(uint8_t expected);
    // Exclusive-or of data[offset .. offset + count - 1] and of the ETX that follows them.
    static uint8_t ComputeChecksum(const uint8_t* data, size_t offset, size_t count);
    void SendByte(uint8_t byte);

    const std::string PortName;
    SerialPort Port;

private:
    uint8_t ReadResponseByte(uint8_t expected);
};

// ASCII bytes of a text and back; a character outside ASCII becomes '?'.
std::vector<uint8_t> ToAscii(const std::string& text);
std::string FromAscii(const uint8_t* data, size_t size);

} // namespace Kestrani::CaisseAP
