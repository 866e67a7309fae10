#include "CashRegisterReceiptLine.h"

#include "CashRegisterReceiptHeader.h"
#include "ORCRealmConfig.h"
#include "ReasonCode.h"
#include "RecordSupport.h"

CashRegisterReceiptLine::CashRegisterReceiptLine() : Id(NewGuid()) {}

const Store::ClassInfo& CashRegisterReceiptLine::Class()
{
    using L = CashRegisterReceiptLine;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<L>("CashRegisterReceiptLine")
        .Key(&L::Id, "Id")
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
        .Local(&L::IsDeleted, "IsDeleted")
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

std::shared_ptr<IReceipt> CashRegisterReceiptLine::CurrentDocument()
{
    return CashRegisterReceiptHeader::CurrentTicket();
}

QString CashRegisterReceiptLine::BackgroundColor() const
{
    return IsDeleted ? QStringLiteral("DeletedSalesLineColor") : QStringLiteral("OddLineColor");
}

QString CashRegisterReceiptLine::BackgroundLink() const
{
    return IsDeleted ? QStringLiteral("../../Assets/Deleted.png") : QStringLiteral("");
}

QString CashRegisterReceiptLine::TextDecoration() const
{
    return IsDeleted || !Item ? QStringLiteral("Strikethrough") : QStringLiteral("None");
}

// The reason code picked for a ticket line.
void ReasonCode::SetReceiptLineReasonCode(const QString& code, const QString& lineId)
{
    if (lineId.isEmpty()) return;
    auto db = ORCRealmConfig::realm();
    using L = CashRegisterReceiptLine;
    const auto lines = db->All<L>().Where(Store::Field(&L::Id) == lineId).ToList();
    if (lines.size() != 1) return;
    db->Write([&] { lines.front()->ReasonCode = code; });
}
