/*
 * Stores the dimension values of a receipt as separate records, found by ReceiptId and Code rather
 * than by their key. CreateDimension adds, changes or removes a value in its own write
 * transaction, and the two read methods query the same records, one for a single code and the
 * other for the whole receipt as JSON.
 */
#include "Dimension.h"

#include "ORCRealmConfig.h"
#include "RecordSupport.h"

Dimension::Dimension() : Id(NewGuid()) {}

// ReceiptId is indexed because every query here filters on it. Only Code and Value have a JSON
// name, so the key and the receipt stay out of the payload.
const Store::ClassInfo& Dimension::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Dimension>("Dimension")
        .Key(&Dimension::Id, "Id")
        .Local(&Dimension::ReceiptId, "ReceiptId", Store::Indexed)
        .Field(&Dimension::Code, "Code", "code")
        .Field(&Dimension::Value, "Value", "value")
        .Build();
    // clang-format on
    return info;
}

void Dimension::CreateDimension(const QString& code, const QString& value, const QString& ticketId)
{
    using Store::Field;
    auto db = ORCRealmConfig::realm();
    const auto selected = db->All<Dimension>()
                              .Where(Field(&Dimension::ReceiptId) == ticketId && Field(&Dimension::Code) == code)
                              .ToList();
    // A null value counts as empty too, and so removes the records. Without a match nothing is
    // written.
    if (!value.isEmpty()) {
        db->Write([&] {
            if (selected.empty()) {
                auto dimension = std::make_shared<Dimension>();
                dimension->ReceiptId = ticketId;
                dimension->Code = code;
                dimension->Value = value;
                db->Add(dimension);
            } else {
                selected.front()->Value = value;
            }
        });
    } else if (!selected.empty()) {
        db->Write([&] {
            // Every match is removed, so no duplicate of the code can bring the value back.
            for (const auto& dimension : selected) db->Remove(dimension);
        });
    }
}

std::optional<QString> Dimension::ReadTicketDimensionFromCode(const QString& ticketId, const QString& dimensionCode,
                                                              const std::shared_ptr<Store::Database>& db)
{
    using Store::Field;
    const auto dimension = db->All<Dimension>()
                               .Where(Field(&Dimension::ReceiptId) == ticketId
                                      && Field(&Dimension::Code) == dimensionCode)
                               .First();
    // No record gives nullopt, which callers can tell apart from a record whose value is empty.
    if (!dimension) return std::nullopt;
    return dimension->Value;
}

QString Dimension::ReadDimensionsPayload(const QString& ticketId, const std::shared_ptr<Store::Database>& db)
{
    const auto dimensions = db->All<Dimension>().Where(Store::Field(&Dimension::ReceiptId) == ticketId).ToList();
    if (dimensions.empty()) return QStringLiteral("[]");
    Store::JsonOptions options;
    options.omitNull = true;
    options.omitDefaults = true;
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    // A value "10" for code "DEPT" gives [{"code":"DEPT","value":"10"}]; null members are left out
    // of their object.
    for (const auto& dimension : dimensions) payload.push_back(Store::ToJson(*dimension, Dimension::Class(), options));
    return QString::fromStdString(payload.dump());
}
