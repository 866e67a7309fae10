#pragma once
// The PDF of a quote as Business Central renders it ("draftReceiptPrint"), kept after its
// download so that the print option opens the last one downloaded.

#include "Database.h"

#include <QString>

#include <memory>

struct DraftReceiptPrints : Store::Object {
    QString Id; // the quote's key in Business Central
    QString No; // the quote's number
    QString Type;
    QString Base64Pdf;
    QString lastsync;

    DraftReceiptPrints() = default;
    DraftReceiptPrints(QString id, QString no, QString type, QString base64Pdf);

    static const Store::ClassInfo& Class();

    // The first stored print whose No is `No`; none when there is none.
    static std::shared_ptr<DraftReceiptPrints> FindFromNo(const QString& No);
};
