/*
 * Describes to the store how a price list line is kept and read from JSON, and supplies two values
 * that its users share: the key range that selects the fallback lines and the date that stands for
 * an open start or end.
 */
#include "PriceListLine.h"

#include "CashRegister.h"
#include "ORCRealmConfig.h"
#include "Query.h"

#include <QStringList>

Store::Cond PriceListLine::FallbackLines()
{
    // An empty item number leaves the bare prefix, so the range follows any change made in
    // FallbackId.
    const QString prefix = FallbackId(QString());
    QString end = prefix; // the first key after every key that starts with the prefix
    // "UNITPRICE_" ends in U+005F, so the bound becomes "UNITPRICE`" (U+0060): "UNITPRICE_1000"
    // sorts below it. This needs a non-empty prefix and keys ordered by character code.
    end.back() = QChar(end.back().unicode() + 1);
    const auto id = Store::Field(&PriceListLine::Id);
    return id >= prefix && id < end;
}

// Built once, on the first call, and shared by reference afterwards. lastsync is Local, without a
// JSON name, because the download run stamps it.
const Store::ClassInfo& PriceListLine::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<PriceListLine>("PriceListLine")
        .Key(&PriceListLine::Id, "Id", "id")
        .Field(&PriceListLine::priceListCode, "priceListCode", "priceListCode")
        .Field(&PriceListLine::sourceType, "sourceType", "sourceType")
        .Field(&PriceListLine::sourceNo, "sourceNo", "sourceNo")
        .Field(&PriceListLine::amountType, "amountType", "amountType")
        .Field(&PriceListLine::assetType, "assetType", "assetType")
        .Field(&PriceListLine::assetNo, "assetNo", "assetNo", Store::Indexed)
        .Field(&PriceListLine::minimumQuantity, "minimumQuantity", "minimumQuantity")
        .Field(&PriceListLine::unitPrice, "unitPrice", "unitPrice")
        .Field(&PriceListLine::vatBusinessPostingGroupPrice, "vatBusinessPostingGroupPrice", "vatBusinessPostingGroupPrice")
        .Field(&PriceListLine::startingDate, "startingDate", "startingDate")
        .Field(&PriceListLine::endingDate, "endingDate", "endingDate")
        .Field(&PriceListLine::unitofMeasureCode, "unitofMeasureCode", "unitofMeasureCode")
        .Field(&PriceListLine::lineDiscountPercent, "lineDiscountPercent", "lineDiscountPercent")
        .Field(&PriceListLine::allowInvoiceDisc, "allowInvoiceDisc", "allowInvoiceDisc")
        .Field(&PriceListLine::allowLineDiscount, "allowLineDiscount", "allowLineDiscount")
        .Field(&PriceListLine::priceIncludesVAT, "priceIncludesVAT", "priceIncludesVAT")
        .Field(&PriceListLine::startingDateDTO, "startingDateDTO", "startingDateDTO")
        .Field(&PriceListLine::endingDateDTO, "endingDateDTO", "endingDateDTO")
        .Local(&PriceListLine::lastsync, "lastsync", Store::Indexed)
        .Build();
    // clang-format on
    return info;
}

QDateTime PriceListLine::OpenDate()
{
    // Fixed in UTC, so the instant does not shift with the till's time zone.
    static const QDateTime open(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return open;
}

