#include "DraftReceiptLine.h"

#include "DraftReceipt.h"
#include "RecordSupport.h"

DraftReceiptLine::DraftReceiptLine() : Id(NewGuid()) {}

const Store::ClassInfo& DraftReceiptLine::Class()
{
    using L = DraftReceiptLine;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<L>("DraftReceiptLine")
        .Key(&L::Id, "Id", "id")
        .Local(&L::ReceiptNo, "ReceiptNo", Store::Indexed)
        .Local(&L::LineNo, "LineNo")
        .Local(&L::Type, "Type")
        .Local(&L::Quantity, "Quantity")
        .Local(&L::Description, "Description")
        .Local(&L::Unit_of_Measure_Code, "Unit_of_Measure_Code")
        .Local(&L::InvoiceDiscount, "InvoiceDiscount")
        .Local(&L::InvoiceDiscountInclVat, "InvoiceDiscountInclVat")
        .Local(&L::UnitPrice, "UnitPrice")
        .Local(&L::Amount, "Amount")
        .Local(&L::VATPourcentage, "VATPourcentage")
        .Local(&L::SubTotalVATAmount, "SubTotalVATAmount")
        .Local(&L::Weight, "Weight")
        .Local(&L::ReasonCode, "ReasonCode")
        .Local(&L::Item, "Item")
        .Local(&L::DiscountType, "DiscountType")
        .Local(&L::DiscountValue, "DiscountValue")
        .Local(&L::SalesPrice, "SalesPrice")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<IReceipt> DraftReceiptLine::CurrentDocument()
{
    return DraftReceipt::CurrentTicket();
}

QString DraftReceiptLine::TextDecoration() const
{
    return !Item ? QStringLiteral("Strikethrough") : QStringLiteral("None");
}
