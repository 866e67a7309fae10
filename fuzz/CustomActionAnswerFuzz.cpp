// An answer of Business Central to a custom action, of any content: its response payload read,
// with the commands it asks for.
#include "CustomAction.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)CustomActions::ReadResponsePayload(text);
    return 0;
}
