#include "AppVersion.h"

#include <QStringDecoder>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <limits>

std::optional<AppVersion> AppVersion::Parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    AppVersion version;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 10) return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9') return std::nullopt;
        bool ok = false;
        const qulonglong value = part.toULongLong(&ok);
        if (!ok || value > qulonglong(std::numeric_limits<int>::max())) return std::nullopt;
        version.parts_.push_back(unsigned(value));
    }
    return version;
}

QString AppVersion::ToString() const
{
    QStringList parts;
    for (const unsigned part : parts_) parts << QString::number(part);
    return parts.join(QLatin1Char('.'));
}

namespace {

nlohmann::json ParseObject(const QByteArray& text, const char* what)
{
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_object()) throw VersionDocumentError(std::string(what) + " is not a JSON object");
    return json;
}

QString TextMember(const nlohmann::json& object, const char* key, const char* what)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw VersionDocumentError(std::string(what) + ": \"" + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

ORCAppVersion ORCAppVersion::FromJson(const QByteArray& text)
{
    const auto json = ParseObject(text, "The update manifest");
    ORCAppVersion manifest;
    manifest.version = TextMember(json, "version", "The update manifest");
    manifest.downloadLink = TextMember(json, "downloadLink", "The update manifest");
    manifest.minServerVersion = TextMember(json, "minServerVersion", "The update manifest");
    return manifest;
}

AppVersion MinServerVersionOf(const QByteArray& resource)
{
    const auto encoding = QStringConverter::encodingForData(resource).value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding, QStringConverter::Flag::Stateless);
    const QString text = decode(resource);
    if (decode.hasError()) throw VersionDocumentError("The server configuration is not valid text");
    const auto json = ParseObject(text.toUtf8(), "The server configuration");
    const QString minimum = TextMember(json, "minServerVersion", "The server configuration");
    const auto version = AppVersion::Parse(minimum);
    if (!version)
        throw VersionDocumentError("The server configuration's minServerVersion \"" + minimum.left(64).toStdString()
                                   + "\" is not a version");
    return *version;
}
