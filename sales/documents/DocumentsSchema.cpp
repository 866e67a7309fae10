#include "DocumentsSchema.h"

#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "DraftReceiptPrints.h"
#include "ORCRealmConfig.h"
#include "ReceiptInvoices.h"

std::vector<const Store::ClassInfo*> DocumentClasses()
{
    return Store::Classes<CashRegisterReceiptHeader, CashRegisterReceiptLine, DraftReceipt, DraftReceiptLine,
                          DraftReceiptPrints, ReceiptInvoices>();
}

extern "C" void till_sales_documents_schema() {}

namespace {

// Before main, before any file is opened: a file opened without these classes would drop their
// tables.
const bool added = [] {
    ORCRealmConfig::AddPersistedClasses(DocumentClasses);
    ORCRealmConfig::AddPersistedClasses(ActivityAndStatisticsClasses);
    return true;
}();

} // namespace
