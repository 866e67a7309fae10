/*
 * Describes a discount's stored fields and fetches the open ticket through an optional context
 * service.
 */
#include "IReceipt.h"

const Store::ClassInfo& Discount::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Discount>("Discount")
        .Field(&Discount::DiscountType, "DiscountType", "discountType")
        .Field(&Discount::DiscountValue, "DiscountValue", "discountValue")
        .Build();
    // clang-format on
    return info;
}

namespace CurrentReceipts {
std::shared_ptr<IReceipt> CurrentTicket()
{
    const auto source = Services::Find<CurrentTicketSource>();
    // The source is called afresh each time, so no ticket is cached here.
    return source ? (*source)() : nullptr;
}
} // namespace CurrentReceipts
