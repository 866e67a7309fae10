#pragma once
// Behaviour of the "customAction" entity of the stand-in server: its one record, whose PATCH
// carries the till's request ("requestPayload", a JSON text naming the action) and is answered
// with the record holding the action's result ("responsePayload", a JSON text with "result" and
// "commands"), as the extension's custom actions answer. The results are scripted by name.

#include "FakeBc.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace fakebc {

// The key of the entity's one record.
inline constexpr const char* customActionKey = "00000000-0000-0000-0000-000000000000";

// The results answered, by the action's whole name ("custom.doIt"). Any thread.
class CustomActionScripts {
public:
    // The response payload answered to `actionName`, such as
    // {"result": "success", "commands": [{"command": "addComment", "comment": "..."}]}.
    void Set(const std::string& actionName, nlohmann::json responsePayload);
    std::optional<nlohmann::json> Find(const std::string& actionName) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> scripts_;
};

// Declares the entity with its record in every company of the server (call it after
// LoadFixture) and registers its PATCH: the action named in "requestPayload" is answered with
// its script, an action without script with the result "error"; a "requestPayload" that is not
// a JSON object naming an action is refused (400). The record keeps the last request and answer.
std::shared_ptr<CustomActionScripts> RegisterCustomActions(FakeBc& server);

} // namespace fakebc
