/*
 * Decodes the answer to a custom action in two layers, the answer object and the JSON text in its
 * "responsePayload", and turns each command into a layout node that the action factory can build
 * from.
 */
#include "CustomAction.h"

#include "BcJson.h"

#include <QStringList>

using nlohmann::json;

namespace {

// The member `name` of `object`, its letter case ignored; null when there is none.
const json* Member(const json& object, const char* name)
{
    const QString wanted = QString::fromLatin1(name);
    // Keys are visited in sorted order and the first match wins: with both "Result" and "result"
    // present, "Result" is taken, as capitals sort first.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (QString::fromStdString(it.key()).compare(wanted, Qt::CaseInsensitive) == 0) return &*it;
    return nullptr;
}

// The JSON object of `text`, none when it is not one (or is nested too deep to be read).
std::optional<json> ObjectOf(const std::string& text)
{
    // With exceptions switched off, malformed text gives a discarded value instead of a throw.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    try {
        BcJson::RequireReadableDepth(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return value;
}

} // namespace

namespace CustomActions {

std::optional<CustomActionResponsePayload> ReadResponsePayload(const QString& answer)
{
    const auto record = ObjectOf(answer.toStdString());
    if (!record) return std::nullopt;
    // Points into record, which must therefore outlive every use of text.
    const json* text = Member(*record, "responsePayload");
    if (!text || !text->is_string() || text->get<std::string>().empty()) return std::nullopt;
    const auto payload = ObjectOf(text->get<std::string>());
    if (!payload) return std::nullopt;

    CustomActionResponsePayload read;
    const json* result = Member(*payload, "result");
    // Only member names ignore letter case: the value "Success" leaves the result at error.
    if (result && result->is_string() && result->get<std::string>() == "success")
        read.result = CustomResponsePayloadResults::success;
    const json* commands = Member(*payload, "commands");
    if (commands && commands->is_array()) {
        for (const json& command : *commands) {
            QStringList problems;
            Root node;
            node.parameters = KeyLayouts::ParametersFromJson(command, problems);
            // The command's name takes the place of a layout node's "type", which is what
            // GenerateActionKS reads to choose the action.
            node.type = node.parameters->command;
            read.commands.push_back(std::move(node));
        }
    }
    return read;
}

} // namespace CustomActions
