#include "DraftReceiptPrints.h"

#include "ORCRealmConfig.h"
#include "Query.h"

#include <utility>

DraftReceiptPrints::DraftReceiptPrints(QString id, QString no, QString type, QString base64Pdf)
    : Id(std::move(id)), No(std::move(no)), Type(std::move(type)), Base64Pdf(std::move(base64Pdf))
{
}

const Store::ClassInfo& DraftReceiptPrints::Class()
{
    using P = DraftReceiptPrints;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<P>("DraftReceiptPrints")
        .Key(&P::Id, "Id", "id")
        .Field(&P::No, "No", "no")
        .Field(&P::Type, "Type", "type")
        .Field(&P::Base64Pdf, "Base64Pdf", "base64Pdf")
        .Local(&P::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<DraftReceiptPrints> DraftReceiptPrints::FindFromNo(const QString& No)
{
    return ORCRealmConfig::realm()
        ->All<DraftReceiptPrints>()
        .Where(Store::Field(&DraftReceiptPrints::No) == No)
        .First();
}
