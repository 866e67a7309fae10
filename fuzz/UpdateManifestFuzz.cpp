// Any bytes as an update manifest and as the embedded server configuration, and the versions
// they carry parsed and compared.
#include "AppVersion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto floor = AppVersion::Parse(QStringLiteral("24.202408.29501"));
    try {
        const ORCAppVersion manifest = ORCAppVersion::FromJson(bytes);
        if (const auto version = AppVersion::Parse(manifest.version)) {
            // A parsed version writes back to a text that parses to itself.
            if (AppVersion::Parse(version->ToString()) != version) std::abort();
            (void)(*version < *floor);
        }
    } catch (const VersionDocumentError&) {
    }
    try {
        (void)(MinServerVersionOf(bytes) >= *floor);
    } catch (const VersionDocumentError&) {
    }
    (void)AppVersion::Parse(QString::fromUtf8(bytes));
    return 0;
}
