/*
 * Builds, stores and queries the journal entries of the registers. A writer gathers the selected
 * register, the clock and the salesperson into an unsaved entry and hands it to
 * AddOperationToCashRegister, the one place here that inserts; a failed requirement thus throws
 * before anything is stored. The queries rest on the signs and texts the writers record: cash is a
 * plain sum of signed amounts, and the session state follows from the newest opening or closing.
 * Tickets are found through receiptNo, which may hold either of two keys.
 */
#include "CashRegisterEntries.h"

#include "CashRegister.h"
#include "Clock.h"
#include "ORCRealmConfig.h"
#include "Rounding.h"
#include "ToolsFormat.h"

#include <QUuid>

#include <algorithm>

namespace {

// The sum of the amounts of a row query (SQLite gives whole amounts back as integers).
template <class Rows>
double SumOfFirstColumn(const Rows& rows)
{
    // Both number types must be handled: 20.00 may come back as the integer 20 and would otherwise
    // be lost from the sum. A value of another type, such as null, adds nothing, and no rows give
    // 0.
    double total = 0;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        const auto& value = rows.ValueAt(i, 0);
        if (const auto* d = std::get_if<double>(&value)) total += *d;
        else if (const auto* n = std::get_if<std::int64_t>(&value)) total += double(*n);
    }
    return total;
}

using C = CashRegisterEntries;
using Store::Field;

std::shared_ptr<Store::Database> Db()
{
    return ORCRealmConfig::realm();
}

// Turns a missing selection into an exception, so the callers can use the result without a test.
// The lookup also refreshes the shared handle when no write transaction is open.
std::shared_ptr<CashRegister> RequireSelectedRegister()
{
    auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected) throw CashRegisterEntriesError("No cash register is selected");
    return selected;
}

// Signing in is checked when the entry is made; an absent code throws and never becomes an entry
// without a salesperson.
QString RequireSignedInSalesperson()
{
    const auto code = Services::Get<SignedInSalesperson>()();
    if (!code) throw CashRegisterEntriesError("No salesperson is signed in");
    return *code;
}

// The amount as it is recorded, and as Business Central receives it: to the cent.
double ToCents(double amount)
{
    // Rounding away from zero treats both signs alike: 0.125 becomes 0.13 and -0.125 becomes
    // -0.13, so a withdrawal may be negated after rounding.
    return RoundHalfAwayFromZero(amount, 2);
}

// A new entry dated now. One reading of the clock serves the three date fields, so that the
// date and the time of an entry made at midnight belong to the same moment.
std::shared_ptr<C> NewEntryNow()
{
    auto entry = std::make_shared<C>();
    const QDateTime now = Time::Clock().Now();
    // Year first and zero-padded, so that sorting these texts also sorts them by time;
    // NewestSessionEntry depends on it.
    entry->Posting_Date = now.toString(QStringLiteral("yyyy-MM-dd"));
    entry->Posting_Time = now.toString(QStringLiteral("HH:mm:ss"));
    entry->Posting_DateDTO = now;
    return entry;
}

} // namespace

// Built once, on the first call. The Local members have no JSON name and stay out of the exchanged
// body. In the combined index the register code comes first because the session and cash queries
// both filter on it; Amount comes last so that the cash sum can be read from the index itself.
const Store::ClassInfo& CashRegisterEntries::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("CashRegisterEntries")
        .Key(&C::Id, "Id", "id")
        .Field(&C::EntryNo, "EntryNo", "entryNo")
        .Field(&C::Posting_Date, "Posting_Date", "postingDate")
        .Field(&C::Posting_Time, "Posting_Time", "postingTime")
        .Local(&C::lastsync, "lastsync")
        .Local(&C::Posting_DateDTO, "Posting_DateDTO")
        .Field(&C::Cash_Register_Code, "Cash_Register_Code", "cashRegisterCode", Store::Indexed)
        .Field(&C::Description, "Description", "description")
        .Field(&C::Amount, "Amount", "amount")
        .Field(&C::SalesPerson_Code, "SalesPerson_Code", "salespersonCode")
        .Field(&C::EntryType, "EntryType", "entryType")
        .Field(&C::receiptNo, "receiptNo", "receiptNo", Store::Indexed)
        .Field(&C::Payment_Method_Code, "Payment_Method_Code", "paymentMethodCode")
        .Field(&C::PostingGroup, "PostingGroup", "postingGroup")
        .Field(&C::serverAppVersion, "serverAppVersion", "serverAppVersion")
        .Field(&C::clientAppVersion, "clientAppVersion", "clientAppVersion")
        .Field(&C::deviceId, "deviceId", "deviceId")
        .Local(&C::validated, "validated")
        .Local(&C::postPaid, "postPaid")
        // A busy register's journal holds a year of tickets: its sessions and its cash are
        // read through this index, not by visiting every entry of the register.
        .Index(&C::Cash_Register_Code, &C::EntryType, &C::Payment_Method_Code, &C::Amount)
        .Build();
    // clang-format on
    return info;
}

QString CashRegisterEntries::EntryTypeStr() const
{
    // "opening" and "Opening" both give "Ouverture". A text that matches no member falls through
    // to the return below and is shown unchanged.
    for (const auto& member : EnumTable<EntryTypeCodes>::Members())
        if (EntryType.compare(QString::fromUtf8(member.name), Qt::CaseInsensitive) == 0)
            return GetDescription(member.value);
    return EntryType;
}

QString CashRegisterEntries::AmountString() const
{
    return Tools::FormatToMonetary(Amount);
}

QString CashRegisterEntries::Posting_DateTimeStr() const
{
    // An invalid date-time gives an empty text.
    return Posting_DateDTO.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

void CashRegisterEntries::AddOperationToCashRegister(const std::shared_ptr<CashRegisterEntries>& entry)
{
    // Checked before the write starts, so a refused entry keeps its Id and the store is untouched.
    // For a new entry, an Id set by the caller is replaced by a fresh one.
    if (entry->IsManaged()) throw CashRegisterEntriesError("A cash-register entry is recorded only once");
    auto db = Db();
    db->Write([&] {
        entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        db->Add(entry);
    });
}

// The amount is stored with the sign it is given: the type does not change it, so a refund must be
// passed as a negative amount to lower the cash.
std::shared_ptr<CashRegisterEntries> CashRegisterEntries::AddPaymentToCashRegister(
    const QString& ticketNo, double amount, EntryTypeCodes type, const QString& paymentMethodCode,
    const std::optional<QString>& salespersonCode)
{
    const auto selected = RequireSelectedRegister();
    auto entry = NewEntryNow();
    entry->Cash_Register_Code = selected->Code;
    entry->receiptNo = ticketNo;
    // With a code passed in, the sign-in is not consulted, so this also works when nobody is
    // signed in.
    entry->SalesPerson_Code = salespersonCode ? *salespersonCode : RequireSignedInSalesperson();
    entry->EntryType = GetEnumName(type);
    entry->Payment_Method_Code = paymentMethodCode;
    entry->Amount = ToCents(amount);
    AddOperationToCashRegister(entry);
    return entry;
}

std::shared_ptr<CashRegisterEntries> CashRegisterEntries::AddWithdrawalOrDepositToCashRegister(
    const QString& description, double amount, EntryTypeCodes type, const QString& categoryCode)
{
    const auto selected = RequireSelectedRegister();
    auto entry = NewEntryNow();
    entry->Cash_Register_Code = selected->Code;
    entry->Description = description;
    // The caller passes a positive amount for both kinds: 50 is stored as 50 for a deposit and as
    // -50 for a withdrawal. The entry gets no receiptNo and so belongs to no ticket.
    entry->Amount = type == EntryTypeCodes::Deposit ? ToCents(amount) : -ToCents(amount);
    entry->SalesPerson_Code = RequireSignedInSalesperson();
    entry->Payment_Method_Code = selected->CashPaymentMethodCode;
    entry->EntryType = GetEnumName(type);
    entry->PostingGroup = categoryCode;
    AddOperationToCashRegister(entry);
    return entry;
}

std::shared_ptr<CashRegisterEntries> CashRegisterEntries::AddSessionToCashRegister(double amount, EntryTypeCodes type,
                                                                                   const QString& description,
                                                                                   const QString& postingDate)
{
    // Decided before anything is written: the entry below would change the answer.
    const bool closingRequired = ClosingRequired();
    const auto selected = RequireSelectedRegister();
    auto entry = NewEntryNow();
    entry->Description = description;
    // A register opened on Monday and closed on Tuesday gets a closing dated Monday 23:59:59,
    // which sorts after Monday's opening and before the new opening on Tuesday. The caller must
    // supply postingDate in this case, since the default is a null text.
    if (closingRequired) {
        entry->Posting_Date = postingDate;
        entry->Posting_Time = QStringLiteral("23:59:59");
    }
    entry->Cash_Register_Code = selected->Code;
    entry->Amount = ToCents(amount);
    entry->SalesPerson_Code = RequireSignedInSalesperson();
    entry->EntryType = GetEnumName(type);
    entry->Payment_Method_Code = selected->CashPaymentMethodCode;
    // A type other than Opening takes the closing group.
    entry->PostingGroup = type == EntryTypeCodes::Opening ? selected->openingPostingGroup
                                                          : selected->closingPostingGroup;
    AddOperationToCashRegister(entry);
    return entry;
}

std::shared_ptr<CashRegisterEntries> CashRegisterEntries::NewestSessionEntry(const QString& registerCode)
{
    // In time order, equal times in store order: the last is the newest, also of a closing and an
    // opening made within the same second.
    auto sessions = Db()->All<C>()
                        .Where(Field(&C::Cash_Register_Code) == registerCode)
                        .Where(Field(&C::EntryType)
                                   .In({GetEnumName(EntryTypeCodes::Closing), GetEnumName(EntryTypeCodes::Opening)}))
                        .OrderBy(&C::Posting_Date)
                        .OrderBy(&C::Posting_Time);
    const std::size_t count = sessions.Count();
    // Zero is tested first because count is unsigned and count - 1 would wrap to a huge position.
    return count == 0 ? nullptr : sessions.At(count - 1);
}

// Throws without a selected register, unlike CashRegister::IsOpened, which then answers false. A
// register with no session yet needs no closing, and neither does one whose newest entry is a
// closing, however old.
bool CashRegisterEntries::ClosingRequired()
{
    const auto selected = RequireSelectedRegister();
    const auto newest = NewestSessionEntry(selected->Code);
    if (!newest) return false;
    return newest->EntryType == GetEnumName(EntryTypeCodes::Opening)
        && newest->Posting_Date != Time::Clock().Now().toString(QStringLiteral("yyyy-MM-dd"));
}

// An opening of 100, a cash payment of 20 and a withdrawal of -30 give 90. If 88 is then counted,
// the closing records -2 and the sum becomes 88, which is why openings and closings belong in the
// list. Sales and Return lines balance tickets and move no cash.
double CashRegisterEntries::TotalAmountOfCashRegister(const CashRegister& cashRegister)
{
    using E = EntryTypeCodes;
    const std::vector<QString> cashTypes = {GetEnumName(E::Closing), GetEnumName(E::Deposit),
                                            GetEnumName(E::Opening), GetEnumName(E::Payment),
                                            GetEnumName(E::Refund),  GetEnumName(E::Withdrawal)};
    return Db()->All<C>()
        .Where(Field(&C::Cash_Register_Code) == cashRegister.Code)
        .Where(Field(&C::Payment_Method_Code) == cashRegister.CashPaymentMethodCode)
        .Where(Field(&C::EntryType).In(cashTypes))
        .Sum(&C::Amount);
}

std::vector<QString> CashRegisterEntries::TicketKeys(const QString& no, const QString& id)
{
    std::vector<QString> keys;
    // The number comes before the key. An empty number with key "k" gives just "k", and equal
    // values give one entry.
    for (const QString& key : {no, id})
        if (!key.isEmpty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return keys;
}

namespace {

// The callers return early on an empty key list, so the filter has at least one value here. Where
// narrows the query object in place, which is why the result of the chain is not assigned.
Store::Query<CashRegisterEntries> PaymentsUnder(const std::vector<QString>& keys)
{
    const std::vector<QString> kinds = {GetEnumName(EntryTypeCodes::Payment), GetEnumName(EntryTypeCodes::Refund)};
    auto query = Db()->All<C>();
    query.Where(Field(&C::receiptNo).In(keys)).Where(Field(&C::EntryType).In(kinds));
    return query;
}

} // namespace

std::vector<std::shared_ptr<CashRegisterEntries>> CashRegisterEntries::TicketPaymentEntries(const QString& no,
                                                                                            const QString& id)
{
    const auto keys = TicketKeys(no, id);
    if (keys.empty()) return {};
    return PaymentsUnder(keys).ToList();
}

// None and 0 differ: a payment of 20 with a refund of -20 gives 0, while a ticket without payments
// gives none. Just the amounts are read, through the same filter as TicketPaymentEntries, so sum
// and list agree.
std::optional<double> CashRegisterEntries::TicketPayments(const QString& no, const QString& id)
{
    const auto keys = TicketKeys(no, id);
    if (keys.empty()) return std::nullopt;
    const auto rows = PaymentsUnder(keys).Rows(&C::Amount);
    if (rows.Size() == 0) return std::nullopt;
    return SumOfFirstColumn(rows);
}

std::optional<std::vector<std::shared_ptr<CashRegisterEntries>>> CashRegisterEntries::GetTicketEntries(
    const QString& ticketNo)
{
    // Entries outside any ticket have no receiptNo: a ticket without a number has none of them.
    if (ticketNo.isEmpty()) return std::nullopt;
    // Takes entries of all kinds, sale and return lines included, but under this one value: those
    // filed under the ticket's other key are not found. A returned list is never empty.
    auto entries = Db()->All<C>().Where(Field(&C::receiptNo) == ticketNo).ToList();
    if (entries.empty()) return std::nullopt;
    return entries;
}
