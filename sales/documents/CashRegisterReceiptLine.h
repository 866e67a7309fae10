#pragma once
// A line of a ticket: an item sold or taken back, a comment or a sub-total, with its own amount
// arithmetic (ReceiptLineBase). It belongs to the ticket whose Lines list holds it; ReceiptNo
// repeats the ticket's No for queries by number (see store/README.md).

#include "ReceiptLineBase.h"

struct CashRegisterReceiptLine : ReceiptLineBase<CashRegisterReceiptLine> {
    QString Id; // key: a new local GUID
    QString ReceiptNo;
    int LineNo = 0;
    QString Type;
    double Quantity = 0;
    QString Description;
    QString Unit_of_Measure_Code;
    double InvoiceDiscount = 0;
    double InvoiceDiscountInclVat = 0;
    double UnitPrice = 0;
    double Amount = 0;
    double VATPourcentage = 0;
    double SubTotalVATAmount = 0;
    bool IsDeleted = false;
    double Weight = 0;
    QString ReasonCode;
    Store::Link<::Item> Item;
    // The line's Discount, stored as values.
    int DiscountType = 0;
    double DiscountValue = 0;
    Store::Link<PriceListLine> SalesPrice;

    // A new line: a new Id and no discount.
    CashRegisterReceiptLine();

    static const Store::ClassInfo& Class();

    // The current ticket, whose sub-total lines HasSubtotalsUnder looks at.
    static std::shared_ptr<IReceipt> CurrentDocument();

    // "DeletedSalesLineColor" for a line marked deleted, else "OddLineColor" (brush resources).
    QString BackgroundColor() const;
    // "../../Assets/Deleted.png" for a line marked deleted, else "".
    QString BackgroundLink() const;
    // "Strikethrough" for a line marked deleted or without item, else "None".
    QString TextDecoration() const;
    QString ToString() const { return QStringLiteral(""); }
};
