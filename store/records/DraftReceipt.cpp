/*
 * Builds quotes, describes how they are stored and gives access to the one being worked on. A
 * default-constructed quote has only its identity and type; Bare adds the salesperson, and neither
 * writes to the store. The current quote is held in the context's CurrentDocuments, shared by the
 * getter and the setter.
 */
#include "DraftReceipt.h"

#include "RecordSupport.h"
#include "SalesPerson.h"

// No copies Id, which is safe only because Id is declared first: members are initialised in
// declaration order, whatever the order written here. Swapping the declarations would copy an Id
// not yet constructed.
DraftReceipt::DraftReceipt() : Id(NewGuid()), No(Id), ReceiptType(QStringLiteral("Quote")) {}

std::shared_ptr<DraftReceipt> DraftReceipt::Bare()
{
    auto quote = std::make_shared<DraftReceipt>();
    if (const auto person = SalesPerson::GetConnectedSalesPerson()) quote->SalespersonCode = person->Code;
    return quote;
}

// Every member is Local, without a JSON name. The static is built at the first call, and later
// calls return the same object.
const Store::ClassInfo& DraftReceipt::Class()
{
    using Q = DraftReceipt;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Q>("DraftReceipt")
        .Key(&Q::Id, "Id")
        .Local(&Q::No, "No", Store::Indexed)
        .Local(&Q::ReceiptType, "ReceiptType")
        .Local(&Q::Lines, "Lines")
        .Local(&Q::Contact, "Contact")
        .Local(&Q::DiscountType, "DiscountType")
        .Local(&Q::DiscountValue, "DiscountValue")
        .Local(&Q::IsTaxeIncluded, "IsTaxeIncluded")
        .Local(&Q::PriceBeforeInvoiceDiscount, "PriceBeforeInvoiceDiscount")
        .Local(&Q::TotalAmountInclVAT, "TotalAmountInclVAT")
        .Local(&Q::TotalAmount, "TotalAmount")
        .Local(&Q::TotalQuantity, "TotalQuantity")
        .Local(&Q::TotalDRMItems, "TotalDRMItems")
        .Local(&Q::TotalVATAmount, "TotalVATAmount")
        .Local(&Q::TotalWeight, "TotalWeight")
        .Local(&Q::VatBusinessPostingGroup, "VatBusinessPostingGroup")
        .Local(&Q::GenBusinessPostingGroup, "GenBusinessPostingGroup")
        .Local(&Q::CustomerDiscountGroup, "CustomerDiscountGroup")
        .Local(&Q::CustomerPriceGroup, "CustomerPriceGroup")
        .Local(&Q::lastsync, "lastsync")
        .Local(&Q::toPost, "toPost")
        .Local(&Q::SendByEmail, "SendByEmail")
        .Local(&Q::CashRegisterCode, "CashRegisterCode")
        .Local(&Q::SalespersonCode, "SalespersonCode")
        .Local(&Q::DocumentDateTime, "DocumentDateTime")
        .Local(&Q::InvoiceDiscountAmount, "InvoiceDiscountAmount")
        .Local(&Q::InvoiceDiscountAmountIncludingVat, "InvoiceDiscountAmountIncludingVat")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<DraftReceipt> DraftReceipt::CurrentTicket()
{
    return CurrentDocuments::Of().CurrentQuote;
}

void DraftReceipt::SetCurrentTicket(std::shared_ptr<DraftReceipt> quote)
{
    // This replaces the shared pointer only; a quote still held elsewhere lives on.
    CurrentDocuments::Of().CurrentQuote = std::move(quote);
}

double DraftReceipt::LeftToPay() const
{
    // Throwing keeps a caller that handles documents through the base class from taking a returned
    // 0 for a settled ticket.
    throw InvalidOperationError("A quote has nothing to pay");
}

QString DraftReceipt::ListCashRegisterCode() const
{
    // Turns a null code into an empty, non-null string; other codes pass unchanged.
    return CashRegisterCode.isNull() ? QStringLiteral("") : CashRegisterCode;
}
