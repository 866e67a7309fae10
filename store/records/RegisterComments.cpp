#include "RegisterComments.h"

#include "ORCRealmConfig.h"
#include "RecordSupport.h"

const Store::ClassInfo& CashRegisterComment::Class()
{
    static const Store::ClassInfo info = Store::ClassBuilder<CashRegisterComment>("CashRegisterComment")
        .Key(&CashRegisterComment::Id, "Id", "id")
        .Field(&CashRegisterComment::Comment, "Comment", "comment")
        .Field(&CashRegisterComment::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Build();
    return info;
}

const Store::ClassInfo& CashRegisterEntriesCategory::Class()
{
    using C = CashRegisterEntriesCategory;
    static const Store::ClassInfo info = Store::ClassBuilder<C>("CashRegisterEntriesCategory")
        .Key(&C::id, "id", "id")
        .Field(&C::code, "code", "code")
        .Field(&C::description, "description", "description")
        .Field(&C::withdrawalAllowed, "withdrawalAllowed", "withdrawalAllowed")
        .Field(&C::depositAllowed, "depositAllowed", "depositAllowed")
        .Field(&C::descriptionMandatory, "descriptionMandatory", "descriptionRequired")
        .Local(&C::lastsync, "lastsync")
        .Build();
    return info;
}

