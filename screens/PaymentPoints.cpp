/*
 * Works out how much of a ticket can be paid with loyalty points. Check stores the method code and
 * the two limits, and the button tests and the label read those stored values, so they are only as
 * fresh as the last Check. Pay runs Check itself before it decides.
 */
#include "PaymentPoints.h"

#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "Contact.h"
#include "Formatting.h"
#include "Item.h"
#include "Loyalty.h"
#include "PaymentMethod.h"

#include <algorithm>

QString SelectedCurrencySymbol()
{
    const auto symbol = CashRegister::GetSelectedCurrencySymbol();
    return symbol && !symbol->isEmpty() ? *symbol : QStringLiteral("€");
}

void PaymentPoints::Check(const CashRegisterReceiptHeader& ticket)
{
    const LoyaltyLimits limits = LoyaltyLimits::Of(ticket);
    methodCode_ = limits.pointsMethodCode;
    payable_ = limits.payableAmountInclVAT;
    customerMax_ = limits.customerMaxAmount;
    if (methodCode_.isEmpty()) return;
    // Each deleted item line payable in points is taken back out: a payable amount of 30 with one
    // such line of 10 leaves 20. The result can reach 0 or less, and Offered then answers false.
    for (const auto& link : ticket.Lines) {
        const auto* line = link.get();
        if (!line || !line->IsDeleted || line->Type != ReceiptLineTypeTexts::Item) continue;
        const auto* item = line->Item.get();
        if (item && item->PayableInPoints) payable_ -= line->AmountInclVAT();
    }
}

bool PaymentPoints::IsPointsMethod(const PaymentMethod& method) const
{
    return !methodCode_.isEmpty() && method.Code == methodCode_;
}

bool PaymentPoints::Offered(double totalInclVAT) const
{
    return customerMax_ > 0 && totalInclVAT > 0 && payable_ > 0;
}

QString PaymentPoints::Label(const PaymentMethod& method, double totalInclVAT) const
{
    if (!IsPointsMethod(method) || !Offered(totalInclVAT)) return method.Libelle;
    // The smaller limit counts: 12 payable and a customer maximum of 8 show 8.
    const double max = std::min(payable_, customerMax_);
    return method.Libelle + QStringLiteral("\n(Max: ") + Fmt::Number(max) + SelectedCurrencySymbol()
        + QStringLiteral(")");
}

PaymentPoints::Outcome PaymentPoints::Pay(const CashRegisterReceiptHeader& ticket, double typed)
{
    Check(ticket);
    LoyaltyLimits capped = LoyaltyLimits::Of(ticket);
    // PointsPayment must see the amount Check reduced, else deleted lines would raise what points
    // can pay.
    capped.payableAmountInclVAT = payable_;
    const auto payment = capped.PointsPayment(typed);
    switch (payment.refusal) {
    case LoyaltyLimits::Refusal::InsufficientPoints: {
        const auto* contact = ticket.Contact.get();
        const auto customer = contact ? LoyaltyCustomer::GetLoyaltyCustomer(contact->CustomerNo) : nullptr;
        // Without a contact or a loyalty customer the message quotes 0.
        const double max = customer ? customer->loyaltyMaxPayableAmount : 0;
        return {std::nullopt, Fmt::Format(Config::NotEnoughLoyaltyMessage, {Fmt::Number(max), SelectedCurrencySymbol()})};
    }
    case LoyaltyLimits::Refusal::NothingPayable: return {std::nullopt, Config::NoItemAvailableLoyaltyMessage};
    case LoyaltyLimits::Refusal::None: break;
    }
    return {payment.amount, QString()};
}
