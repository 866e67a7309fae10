#include "IReceipt.h"

const Store::ClassInfo& Discount::Class()
{
    static const Store::ClassInfo info = Store::ClassBuilder<Discount>("Discount")
        .Field(&Discount::DiscountType, "DiscountType", "discountType")
        .Field(&Discount::DiscountValue, "DiscountValue", "discountValue")
        .Build();
    return info;
}

namespace {
std::shared_ptr<IReceipt>& Current()
{
    static std::shared_ptr<IReceipt> current;
    return current;
}
} // namespace

namespace CurrentReceipts {
std::shared_ptr<IReceipt> CurrentTicket() { return Current(); }
void SetCurrentTicket(std::shared_ptr<IReceipt> ticket) { Current() = std::move(ticket); }
} // namespace CurrentReceipts
