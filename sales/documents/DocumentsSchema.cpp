#include "Schema.h"

#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "DraftReceiptPrints.h"
#include "ReceiptInvoices.h"

std::vector<const Store::ClassInfo*> DocumentClasses()
{
    return Store::Classes<CashRegisterReceiptHeader, CashRegisterReceiptLine, DraftReceipt, DraftReceiptLine,
                          DraftReceiptPrints, ReceiptInvoices>();
}
