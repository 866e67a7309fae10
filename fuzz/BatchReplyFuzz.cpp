// A $batch reply as it arrives: read into sub-responses, each written back as the
// synchronisation log writes it, and the whole text cleaned for the log.
#include "BatchRecords.h"
#include "LogRedaction.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)LogRedaction::RedactForLog(QString::fromUtf8(bytes));
    BatchResponses replies;
    try {
        replies = BatchResponses::ParseUtf8(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    if (!replies.Responses) return 0;
    for (const auto& reply : *replies.Responses) {
        if (!reply) continue;
        try {
            (void)reply->Serialize();
            if (reply->Body) (void)ReadCashRegister_Result::FromJson(*reply->Body);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
