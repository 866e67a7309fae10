#pragma once
// The document arithmetic shared by tickets and quotes, on the document view: every item line
// recomputed, the document discount spread over the lines that may take it, the totals with
// their roundings, the sub-total lines; repricing of the lines; the document discount in a
// wanted kind. The documents' UpdateAmounts/UpdateSubtotals run it in their write rules;
// CashRegisterReceiptHeader gives the same functions under their usual names.

#include "IReceipt.h"

#include <QString>

namespace AmountEngine {

// Recomputes the item lines, spreads the document discount, writes the totals, then the
// sub-totals (the document's UpdateSubtotals). Changes only the document and its lines; a
// stored document needs an open write transaction (UpdateAmounts provides it).
void UpdateAmountsTreatment(IReceipt& receipt);

// Each sub-total line sums the net amounts and the VAT of the item lines between the previous
// sub-total line and itself (unrounded, before the document discount).
void SubtotalsTreatment(IReceipt& receipt);

// Reprices every item line for the document's contact and groups, one write transaction per
// line; then shows "Les prix et remises ont été recalculées." (nothing for a document without
// lines). Must be called outside a write transaction (TransactionStateError otherwise).
void UpdatePriceAndDiscount(IReceipt& receipt);

// The line pricing steps shared by repricing and adding an item: the price-list line, the unit
// price, the line discount and an interim amount (`uom` is the unit of the price lookup; the
// discount lookup uses the line's own unit). The caller holds the write transaction of a
// stored line. A line without item is left as it is.
void PriceLine(IReceipt& receipt, IReceiptLine& line, const QString& uom);

// The document discount as an amount including VAT or as a percentage.
double InvoiceDiscountValueWithType(const IReceipt& receipt, DiscountTypes discountTypeWanted);

// Whether the line may take a share of the document discount: no price-list line, or one that
// allows it, or an item that allows it.
bool IsEligible(const IReceiptLine& line);

} // namespace AmountEngine

// The notification that repricing shows, as a service of the context (the composition root
// provides it; repricing a document with lines requires it).
struct DocumentNotification {
    QString content;
    QString buttonText;
    int durationMs = 0;
};
using DocumentNotifier = ServiceFunction<struct DocumentNotifierTag, void(const DocumentNotification&)>;
