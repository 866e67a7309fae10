#include "IReceipt.h"

const Store::ClassInfo& Discount::Class()
{
    static const Store::ClassInfo info = Store::ClassBuilder<Discount>("Discount")
        .Field(&Discount::DiscountType, "DiscountType", "discountType")
        .Field(&Discount::DiscountValue, "DiscountValue", "discountValue")
        .Build();
    return info;
}

namespace CurrentReceipts {
std::shared_ptr<IReceipt> CurrentTicket()
{
    const auto source = Services::Find<CurrentTicketSource>();
    return source ? (*source)() : nullptr;
}
} // namespace CurrentReceipts
