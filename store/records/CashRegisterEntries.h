#pragma once
// The money journal of the till: one record per money movement of a register (a payment or
// refund of a ticket, a deposit or withdrawal, the opening or closing cash count, the sale or
// return line that balances a ticket). Screens never write an entry field by field: the static
// writers build a whole entry and insert it in one write transaction. The same record, under
// its JSON names, is the body exchanged with Business Central.
//
// Signs in the local journal: money received is positive, money paid out negative (payments as
// taken, deposits as typed, withdrawals negated, openings and closings = counted minus expected
// cash, the sale or return line = minus the ticket total), so the entries of a fully paid ticket
// sum to 0 and the cash entries of a register sum to the cash in its drawer. Business Central
// keeps the opposite sign.
//
// Every amount is rounded to the cent (half away from zero) when it is recorded: Business Central
// receives amounts rounded so, and the local journal must not drift away from it.

#include "Context.h"
#include "Database.h"
#include "EnumDescription.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct CashRegister;

// The kind of a movement; EntryType stores the member name, screens show the description.
enum class EntryTypeCodes {
    Deposit = 0,
    Withdrawal = 1,
    Sales = 2,
    Return = 3,
    Payment = 4,
    Refund = 5,
    Closing = 6,
    Opening = 7,
};

TILL_ENUM_MEMBERS(EntryTypeCodes,
    {EntryTypeCodes::Deposit, "Deposit", "Dépôt"},
    {EntryTypeCodes::Withdrawal, "Withdrawal", "Retrait"},
    {EntryTypeCodes::Sales, "Sales", "Vente"},
    {EntryTypeCodes::Return, "Return", "Retour"},
    {EntryTypeCodes::Payment, "Payment", "Paiement"},
    {EntryTypeCodes::Refund, "Refund", "Remboursement"},
    {EntryTypeCodes::Closing, "Closing", "Clôture"},
    {EntryTypeCodes::Opening, "Opening", "Ouverture"});

// The code of the salesperson signed in at the till, none when nobody is signed in: a service of
// the context that the sign-in provides. The writers require it.
using SignedInSalesperson = ServiceFunction<struct SignedInSalespersonTag, std::optional<QString>()>;

// A writer or query that cannot run: no selected register, nobody signed in.
class CashRegisterEntriesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CashRegisterEntries : Store::Object {
    QString Id;
    int EntryNo = 0;      // Business Central's number; 0 while the entry waits to be sent
    QString Posting_Date; // "yyyy-MM-dd"
    QString Posting_Time; // "HH:mm:ss"
    QString lastsync;
    QDateTime Posting_DateDTO;
    QString Cash_Register_Code;
    QString Description = QString("");
    double Amount = 0;
    QString SalesPerson_Code;
    QString EntryType; // an EntryTypeCodes member name
    QString receiptNo; // the ticket's Id until it is numbered, then its No
    QString Payment_Method_Code;
    QString PostingGroup;
    QString serverAppVersion;
    QString clientAppVersion;
    QString deviceId;
    bool validated = false;
    bool postPaid = false;

    static const Store::ClassInfo& Class();

    // The description text of the member named by EntryType (the name matched ignoring case);
    // EntryType itself when it names none.
    QString EntryTypeStr() const;
    // Amount as money.
    QString AmountString() const;
    // Posting_DateDTO in local time, "dd/MM/yyyy HH:mm".
    QString Posting_DateTimeStr() const;
    // Whether the payment screen offers to delete this payment: not on a validated current
    // ticket, except for a payment added after its validation and not yet validated itself.
    bool DeletePaymentVisibility() const;

    // Gives `entry` a new Id and inserts it in one write transaction (never an update: an entry
    // already stored is refused). Every writer below ends with it.
    static void AddOperationToCashRegister(const std::shared_ptr<CashRegisterEntries>& entry);
    // A payment or refund of the ticket `ticketNo` in the payment method `paymentMethodCode`,
    // made by `salespersonCode` (by default the salesperson signed in).
    static std::shared_ptr<CashRegisterEntries> AddPaymentToCashRegister(
        const QString& ticketNo, double amount, EntryTypeCodes type, const QString& paymentMethodCode,
        const std::optional<QString>& salespersonCode = std::nullopt);
    // A deposit (the amount as typed) or a withdrawal (negated) in the register's cash payment
    // method, with the category code as posting group.
    static std::shared_ptr<CashRegisterEntries> AddWithdrawalOrDepositToCashRegister(const QString& description,
                                                                                     double amount, EntryTypeCodes type,
                                                                                     const QString& categoryCode);
    // An opening or closing of the selected register with the difference `amount` (counted minus
    // expected). When a closing is required (the register is open since an earlier day), the
    // entry is dated `postingDate` ("yyyy-MM-dd", the day of the opening being closed) at
    // "23:59:59"; otherwise now.
    static std::shared_ptr<CashRegisterEntries> AddSessionToCashRegister(double amount, EntryTypeCodes type,
                                                                         const QString& description,
                                                                         const QString& postingDate = QString());

    // The newest "Opening" or "Closing" entry of the register `registerCode` by Posting_Date,
    // then Posting_Time, then the order they were stored in (a closing and the next opening may
    // fall within one second); none when it has none.
    static std::shared_ptr<CashRegisterEntries> NewestSessionEntry(const QString& registerCode);
    // Whether the selected register must be closed before selling goes on: its newest opening
    // or closing is an opening of another day than today.
    static bool ClosingRequired();
    // The cash in `cashRegister` according to the journal: the sum, not rounded, of its entries
    // in its cash payment method, sale and return lines left out.
    static double TotalAmountOfCashRegister(const CashRegister& cashRegister);
    // The entries whose receiptNo is `ticketNo`, in store order; none (no list) when there is
    // none, and for an empty or null number.
    static std::optional<std::vector<std::shared_ptr<CashRegisterEntries>>> GetTicketEntries(const QString& ticketNo);
    // The receiptNo values a ticket's entries are filed under: its number and its key (entries
    // taken before it was numbered), each once, an empty one left out (entries outside any ticket
    // have an empty receiptNo). A ticket without a number is still found by its key.
    static std::vector<QString> TicketKeys(const QString& no, const QString& id);
    // The "Payment" and "Refund" entries of a ticket, under either of its TicketKeys, in store
    // order; none when both are empty.
    static std::vector<std::shared_ptr<CashRegisterEntries>> TicketPaymentEntries(const QString& no, const QString& id);
    // The sum of the "Payment" and "Refund" entries of a ticket, linked by its number or by its
    // key (payments taken before the ticket was numbered), not rounded; none without such entry.
    static std::optional<double> TicketPayments(const QString& no, const QString& id);
};
