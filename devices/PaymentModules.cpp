/*
 * Turns a JSON settings text into optional text settings and reports bad syntax or a wrong shape
 * as ModuleSettingException.
 */
#include "PaymentModules.h"

#include <nlohmann/json.hpp>

ModuleSetting ModuleSetting::Parse(const QString& json)
{
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json.toStdString());
    } catch (const nlohmann::json::parse_error& e) {
        throw ModuleSettingException("Paramètres du module illisibles : texte JSON non valide (erreur à l'octet "
                                     + std::to_string(e.byte) + ").");
    } catch (const nlohmann::json::exception&) {
        throw ModuleSettingException("Paramètres du module illisibles : texte JSON non valide.");
    }
    if (!document.is_object()) throw ModuleSettingException("Paramètres du module illisibles : objet JSON attendu.");
    // {"portName":"COM3","openingMethod":null} yields a PortName and no OpeningMethod, while
    // {"port":8888} throws because the number is not text. Members not asked for below are
    // ignored.
    auto member = [&](const char* key) -> std::optional<QString> {
        auto it = document.find(key);
        if (it == document.end() || it->is_null()) return std::nullopt;
        if (!it->is_string())
            throw ModuleSettingException(std::string("Paramètres du module illisibles : « ") + key
                                         + " » doit être un texte.");
        return QString::fromStdString(it->get<std::string>());
    };
    ModuleSetting setting;
    setting.Host = member("host");
    setting.Port = member("port");
    setting.PortName = member("portName");
    setting.OpeningMethod = member("openingMethod");
    return setting;
}
