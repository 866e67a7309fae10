#pragma once
// The records of the custom action: what the till sends to Business Central's "customAction"
// entity and what it reads back. Members whose value is none are left out of what is sent.

#include "KeyLayout.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Where the custom action was asked from.
enum class CustomRequestPayloadContexts { receipt = 0, draftReceipt = 1 };

struct CustomRequestPayloadContext {
    QString cashRegisterCode;
    QString clientAppVersion;
    CustomRequestPayloadContexts location = CustomRequestPayloadContexts::receipt;
    std::optional<nlohmann::ordered_json> data; // the document's body, as the till posts it
    std::optional<int> selection;               // never set by the till
    nlohmann::ordered_json ToJson() const;
};

struct CustomRequestPayload {
    QString actionName; // the node's whole "type"
    std::optional<Parameters> parameters;
    CustomRequestPayloadContext context;
    nlohmann::ordered_json ToJson() const;
};

// The body of the PATCH.
struct CustomActionPatchRequest {
    QString requestPayload; // CustomRequestPayload as JSON text
    QString deviceId;
    QString clientAppVersion;
    nlohmann::ordered_json ToJson() const;
};

enum class CustomResponsePayloadResults { success = 0, error = 1 };

// The payload of an answer: its result and the actions to run (each a node whose "type" is
// the command's "command" and whose settings are the command itself).
struct CustomActionResponsePayload {
    CustomResponsePayloadResults result = CustomResponsePayloadResults::error;
    std::vector<Root> commands;
};

namespace CustomActions {

// A node's settings as the layout gave them: texts and lists that were missing are left out,
// booleans and integers always written.
nlohmann::ordered_json ParametersToJson(const Parameters& parameters);

// The payload of the answer text `answer`: none when the answer is not a JSON object, has no
// "responsePayload" text or an empty one, or when that text is not a JSON object. Commands that
// are not objects give nodes without "type" (no action).
std::optional<CustomActionResponsePayload> ReadResponsePayload(const QString& answer);

} // namespace CustomActions
