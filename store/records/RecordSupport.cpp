#include "RecordSupport.h"

#include <QUuid>

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

void RequireBody(const nlohmann::json& body)
{
    if (body.is_null()) throw TreatResponseError("TreatResponse:Body cannot be null");
}

void NotImplementedMethod(const QString& method)
{
    throw TreatResponseError("Not implemented parameter requestMethod: " + method.toStdString());
}

QString JsonText(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

const nlohmann::json* CollectionValues(const nlohmann::json& envelope)
{
    if (!envelope.is_object()) return nullptr;
    const auto it = envelope.find("value");
    if (it == envelope.end() || it->is_null()) return nullptr;
    if (!it->is_array()) throw Store::StoreError("The \"value\" of the answer is not an array");
    return &*it;
}

const nlohmann::json& EnvelopeValues(const nlohmann::json& envelope)
{
    // A reply without "value" is not an empty page: taken as one, the records it should have
    // brought would be purged or replaced by nothing.
    const nlohmann::json* values = CollectionValues(envelope);
    if (!values) throw Store::StoreError("The answer is not a collection of records");
    return *values;
}

QString EnvelopeNextLink(const nlohmann::json& envelope)
{
    if (!envelope.is_object()) return {};
    const auto it = envelope.find("@odata.nextLink");
    if (it == envelope.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

Store::Durability PageDurability(const nlohmann::json& envelope)
{
    return EnvelopeNextLink(envelope).trimmed().isEmpty() ? Store::Durability::Full : Store::Durability::Relaxed;
}
