#include "LogRedaction.h"

#include "Config.h"
#include "JsonWalk.h"

#include <vector>

namespace {

// Member names under which sign-in codes travel (the salespeople of a register).
bool IsSignInCodeMember(const std::string& name)
{
    return QString::fromStdString(name).compare(QStringLiteral("shortPassword"), Qt::CaseInsensitive) == 0;
}

bool NamesSignInCode(const QString& text)
{
    return text.contains(QStringLiteral("shortPassword"), Qt::CaseInsensitive);
}

template <typename Json>
void RemoveCodes(Json& value)
{
    JsonWalk::RemoveMembers(value, [](const std::string& name, const Json&) { return IsSignInCodeMember(name); });
}

// A string value that names a code member (a server's message quoting the value it refused, a
// body kept as text inside a log record) is put aside like a plain text that names one.
template <typename Json>
void PutAsideTextsNamingCodes(Json& value)
{
    std::vector<Json*> pending{&value};
    while (!pending.empty()) {
        Json* current = pending.back();
        pending.pop_back();
        if (current->is_string()) {
            if (NamesSignInCode(QString::fromStdString(current->template get_ref<const std::string&>())))
                *current = Config::LogTextHoldsSignInCodes.toStdString();
        } else if (current->is_structured()) {
            for (auto& child : *current) pending.push_back(&child);
        }
    }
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
        PutAsideTextsNamingCodes(parsed);
        return QString::fromStdString(parsed.dump());
    }
    if (NamesSignInCode(text)) return Config::LogTextHoldsSignInCodes;
    return text;
}

} // namespace LogRedaction
