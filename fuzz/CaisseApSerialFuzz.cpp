// A message received on the serial line, as the link hands it on: the data, the ETX and the
// LRC. The harness checks the LRC as the link does, then reads the text as the link does.
#include "CaisseAP_320_Serial.h"
#include "CaisseApFields.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace Kestrani::CaisseAP;
using Serial = CaisseAP_320_Serial;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The data ends at the first ETX, which a full buffer must leave room for with its LRC.
    std::size_t n = 0;
    while (n < size && data[n] != Serial::ASCII_ETX) ++n;
    if (n + 1 >= size || n + 1 >= static_cast<std::size_t>(Serial::MaxFrameLength)) return 0;
    if (Serial::ComputeChecksum(data, 0, n) != data[n + 1]) return 0;
    const std::string reply = FromAscii(data, n + 2);
    for (char c : reply)
        if (static_cast<unsigned char>(c) >= 0x80) __builtin_trap();
    try {
        const PaymentResponse response(Frame::Parse(reply.substr(0, reply.size() - 2)));
        ReadEveryField(response);
    } catch (const std::exception&) {
    }
    return 0;
}
