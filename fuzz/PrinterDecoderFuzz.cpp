// What a till may send to a receipt printer, read by the stand-in printer's interpreter: in one
// piece and cut in two at a place the input chooses, which must give the same transcript.
#include "EscPosDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrinterSim::PrinterStatus status;
    status.paperOut = size > 0 && (data[0] & 1);
    std::string replies, splitReplies;
    PrinterSim::EscPosDecoder whole, split;
    whole.Feed(data, size, status, replies);
    const size_t cut = size > 0 ? data[size - 1] % (size + 1) : 0;
    split.Feed(data, cut, status, splitReplies);
    split.Feed(data + cut, size - cut, status, splitReplies);
    if (whole.Transcript() != split.Transcript() || replies != splitReplies) std::abort();
    if (whole.Entries().size() > PrinterSim::EscPosDecoder::MaxEntries) std::abort();
    return 0;
}
