/*
 * Keeps sales totals per register and salesperson in three stored tables: by day, by month and
 * item, and by month as revenue. SalesStatistics::CountTicket feeds all three through their
 * CreateOrUpdate methods, which find or add the row of the current period and add to it.
 * CreateStats empties a monthly table and refills it, from validated tickets for items and from
 * journal entries for revenue; the daily table is fed by increments only. GetCurrentStats reads
 * one salesperson's rows or sums them over the whole register. Increments count for whoever is
 * signed in, rebuilds for the salesperson stored on the ticket or entry.
 */
#include "SalesStatistics.h"

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "EnumDescription.h"
#include "ORCRealmConfig.h"
#include "Telemetry.h"
#include "ToolsFormat.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

using Store::Field;

std::shared_ptr<Store::Database> Db()
{
    return ORCRealmConfig::realm();
}

// Periods follow local time: 23:30 UTC on 31 January is already 1 February for a till at UTC+1,
// and the sale counts there.
QDateTime LocalNow()
{
    return Time::Clock().Now().toLocalTime();
}

// Day rows are found by exact text, so a date passed to DailyStatistic::GetCurrentStats must have
// this same form.
QString Today()
{
    return LocalNow().toString(QStringLiteral("yyyy-MM-dd"));
}

// The month's rebuild writes its key in this same format; if the two differed, increments would
// start second rows beside the rebuilt ones.
QString ThisMonth()
{
    return LocalNow().toString(QStringLiteral("yyyy-MM"));
}

// The revenue table's month of a local date: its first day at 00:00 with offset zero.
QDateTime MonthLabel(const QDate& localDate)
{
    // The local year and month are kept and only labelled UTC. Converting instead would turn
    // midnight of 1 March at UTC+1 into a moment in February and put the revenue in the wrong
    // month.
    return QDateTime(QDate(localDate.year(), localDate.month(), 1), QTime(0, 0), Qt::UTC);
}

// The register and the salesperson an increment counts for.
struct IncrementKey {
    QString registerCode;
    QString salesperson;
};

// Read without refreshing the handle: an increment may join the caller's write transaction (a
// validation, a copy of a ticket).
IncrementKey RequireIncrementKey()
{
    // Both parts of the key are required. The callers ask for it before they write, so a missing
    // register or salesperson throws before that call has touched a row.
    const auto selected = CashRegister::GetCashRegisterSelectedNoRefresh(*Db());
    if (!selected) throw SalesStatisticsError("No cash register is selected");
    const auto code = Services::Get<SignedInSalesperson>()();
    if (!code) throw SalesStatisticsError("No salesperson is signed in");
    return {selected->Code, *code};
}

// The salesperson whose rows a read keeps: none for the whole register (crstats, or nobody
// signed in).
std::optional<QString> ReadSalesperson(bool crstats)
{
    if (crstats) return std::nullopt;
    // Also empty when nobody is signed in, in which case a read falls back to the register's
    // totals.
    return Services::Get<SignedInSalesperson>()();
}

// Runs a rebuild, reporting a failure by telemetry with the class's name.
BaseResult RunRebuild(const char* className, const std::function<void()>& rebuild)
{
    // Failures of any kind end here and come back as a result with a message, so a failed rebuild
    // does not throw at the caller.
    try {
        rebuild();
        return {true, QString()};
    } catch (...) {
        // The exception has to be captured inside the handler; both the message and the detailed
        // text are then taken from it.
        const auto failure = std::current_exception();
        const QString message = Config::MessageOf(failure);
        AppInsightsHelper::AITrackEvent(AIEvents::Exception, Config::ReadDeepException(failure), std::nullopt, message,
                                        QString::fromUtf8(className), QStringLiteral("CreateStats"));
        return {false, message};
    }
}

} // namespace

// ---- DailyStatistic ----

DailyStatistic::DailyStatistic() : Id(NewGuid()) {}

// Describes the stored fields once, on first use. Date carries the index, and both the increment
// and the read filter on it.
const Store::ClassInfo& DailyStatistic::Class()
{
    using D = DailyStatistic;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<D>("DailyStatistic")
        .Field(&D::Id, "Id", "id")
        .Field(&D::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Field(&D::SalespersonCode, "SalespersonCode", "salespersonCode")
        .Field(&D::Date, "Date", "date", Store::Indexed)
        .Field(&D::TotalNewCustomers, "TotalNewCustomers", "totalNewCustomers")
        .Field(&D::TotalSoldItems, "TotalSoldItems", "totalSoldItems")
        .Field(&D::TotalNewOrders, "TotalNewOrders", "totalNewOrders")
        .Field(&D::TotalAmount, "TotalAmount", "totalAmount")
        .Build();
    // clang-format on
    return info;
}

// The amounts are added to the row, not set, so negative values take an earlier count back.
void DailyStatistic::CreateOrUpdate(int newcustomer, double solditems, int neworders, double amount)
{
    using D = DailyStatistic;
    const auto key = RequireIncrementKey();
    const QString day = Today();
    auto db = Db();
    // The search and the possible Add share one write, which keeps a single row for each day,
    // register and salesperson.
    db->Write([&] {
        auto row = db->All<D>()
                       .Where(Field(&D::Date) == day && Field(&D::CashRegisterCode) == key.registerCode
                              && Field(&D::SalespersonCode) == key.salesperson)
                       .First();
        if (!row) {
            row = std::make_shared<D>();
            row->Date = day;
            row->CashRegisterCode = key.registerCode;
            row->SalespersonCode = key.salesperson;
            db->Add(row);
        }
        // Runs for a new row as well as a found one; a new row is already added at this point and
        // gets its first totals in the same write.
        row->TotalNewCustomers += newcustomer;
        row->TotalSoldItems += solditems;
        row->TotalNewOrders += neworders;
        row->TotalAmount += amount;
    });
}

// The result is never null. Without a register or a matching row it is a fresh, unstored object;
// for a salesperson with sales it is the stored row itself.
std::shared_ptr<DailyStatistic> DailyStatistic::GetCurrentStats(const QString& date, bool crstats)
{
    using D = DailyStatistic;
    const QString day = date.isEmpty() ? Today() : date;
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected) return std::make_shared<D>();
    const auto
        rows = Db()->All<D>().Where(Field(&D::Date) == day && Field(&D::CashRegisterCode) == selected->Code).ToList();
    if (const auto salesperson = ReadSalesperson(crstats)) {
        // The first match is enough, since increments keep one row per key.
        for (const auto& row : rows)
            if (row->SalespersonCode == *salesperson) return row;
        return std::make_shared<D>();
    }
    // The sum goes into an unstored object, which leaves the table unchanged. Only the totals are
    // filled; date, register and salesperson are not set.
    auto total = std::make_shared<D>();
    for (const auto& row : rows) {
        total->TotalNewCustomers += row->TotalNewCustomers;
        total->TotalSoldItems += row->TotalSoldItems;
        total->TotalNewOrders += row->TotalNewOrders;
        total->TotalAmount += row->TotalAmount;
    }
    return total;
}

// ---- MonthlyStatistic ----

MonthlyStatistic::MonthlyStatistic() : Id(NewGuid()) {}

// One row stands for one item, month, register and salesperson, with Date as "yyyy-MM" text.
const Store::ClassInfo& MonthlyStatistic::Class()
{
    using M = MonthlyStatistic;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<M>("MonthlyStatistic")
        .Field(&M::Id, "Id", "id")
        .Field(&M::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Field(&M::Date, "Date", "date", Store::Indexed)
        .Field(&M::SalespersonCode, "SalespersonCode", "salespersonCode")
        .Field(&M::ItemNo, "ItemNo", "itemNo")
        .Field(&M::ItemDescription, "ItemDescription", "itemDescription")
        .Field(&M::ItemQty, "ItemQty", "itemQty")
        .Field(&M::TotalAmount, "TotalAmount", "totalAmount")
        .Build();
    // clang-format on
    return info;
}

QString MonthlyStatistic::TotalAmountStr() const
{
    return Tools::FormatToMonetary(TotalAmount);
}

// Finds or adds the row as the daily increment does, with the item number as a further part of the
// key.
void MonthlyStatistic::CreateOrUpdate(const QString& itemNo, const QString& itemDescription, double qty, double amount)
{
    using M = MonthlyStatistic;
    const auto key = RequireIncrementKey();
    const QString month = ThisMonth();
    auto db = Db();
    db->Write([&] {
        auto row = db->All<M>()
                       .Where(Field(&M::Date) == month && Field(&M::ItemNo) == itemNo
                              && Field(&M::CashRegisterCode) == key.registerCode
                              && Field(&M::SalespersonCode) == key.salesperson)
                       .First();
        if (!row) {
            row = std::make_shared<M>();
            row->Date = month;
            row->ItemNo = itemNo;
            // The description is taken when the row is made. Later increments leave it alone, so a
            // renamed item shows its new name only after a rebuild or in a new month.
            row->ItemDescription = itemDescription;
            row->CashRegisterCode = key.registerCode;
            row->SalespersonCode = key.salesperson;
            db->Add(row);
        }
        row->ItemQty += qty;
        row->TotalAmount += amount;
    });
}

BaseResult MonthlyStatistic::CreateStats(const StatisticsProgress& downloadPage)
{
    using M = MonthlyStatistic;
    using H = CashRegisterReceiptHeader;
    const auto selected = CashRegister::GetCashRegisterSelected();
    // A missing register is reported as a failed result here, whereas an increment throws.
    if (!selected) return {false, QStringLiteral("No cash register is selected")};
    // Called outside RunRebuild, so an exception from the callback reaches the caller.
    if (downloadPage) downloadPage(QStringLiteral("Mise à jour des statistiques mensuelles"));
    const QString registerCode = selected->Code;
    return RunRebuild("MonthlyStatistic", [registerCode] {
        // The current month of the till's clock, as the increments count it: from its first
        // local midnight up to, not including, the next month's.
        const QDate today = LocalNow().date();
        const QDate first(today.year(), today.month(), 1);
        const QDateTime start(first, QTime(0, 0), Qt::LocalTime);
        // Counted from the first of the month, so the step is never shortened by month length, and
        // December leads to January of the next year.
        const QDateTime end(first.addMonths(1), QTime(0, 0), Qt::LocalTime);
        const QString month = first.toString(QStringLiteral("yyyy-MM"));
        auto db = Db();
        db->Write([&] {
            // Clears the rows of every register and month, while only the selected register's
            // current month is filled again. Clearing and refilling share one write.
            db->RemoveAll<M>();
            // Only validated tickets count: an open ticket (a correction's reopened copy among
            // them) is no sale.
            const auto tickets = db->All<H>()
                                     .Where(Field(&H::CashRegisterCode) == registerCode && Field(&H::Validated) == true
                                            && Field(&H::PostingDateTime) >= start && Field(&H::PostingDateTime) < end)
                                     .ToList();
            std::map<std::tuple<QString, QString>, std::shared_ptr<M>> rows; // (item, salesperson)
            for (const auto& ticket : tickets) {
                for (const auto& line : ticket->GetNonDeletedLines()) {
                    if (line->Type != ReceiptLineTypeTexts::Item) continue;
                    const auto* item = line->Item.get();
                    if (!item || item->No.isEmpty()) continue;
                    // A missing key yields a null pointer stored in the map. The reference lets
                    // the new row be put in that place, so later lines of the same item and
                    // salesperson find it.
                    auto& row = rows[{item->No, ticket->SalespersonCode}];
                    if (!row) {
                        row = std::make_shared<M>();
                        row->Date = month;
                        row->ItemNo = item->No;
                        row->ItemDescription = item->Description;
                        row->CashRegisterCode = registerCode;
                        row->SalespersonCode = ticket->SalespersonCode;
                        db->Add(row);
                    }
                    // Several lines or tickets add up: lines of 2 and 3 pieces leave one row with
                    // a quantity of 5.
                    row->ItemQty += line->Quantity;
                    row->TotalAmount += line->AmountInclVAT();
                }
            }
        });
    });
}

// Returns stored rows for one salesperson, but unstored sums per item for the whole register. The
// order is best-selling first in both cases.
std::vector<std::shared_ptr<MonthlyStatistic>> MonthlyStatistic::GetCurrentStats(bool crstats)
{
    using M = MonthlyStatistic;
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected) return {};
    const auto rows = Db()->All<M>()
                          .Where(Field(&M::Date) == ThisMonth() && Field(&M::CashRegisterCode) == selected->Code)
                          .ToList();
    std::vector<std::shared_ptr<M>> result;
    if (const auto salesperson = ReadSalesperson(crstats)) {
        for (const auto& row : rows)
            if (row->SalespersonCode == *salesperson) result.push_back(row);
    } else {
        std::map<QString, std::shared_ptr<M>> merged; // by ItemNo: one month only
        for (const auto& row : rows) {
            auto& sum = merged[row->ItemNo];
            if (!sum) {
                // A separate object takes the sum, because adding into a row that was read would
                // alter the table. It borrows the first row's Id and leaves the salesperson unset.
                sum = std::make_shared<M>();
                sum->Id = row->Id;
                sum->CashRegisterCode = row->CashRegisterCode;
                sum->Date = row->Date;
                sum->ItemNo = row->ItemNo;
                sum->ItemDescription = row->ItemDescription;
                // The list and the map share the object, so amounts added later in the loop show
                // in the result.
                result.push_back(sum);
            }
            sum->ItemQty += row->ItemQty;
            sum->TotalAmount += row->TotalAmount;
        }
    }
    // Sorts by quantity, not by amount. Equal quantities keep the order in which they were read.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a->ItemQty > b->ItemQty; });
    return result;
}

// ---- MonthlyCAStatistic ----

MonthlyCAStatistic::MonthlyCAStatistic() : Id(NewGuid()) {}

// Date is a point in time here, not text as in the other two tables, which allows the range filter
// and the ordering in GetCurrentStats.
const Store::ClassInfo& MonthlyCAStatistic::Class()
{
    using R = MonthlyCAStatistic;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<R>("MonthlyCAStatistic")
        .Field(&R::Id, "Id", "id")
        .Field(&R::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Field(&R::SalespersonCode, "SalespersonCode", "salespersonCode")
        .Field(&R::Date, "Date", "date", Store::Indexed)
        .Field(&R::TotalAmount, "TotalAmount", "totalAmount")
        .Build();
    // clang-format on
    return info;
}

QString MonthlyCAStatistic::TotalAmountStr() const
{
    return Tools::FormatToMonetary(TotalAmount);
}

// The month comes from MonthLabel, as in the rebuild, so both find the same row by equality.
void MonthlyCAStatistic::CreateOrUpdate(double amount)
{
    using R = MonthlyCAStatistic;
    const auto key = RequireIncrementKey();
    const QDateTime month = MonthLabel(LocalNow().date());
    auto db = Db();
    db->Write([&] {
        auto row = db->All<R>()
                       .Where(Field(&R::Date) == month && Field(&R::CashRegisterCode) == key.registerCode
                              && Field(&R::SalespersonCode) == key.salesperson)
                       .First();
        if (!row) {
            row = std::make_shared<R>();
            row->Date = month;
            row->CashRegisterCode = key.registerCode;
            row->SalespersonCode = key.salesperson;
            db->Add(row);
        }
        row->TotalAmount += amount;
    });
}

// Refills from the register's whole journal, not just the current month, so that past months are
// available to GetCurrentStats.
BaseResult MonthlyCAStatistic::CreateStats(const StatisticsProgress& downloadPage)
{
    using R = MonthlyCAStatistic;
    using E = CashRegisterEntries;
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected) return {false, QStringLiteral("No cash register is selected")};
    if (downloadPage) downloadPage(QStringLiteral("Mise à jour des statistiques CA"));
    const QString registerCode = selected->Code;
    return RunRebuild("MonthlyCAStatistic", [registerCode] {
        auto db = Db();
        db->Write([&] {
            db->RemoveAll<R>();
            // The journal's sale and return lines: each balances a posted ticket with minus its
            // total, so minus their amounts is the revenue.
            const auto entries = db->All<E>()
                                     .Where(Field(&E::Cash_Register_Code) == registerCode
                                            && Field(&E::EntryType)
                                                   .In({GetEnumName(EntryTypeCodes::Sales),
                                                        GetEnumName(EntryTypeCodes::Return)}))
                                     .ToList();
            std::map<std::tuple<QDateTime, QString, QString>, std::shared_ptr<R>> rows;
            for (const auto& entry : entries) {
                // Converted to local time before the month is taken, so an entry posted close to
                // midnight lands in the same month as its increment.
                const QDateTime month = MonthLabel(entry->Posting_DateDTO.toLocalTime().date());
                auto& row = rows[{month, entry->Cash_Register_Code, entry->SalesPerson_Code}];
                if (!row) {
                    row = std::make_shared<R>();
                    row->Date = month;
                    row->CashRegisterCode = entry->Cash_Register_Code;
                    row->SalespersonCode = entry->SalesPerson_Code;
                    db->Add(row);
                }
                // A sale entry of -50 adds 50 and a return entry of 20 takes 20 off, which leaves
                // a revenue of 30.
                row->TotalAmount += -entry->Amount;
            }
        });
    });
}

std::vector<std::shared_ptr<MonthlyCAStatistic>> MonthlyCAStatistic::GetCurrentStats(bool crstats)
{
    using R = MonthlyCAStatistic;
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected) return {};
    // Six months back plus the current one makes seven: in July the range starts with January. A
    // day that the earlier month lacks is shortened by addMonths, and MonthLabel then goes to the
    // first anyway.
    const QDateTime since = MonthLabel(LocalNow().date().addMonths(-6));
    const auto rows = Db()->All<R>()
                          .Where(Field(&R::CashRegisterCode) == selected->Code && Field(&R::Date) >= since)
                          .OrderBy(&R::Date)
                          .ToList();
    std::vector<std::shared_ptr<R>> result;
    if (const auto salesperson = ReadSalesperson(crstats)) {
        for (const auto& row : rows)
            if (row->SalespersonCode == *salesperson) result.push_back(row);
        return result;
    }
    // The map only finds the sum of a month. The result's order comes from the sorted rows, since
    // each month is appended when it first appears.
    std::map<QDateTime, std::shared_ptr<R>> merged;
    for (const auto& row : rows) {
        auto& sum = merged[row->Date];
        if (!sum) {
            sum = std::make_shared<R>();
            sum->Id = row->Id;
            sum->CashRegisterCode = row->CashRegisterCode;
            sum->Date = row->Date;
            result.push_back(sum);
        }
        sum->TotalAmount += row->TotalAmount;
    }
    return result;
}

// ---- the increments of a ticket ----

void SalesStatistics::CountTicket(const CashRegisterReceiptHeader& ticket, int neworders, bool negate)
{
    // With `negate` the ticket's quantities and amounts are taken back out: 2 pieces for 30 count
    // as -2 and -30. The sign is not applied to `neworders`, which the caller must pass with the
    // sign it wants.
    const double sign = negate ? -1 : 1;
    double quantity = 0;
    double amount = 0;
    for (const auto& line : ticket.GetNonDeletedLines()) {
        const auto* item = line->Item.get();
        // Lines without an item count nowhere, so the day's and the month's amounts cover item
        // lines only.
        if (line->Type != ReceiptLineTypeTexts::Item || !item) continue;
        const double lineQuantity = sign * line->Quantity;
        const double lineAmount = sign * line->AmountInclVAT();
        // Counts in the current month for the signed-in salesperson, whatever date and salesperson
        // the ticket carries. Each line has its own Write, which joins the caller's transaction if
        // one is open.
        MonthlyStatistic::CreateOrUpdate(item->No, item->Description, lineQuantity, lineAmount);
        quantity += lineQuantity;
        amount += lineAmount;
    }
    // Runs once per ticket and also without any item line, so the order itself is still counted.
    // The customer count is always 0 here.
    DailyStatistic::CreateOrUpdate(0, quantity, neworders, amount);
    MonthlyCAStatistic::CreateOrUpdate(amount);
}
