#include "RegisterComments.h"

#include "ORCRealmConfig.h"
#include "RecordSupport.h"

const Store::ClassInfo& CashRegisterComment::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<CashRegisterComment>("CashRegisterComment")
        .Key(&CashRegisterComment::Id, "Id", "id")
        .Field(&CashRegisterComment::Comment, "Comment", "comment")
        .Field(&CashRegisterComment::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& CashRegisterEntriesCategory::Class()
{
    using C = CashRegisterEntriesCategory;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("CashRegisterEntriesCategory")
        .Key(&C::id, "id", "id")
        .Field(&C::code, "code", "code")
        .Field(&C::description, "description", "description")
        .Field(&C::withdrawalAllowed, "withdrawalAllowed", "withdrawalAllowed")
        .Field(&C::depositAllowed, "depositAllowed", "depositAllowed")
        .Field(&C::descriptionMandatory, "descriptionMandatory", "descriptionRequired")
        .Local(&C::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}
