/*
 * Answers custom actions from scripts kept by name. RegisterCustomActions gives each company with
 * an id the one-record set and installs the PATCH handler, which parses the request text, looks
 * its action up and writes the result into the record as text. Tests or tools call Set on the
 * returned object, before or between requests; a mutex guards the table both sides share.
 */
#include "CustomActions.h"

#include <stdexcept>

namespace fakebc {

using json = nlohmann::json;

void CustomActionScripts::Set(const std::string& actionName, json responsePayload)
{
    std::lock_guard lock(mutex_);
    scripts_[actionName] = std::move(responsePayload);
}

// Returns a copy, so the caller can use the result after the lock is released, even while Set
// replaces the script.
std::optional<json> CustomActionScripts::Find(const std::string& actionName) const
{
    std::lock_guard lock(mutex_);
    const auto it = scripts_.find(actionName);
    if (it == scripts_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<CustomActionScripts> RegisterCustomActions(FakeBc& server)
{
    auto scripts = std::make_shared<CustomActionScripts>();
    for (const json& company : server.Companies()) {
        const std::string companyId = company.value("id", std::string());
        if (companyId.empty()) continue;
        try {
            // Called just for its exception: a set that the fixture already declares is kept as it
            // is.
            server.EntitySet(companyId, "customAction");
        } catch (const std::out_of_range&) {
            server.SetEntitySet(companyId, "customAction",
                                json::array({{{"id", customActionKey},
                                              {"requestPayload", ""},
                                              {"responsePayload", ""},
                                              {"deviceId", ""},
                                              {"clientAppVersion", ""}}}));
        }
    }
    // The handler holds its own shared_ptr, so the scripts live on when the caller drops the
    // returned one.
    server.OnPatch("customAction", [scripts](const WriteContext& ctx, json& record) -> std::optional<Reply> {
        const auto refused = [](const std::string& message) {
            return Reply{400, {{"error", {{"code", "BadRequest"}, {"message", message}}}}};
        };
        const json sent = ctx.body.value("requestPayload", json());
        if (!sent.is_string()) return refused("requestPayload must be a text.");
        const json request = json::parse(sent.get<std::string>(), nullptr, false);
        if (request.is_discarded() || !request.is_object() || !request.value("actionName", json()).is_string())
            return refused("requestPayload must hold a JSON object with an actionName.");
        const std::string name = request["actionName"].get<std::string>();
        const json payload = scripts->Find(name).value_or(json{{"result", "error"}, {"commands", json::array()}});
        record["responsePayload"] = payload.dump();
        return std::nullopt;
    });
    return scripts;
}

} // namespace fakebc
