// A register key layout of any content: read into its model (keys, categories, triggers,
// settings), and its text read as the layouts' numbers are.
#include "KeyLayout.h"
#include "LayoutNumbers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)KeyLayouts::Read(text);
    } catch (const KeyLayoutError&) {
        // Refused as it should be: not JSON, not an object, too deep.
    }
    (void)LayoutNumbers::ReadDecimalNumber(text);
    (void)LayoutNumbers::ReadWholeNumber(text);
    return 0;
}
