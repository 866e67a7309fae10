#include "PriceListLine.h"

#include "CashRegister.h"
#include "ORCRealmConfig.h"
#include "Query.h"

#include "BcJson.h"

#include <QStringList>

const Store::ClassInfo& PriceListLine::Class()
{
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
    return info;
}

QDateTime PriceListLine::OpenDate()
{
    static const QDateTime open(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return open;
}

namespace {

const QString kNoDate = QStringLiteral("0001-01-01");

// The server's date text "yyyy-MM-dd" at `time`, in UTC; an error for a text that is not a
// date, so that the whole reply is abandoned. Built directly in UTC: a local-time parse would
// look up the time zone for every line.
QDateTime ParseUtc(const QString& date, QTime time)
{
    QDate day;
    const auto digits = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = date[i].unicode();
            if (c < u'0' || c > u'9') return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (date.size() == 10 && date[4] == u'-' && date[7] == u'-') {
        const int year = digits(0, 4), month = digits(5, 2), dayOfMonth = digits(8, 2);
        if (year > 0 && month >= 0 && dayOfMonth >= 0) day = QDate(year, month, dayOfMonth);
    }
    if (!day.isValid())
        throw std::runtime_error("String '" + (date + time.toString(QStringLiteral(" HH:mm:ss"))).toStdString()
                                 + "' was not recognized as a valid DateTime.");
    return QDateTime(day, time, Qt::UTC);
}

} // namespace

void PriceListLine::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                  const QString&)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    PutDownloadedPage<PriceListLine>(*ORCRealmConfig::realm(), Body, [&](PriceListLine& line) {
        const QString start = line.startingDate.isEmpty() ? kNoDate : line.startingDate;
        const QString end = line.endingDate.isEmpty() ? kNoDate : line.endingDate;
        line.startingDateDTO = ParseUtc(start, QTime(0, 0));
        line.endingDateDTO = ParseUtc(end, end == kNoDate ? QTime(0, 0) : QTime(23, 59, 59));
        line.lastsync = lastsync;
    });
}

std::optional<QString> PriceListLine::FiltersFor(const QString& priceList)
{
    if (priceList.isEmpty()) return std::nullopt;
    // Each code is one OData literal (quotes doubled, percent-encoded) with '+' for a blank.
    auto clause = [](const QString& code) {
        return QStringLiteral("priceListCode eq ") + OData::Literal(code).replace(QStringLiteral("%20"), QStringLiteral("+"));
    };
    const QStringList pieces = priceList.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    QString filter = QStringLiteral("?$filter=") + clause(pieces.front());
    for (qsizetype i = 1; i < pieces.size(); ++i) filter += QStringLiteral(" or ") + clause(pieces[i]);
    return filter;
}

std::optional<QString> PriceListLine::GetPriceListLineFilters()
{
    const auto reg = CashRegister::GetCashRegisterSelected();
    if (!reg) return std::nullopt;
    return FiltersFor(reg->priceList);
}

void PriceListLine::Purge(const QString& lastsync)
{
    auto db = ORCRealmConfig::realm();
    const auto users = Services::Find<FallbackLinesInUse>();
    const std::set<QString> inUse = users ? (*users)() : std::set<QString>();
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
