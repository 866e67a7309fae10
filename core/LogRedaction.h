#pragma once
// The removal of the salespeople's sign-in codes from everything the till writes down: the
// debug and error logs, the synchronisation log and telemetry events all put their texts
// through RedactForLog before they keep them, so that no failure text or body that quotes a
// downloaded value can carry a code out.

#include <QString>

#include <nlohmann/json.hpp>

namespace LogRedaction {

// Removes, at every depth, the members that carry a salesperson's sign-in code.
void RemoveSignInCodes(nlohmann::ordered_json& value);
void RemoveSignInCodes(nlohmann::json& value);
// A text meant for a log: when it is JSON, the same JSON without sign-in codes; a text that
// is not JSON is kept as it is unless it names a sign-in code member, in which case it is
// replaced by a placeholder, and so is JSON nested deeper than JsonWalk::kMaxDepth.
QString RedactForLog(const QString& text);

} // namespace LogRedaction
