#pragma once
// The invoice of one posted ticket as Business Central renders it ("receiptInvoices"), kept
// after its download so that the ticket lists print it again without asking; every one is
// removed when the register is closed.

#include "Database.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

struct ReceiptInvoices : Store::Object {
    QString Id; // the ticket's key in Business Central
    QString No; // the ticket's number
    QString Base64Pdf;
    QString lastsync;

    static const Store::ClassInfo& Class();

    // The first stored invoice whose No is `No`; none when there is none.
    static std::shared_ptr<ReceiptInvoices> FindFromNo(const QString& No);
    // Removes every stored invoice in one write transaction (off the UI thread when it can).
    static QCoro::Task<void> DeleteAll();
};
