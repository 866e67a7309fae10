/*
 * Gives the ticket record its storage description, its starting state and the values shown about
 * it. A new ticket numbers itself with its own key, and that pair is what the payment lookup in
 * the cash entries uses to work out the amount still due. The open or validated state drives both
 * the state text and the visibility of the cancellation. The ticket being worked on is held by the
 * context's CurrentDocuments, so the two static accessors share one slot.
 */
#include "CashRegisterReceiptHeader.h"

#include "CashRegisterEntries.h"
#include "Clock.h"
#include "RecordSupport.h"

// A value outside the three enumerators falls through the switch and gives a null string.
QString SendByEmailCodeText(SendByEmailCodes code)
{
    switch (code) {
    case SendByEmailCodes::receipt: return QStringLiteral("receipt");
    case SendByEmailCodes::invoice: return QStringLiteral("invoice");
    case SendByEmailCodes::quote: return QStringLiteral("quote");
    }
    return {};
}

// No copies Id, which works because members are initialised in declaration order and Id is
// declared first; swapping the two declarations would break it.
CashRegisterReceiptHeader::CashRegisterReceiptHeader()
    : Id(NewGuid()), No(Id), PostingDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC))
{
}

// Built on the first call and then shared by reference. No is the one member indexed besides the
// key.
const Store::ClassInfo& CashRegisterReceiptHeader::Class()
{
    using H = CashRegisterReceiptHeader;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<H>("CashRegisterReceiptHeader")
        .Key(&H::Id, "Id")
        .Local(&H::No, "No", Store::Indexed)
        .Local(&H::Lines, "Lines")
        .Local(&H::Contact, "Contact")
        .Local(&H::DiscountType, "DiscountType")
        .Local(&H::DiscountValue, "DiscountValue")
        .Local(&H::IsTaxeIncluded, "IsTaxeIncluded")
        .Local(&H::PriceBeforeInvoiceDiscount, "PriceBeforeInvoiceDiscount")
        .Local(&H::TotalAmountInclVAT, "TotalAmountInclVAT")
        .Local(&H::TotalAmount, "TotalAmount")
        .Local(&H::TotalQuantity, "TotalQuantity")
        .Local(&H::TotalDRMItems, "TotalDRMItems")
        .Local(&H::TotalVATAmount, "TotalVATAmount")
        .Local(&H::TotalWeight, "TotalWeight")
        .Local(&H::VatBusinessPostingGroup, "VatBusinessPostingGroup")
        .Local(&H::GenBusinessPostingGroup, "GenBusinessPostingGroup")
        .Local(&H::CustomerDiscountGroup, "CustomerDiscountGroup")
        .Local(&H::CustomerPriceGroup, "CustomerPriceGroup")
        .Local(&H::Validated, "Validated")
        .Local(&H::toPost, "toPost")
        .Local(&H::SendByEmail, "SendByEmail")
        .Local(&H::CashRegisterCode, "CashRegisterCode")
        .Local(&H::SalespersonCode, "SalespersonCode")
        .Local(&H::fullyPaid, "fullyPaid")
        .Local(&H::CreationDateTime, "CreationDateTime")
        .Local(&H::PostingDateTime, "PostingDateTime")
        .Local(&H::InvoiceDiscountAmount, "InvoiceDiscountAmount")
        .Local(&H::InvoiceDiscountAmountIncludingVat, "InvoiceDiscountAmountIncludingVat")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<CashRegisterReceiptHeader> CashRegisterReceiptHeader::CurrentTicket()
{
    return CurrentDocuments::Of().CurrentTicket;
}

void CashRegisterReceiptHeader::SetCurrentTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket)
{
    CurrentDocuments::Of().CurrentTicket = std::move(ticket);
}

double CashRegisterReceiptHeader::LeftToPay() const
{
    // None when there are no payments to sum, and then the whole total is due. Only the paid sum
    // is rounded: a total of 50.00 with 30.004 paid leaves 50.00 - 30.00 = 20.00. Paying more than
    // the total gives a negative result.
    const auto paid = CashRegisterEntries::TicketPayments(No, Id);
    return TotalAmountInclVAT - (paid ? RoundHalfAwayFromZero(*paid, 2) : 0.0);
}

QString CashRegisterReceiptHeader::LeftToPayStr() const
{
    return Tools::FormatToMonetary(LeftToPay());
}

QString CashRegisterReceiptHeader::StateString() const
{
    return Validated ? QStringLiteral("Validé") : QStringLiteral("En cours");
}

QString CashRegisterReceiptHeader::CreationDateStr() const
{
    const QDateTime local = CreationDateTime.toLocalTime();
    // Both sides are converted to local time before the dates are compared. At UTC+2, a ticket
    // made at 22:30 UTC on the 4th counts as made on the 5th, at 00:30.
    const bool today = local.date() == Time::Clock().Now().toLocalTime().date();
    return today
        ? Tools::FormatDateHour(CreationDateTime)
        : Tools::FormatDateSmall(CreationDateTime) + QStringLiteral(" ") + Tools::FormatDateHour(CreationDateTime);
}

Visibility CashRegisterReceiptHeader::VisibilityCrMemoCancellation() const
{
    return Validated ? Visibility::Visible : Visibility::Collapsed;
}
