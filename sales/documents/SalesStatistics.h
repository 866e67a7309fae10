#pragma once
// The till's local sales statistics for the home dashboard: daily totals, monthly quantities
// and revenue per item, and monthly revenue, each row belonging to one register and one
// salesperson. They grow by increments (a validated ticket, a validated copy of a ticket, a
// contact created at the till); the two monthly tables are also rebuilt from the stored tickets
// and the journal. They are local only: never sent, never downloaded.
//
// The rows have no primary key: a row is found by its key fields, and the increments keep at
// most one row per key. Increments need a selected register and a signed-in salesperson
// (SignedInSalesperson of the context); the reads fall back to the whole register without one.

#include "Database.h"
#include "RecordSupport.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct CashRegisterReceiptHeader;

// An increment that cannot run: no selected register, nobody signed in.
class SalesStatisticsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows a message on the progress page of the synchronisation that runs a rebuild.
using StatisticsProgress = std::function<void(const QString& message)>;

// A day's totals, key (Date, CashRegisterCode, SalespersonCode).
struct DailyStatistic : Store::Object {
    QString Id;
    QString CashRegisterCode;
    QString SalespersonCode;
    QString Date; // the local day, "yyyy-MM-dd"
    int TotalNewCustomers = 0;
    double TotalSoldItems = 0;
    int TotalNewOrders = 0;
    double TotalAmount = 0; // revenue including VAT

    // A new row: a new Id, everything else empty.
    DailyStatistic();
    static const Store::ClassInfo& Class();

    // Adds the four values to today's row of the selected register and the signed-in
    // salesperson (made when missing), in one write transaction.
    static void CreateOrUpdate(int newcustomer, double solditems, int neworders, double amount);
    // The totals of the day `date` ("yyyy-MM-dd"; today when null or empty): the signed-in
    // salesperson's row when `crstats` is false and somebody is signed in (a new empty row when
    // there is none), otherwise a new row, not stored, with the sums over the register's rows of
    // the day. A new empty row without a selected register.
    static std::shared_ptr<DailyStatistic> GetCurrentStats(const QString& date, bool crstats);
};

// A month's quantity and revenue of one item, key (Date, ItemNo, CashRegisterCode,
// SalespersonCode).
struct MonthlyStatistic : Store::Object {
    QString Id;
    QString CashRegisterCode;
    QString Date; // the month, "yyyy-MM"
    QString SalespersonCode;
    QString ItemNo;
    QString ItemDescription; // as it was when the row was made
    double ItemQty = 0;
    double TotalAmount = 0; // revenue including VAT

    MonthlyStatistic();
    static const Store::ClassInfo& Class();

    // TotalAmount as money.
    QString TotalAmountStr() const;

    // Adds `qty` and `amount` to this month's row of the item for the selected register and the
    // signed-in salesperson (made with `itemDescription` when missing), in one write transaction.
    static void CreateOrUpdate(const QString& itemNo, const QString& itemDescription, double qty, double amount);
    // Rebuilds the table in one write transaction from the validated tickets of the selected
    // register posted in the current local month: their item lines that are not deleted and have
    // an item, per item and salesperson. Rows of other months go. Without a selected register:
    // success false and nothing changed; any other failure is reported by telemetry and
    // returned, nothing changed.
    static BaseResult CreateStats(const StatisticsProgress& downloadPage = {});
    // This month's rows of the selected register: the signed-in salesperson's when `crstats` is
    // false and somebody is signed in, otherwise merged per item into new rows (not stored, no
    // salesperson); largest ItemQty first.
    static std::vector<std::shared_ptr<MonthlyStatistic>> GetCurrentStats(bool crstats);
};

// A month's revenue, key (Date, CashRegisterCode, SalespersonCode).
struct MonthlyCAStatistic : Store::Object {
    QString Id;
    QString CashRegisterCode;
    QString SalespersonCode;
    QDateTime Date;         // the first day of the month at 00:00, offset zero; compared as an instant
    double TotalAmount = 0; // revenue including VAT

    MonthlyCAStatistic();
    static const Store::ClassInfo& Class();

    QString TotalAmountStr() const;

    // Adds `amount` to this month's revenue row of the selected register and the signed-in
    // salesperson (made when missing), in one write transaction.
    static void CreateOrUpdate(double amount);
    // Rebuilds the table in one write transaction from the selected register's sale and return
    // lines of the journal, whatever their date: per local month of the entry, register and
    // salesperson, minus the entries' amounts. Failures as MonthlyStatistic::CreateStats.
    static BaseResult CreateStats(const StatisticsProgress& downloadPage = {});
    // The selected register's rows of the current month and the six before it: the signed-in
    // salesperson's when `crstats` is false and somebody is signed in, otherwise merged per month
    // into new rows (not stored, no salesperson); oldest first. Empty without a selected register.
    static std::vector<std::shared_ptr<MonthlyCAStatistic>> GetCurrentStats(bool crstats);
};

namespace SalesStatistics {
// Counts the ticket's item lines that have an item (not deleted, in line order) in the three
// tables: each line's quantity and amount including VAT in the item's monthly row, then
// (0, their quantities, `neworders`, their amounts) in the day's row, then their amounts in the
// month's revenue. A validation counts (ticket, 1, false); a validated copy of a ticket counts
// -1 order, with the copied ticket's quantities and amounts negated when the copy reverses them.
void CountTicket(const CashRegisterReceiptHeader& ticket, int neworders, bool negate);
} // namespace SalesStatistics
