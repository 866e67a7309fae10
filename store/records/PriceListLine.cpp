#include "PriceListLine.h"

#include "CashRegister.h"
#include "DraftReceipt.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "TicketLinks.h"

#include <QStringList>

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
    static const QDateTime open(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return open;
}

void PriceListLine::Purge(const QString& lastsync)
{
    auto db = ORCRealmConfig::realm();
    std::set<QString> inUse = TicketLinks::FallbackLinesInUse();
    inUse.merge(QuoteLinks::FallbackLinesInUse());
    auto removeStale = [&] {
        auto stale = db->All<PriceListLine>().Where(Store::Field(&PriceListLine::lastsync) != lastsync).ToList();
        for (const auto& line : stale) {
            // A fallback line that an open document still prices with stays: removing it would
            // empty that line's price link. No item links it, so new sales never pick it up.
            if (line->Id.startsWith(QStringLiteral("UNITPRICE_")) && inUse.count(line->Id)) continue;
            db->Remove(line);
        }
    };
    db->Write(removeStale); // joins the caller's open transaction
}
