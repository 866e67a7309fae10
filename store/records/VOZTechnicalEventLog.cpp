/*
 * Describes the technical event log to the store, with Id as key and the other eight members as
 * fields under their own names.
 */
#include "VOZTechnicalEventLog.h"

// The description is a local static: built at the first call, then shared, so the returned
// reference stays valid for later callers.
const Store::ClassInfo& VOZTechnicalEventLog::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<VOZTechnicalEventLog>("VOZTechnicalEventLog")
        .Key(&VOZTechnicalEventLog::Id, "Id")
        .Field(&VOZTechnicalEventLog::CashRegisterCode, "CashRegisterCode", "CashRegisterCode")
        .Field(&VOZTechnicalEventLog::DateTime, "DateTime", "DateTime")
        .Field(&VOZTechnicalEventLog::Description, "Description", "Description")
        .Field(&VOZTechnicalEventLog::SalespersonCode, "SalespersonCode", "SalespersonCode")
        .Field(&VOZTechnicalEventLog::DeviceId, "DeviceId", "DeviceId")
        .Field(&VOZTechnicalEventLog::ClientAppVersion, "ClientAppVersion", "ClientAppVersion")
        .Field(&VOZTechnicalEventLog::toPost, "toPost", "toPost")
        .Field(&VOZTechnicalEventLog::EventType, "EventType", "EventType")
        .Build();
    // clang-format on
    return info;
}
