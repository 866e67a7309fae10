#pragma once
// The dimension values of a ticket or quote, kept only locally and sent inside the receipt body.

#include "Database.h"
#include "ORCRealmConfig.h"

#include <QString>

#include <optional>

struct Dimension : Store::Object {
    QString Id; // local key: a new GUID for every object
    QString ReceiptId;
    QString Code;
    QString Value;

    Dimension();
    static const Store::ClassInfo& Class();

    // Sets the receipt's value of the dimension `code`; an empty value removes it.
    static void CreateDimension(const QString& code, const QString& value, const QString& ticketId);
    static std::optional<QString> ReadTicketDimensionFromCode(
        const QString& ticketId, const QString& dimensionCode,
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The compact JSON array of the receipt's values ({"code","value"} each), "[]" without any.
    static QString ReadDimensionsPayload(const QString& ticketId,
                                         const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};
