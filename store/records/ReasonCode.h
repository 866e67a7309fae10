#pragma once
// The reasons a salesperson gives for changing a line's unit price or discount, downloaded in
// full at each full synchronisation.

#include "Context.h"
#include "Database.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct ReasonCode : Store::Object {
    QString Id; // local key: a new GUID for every object
    QString Code;
    QString Description;
    QString lastsync;

    ReasonCode();
    static const Store::ClassInfo& Class();

    static QCoro::Task<void> DeleteAll();

    // The till action that asks for a reason.
    enum class Action { SetLineDiscount, SetLineUnitPrice, Other };
    // A row of the list dialog.
    struct Choice {
        QString code;
        QString description;
    };
    // The list dialog, a service of the context: (title, rows, pre-selected row) -> the row
    // picked, none when closed.
    using ListPicker = ServiceFunction<struct ReasonCodeListPickerTag,
                                       QCoro::Task<std::optional<Choice>>(QString, std::vector<Choice>,
                                                                          std::optional<Choice>)>;

    // The reason code to write on a line: the default when no reason is required or a default
    // is given, otherwise the salesperson's pick in the list dialog ("Sélection motif remise
    // ligne" / "Sélection motif prix unitaire"), none when it is closed or for another action.
    // `lineReasonCode` is the line's current code, pre-selected in the list.
    static QCoro::Task<std::optional<QString>> CheckReasonCode(bool ReasonMandatory, QString DefaultReasonCode,
                                                               std::optional<QString> lineReasonCode, Action action);

    // Writes `code` (as given, empty included) on the ticket line whose Id is `lineId`, in a
    // write transaction of its own; nothing for an empty `lineId`, for a quote line, or when no
    // ticket line or more than one has that Id.
    static void SetReceiptLineReasonCode(const QString& code, const QString& lineId);
};
