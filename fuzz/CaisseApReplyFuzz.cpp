// A terminal's reply text: parsed into tags, its fields read as the till reads them, and written
// back, which must give the same text up to the length fields.
#include "CaisseAP.h"
#include "CaisseApFields.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace Kestrani::CaisseAP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Frame frame;
    try {
        frame = Frame::Parse(text);
    } catch (const std::exception&) {
        return 0;
    }
    const PaymentResponse response(frame);
    ReadEveryField(response);

    const Frame again = Frame::Parse(frame.ToString());
    if (again.size() != frame.size()) __builtin_trap();
    for (std::size_t i = 0; i < frame.size(); ++i)
        if (again[i].TagName != frame[i].TagName || again[i].Value != frame[i].Value) __builtin_trap();
    return 0;
}
