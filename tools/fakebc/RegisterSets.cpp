#include "RegisterSets.h"

namespace fakebc {

namespace {

Reply BadRequest(const std::string& message)
{
    return Reply{400, {{"error", {{"code", "BadRequest"}, {"message", message}}}}};
}

} // namespace

void RegisterCashRegisterSets(FakeBc& server)
{
    server.OnPatch("cashRegisters", [](const WriteContext& ctx, nlohmann::json& record) -> std::optional<Reply> {
        if (!ctx.body.is_object()) return BadRequest("The body must be a JSON object.");
        for (const auto& [member, value] : ctx.body.items()) {
            if (member.rfind("@odata.", 0) == 0) continue;
            if (member != "deviceId")
                return BadRequest("The member '" + member + "' of a cash register cannot be changed.");
            if (!value.is_string()) return BadRequest("deviceId must be a text.");
        }
        const std::string current = ctx.before.is_object() && ctx.before.contains("deviceId")
                && ctx.before["deviceId"].is_string()
            ? ctx.before["deviceId"].get<std::string>()
            : std::string();
        const std::string wanted = record.value("deviceId", std::string());
        if (!current.empty() && !wanted.empty() && current != wanted)
            return Reply{
                409,
                {{"error",
                  {{"code", "Conflict"},
                   {"message",
                    "La caisse " + record.value("code", std::string()) + " est déjà associée à un autre appareil."}}}}};
        return std::nullopt;
    });
}

} // namespace fakebc
