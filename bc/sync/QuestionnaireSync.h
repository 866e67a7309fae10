#pragma once
// What travels of the customer profile questionnaires: the questionnaires' download (with their
// lines) and the read of one contact's answers.

#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>

class CancellationSource;
struct ServiceSettings;

namespace QuestionnaireSync {
// "GET": each questionnaire of the answer added or replaced by its key with its lines, in one
// write. Nothing is stamped: questionnaires and lines no longer sent stay stored.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync = {},
                   const QString& id = {});
} // namespace QuestionnaireSync

namespace ContactProfileAnswerSync {
// The filter of one contact's answers.
QString ContactFilter(const QString& contactNo);
// Paged read of the answers that `filter` selects; every page kept, then all stored in one write
// (added or replaced by key, as downloaded answers: not waiting, not deleted). A failure stores
// nothing: the telemetry event, then thrown with `cts`, else a failed result. `lastsync` is not
// used.
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                             std::shared_ptr<CancellationSource> cts = nullptr);
} // namespace ContactProfileAnswerSync
