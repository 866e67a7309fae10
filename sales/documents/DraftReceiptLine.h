#pragma once
// A line of a quote: the fields, formulas and texts of a ticket line (ReceiptLineBase), except
// that the deleted mark is not stored (an in-memory flag of the object).

#include "ReceiptLineBase.h"

struct DraftReceiptLine : ReceiptLineBase<DraftReceiptLine> {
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
    double Weight = 0;
    QString ReasonCode;
    Store::Link<::Item> Item;
    // The line's Discount, stored as values.
    int DiscountType = 0;
    double DiscountValue = 0;
    Store::Link<PriceListLine> SalesPrice;
    bool IsDeleted = false; // not stored: false unless the code holding the object sets it

    DraftReceiptLine();

    static const Store::ClassInfo& Class();

    // The current quote, whose sub-total lines HasSubtotalsUnder looks at.
    static std::shared_ptr<IReceipt> CurrentDocument();

    // Always "OddLineColor".
    QString BackgroundColor() const { return QStringLiteral("OddLineColor"); }
    // "Strikethrough" for a line without item, else "None".
    QString TextDecoration() const;
};
