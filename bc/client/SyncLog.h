#pragma once
// Where the records of failed exchanges and of successful $batch envelopes go: the context's
// ISyncLog (core's SyncLogSink.h), which removes sign-in codes from the texts.

#include "SyncLogSink.h"

namespace SyncLog {
// Writes one record through the context's ISyncLog (required: MissingServiceError without
// one).
void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception);
} // namespace SyncLog
