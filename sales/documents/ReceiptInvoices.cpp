/*
 * Maps stored invoices to their class, keyed by Id, and finds one by ticket number or removes them
 * all through the shared realm.
 */
#include "ReceiptInvoices.h"

#include "ORCRealmConfig.h"
#include "Query.h"

#include <functional>

const Store::ClassInfo& ReceiptInvoices::Class()
{
    using P = ReceiptInvoices;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<P>("ReceiptInvoices")
        .Key(&P::Id, "Id", "id")
        .Field(&P::No, "No", "no")
        .Field(&P::Base64Pdf, "Base64Pdf", "base64Pdf")
        .Local(&P::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<ReceiptInvoices> ReceiptInvoices::FindFromNo(const QString& No)
{
    // An empty number would match an invoice stored without one, so it finds nothing.
    if (No.isEmpty()) return nullptr;
    return ORCRealmConfig::realm()->All<ReceiptInvoices>().Where(Store::Field(&ReceiptInvoices::No) == No).First();
}

QCoro::Task<void> ReceiptInvoices::DeleteAll()
{
    auto db = ORCRealmConfig::realm();
    // The body keeps its own copy of db for whenever the write runs it.
    std::function<void()> body = [db] { db->All<ReceiptInvoices>().Remove(); };
    co_await db->WriteAsync(std::move(body));
}
