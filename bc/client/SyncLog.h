#pragma once
// Where the records of failed exchanges and of successful $batch envelopes go: the context's
// ISyncLog (core's SyncLogSink.h). Sign-in codes are removed from the texts before they reach it.

#include "SyncLogSink.h"

namespace SyncLog {
// Writes one record through the context's ISyncLog (required: MissingServiceError without
// one), with sign-in codes removed from request and response.
void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception);
} // namespace SyncLog
