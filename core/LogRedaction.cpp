#include "LogRedaction.h"

#include "Config.h"
#include "JsonWalk.h"

namespace {

// Member names under which sign-in codes travel (the salespeople of a register).
bool IsSignInCodeMember(const std::string& name)
{
    return QString::fromStdString(name).compare(QStringLiteral("shortPassword"), Qt::CaseInsensitive) == 0;
}

template <typename Json>
void RemoveCodes(Json& value)
{
    JsonWalk::RemoveMembers(value, [](const std::string& name, const Json&) { return IsSignInCodeMember(name); });
}

} // namespace

namespace LogRedaction {

void RemoveSignInCodes(nlohmann::ordered_json& value)
{
    RemoveCodes(value);
}
void RemoveSignInCodes(nlohmann::json& value)
{
    RemoveCodes(value);
}

QString RedactForLog(const QString& text)
{
    if (text.isEmpty()) return text;
    const std::string bytes = text.toStdString();
    auto parsed = nlohmann::ordered_json::parse(bytes, nullptr, false);
    if (!parsed.is_discarded()) {
        // Dumping recurses once per level: a text nested that deep is no reply of ours anyway.
        if (JsonWalk::Depth(parsed) > JsonWalk::kMaxDepth) return Config::LogTextNestedTooDeep;
        RemoveCodes(parsed);
        return QString::fromStdString(parsed.dump());
    }
    if (text.contains(QStringLiteral("shortPassword"), Qt::CaseInsensitive)) return Config::LogTextHoldsSignInCodes;
    return text;
}

} // namespace LogRedaction
