// The money journal on a real store file: the writers and their sign rules, the rounding to the
// cent, the closing of an opening of an earlier day, the open/closed state, the cash total, the
// ticket's entries and the deletion of a payment line.
#include "CashRegisterEntries.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "RecordJson.h"
#include "Rounding.h"
#include "StoreTestFixture.h"
#include "ToolsFormat.h"

#include <QUuid>

#include <set>

namespace {

// The clock of every test starts here, so an entry written without a posting date is expected at
// 2026-01-15 10:00:00 and "yesterday" is 2026-01-14. Built without a time zone, it is a local
// time.
const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 0, 0));

// Each test starts with what the writers need: registers C1 and C2 stored, C1 selected, a clock
// that moves only when told to, and salesperson "A" signed in. A test then takes one of these away
// to see a writer refuse.
class CashRegisterEntriesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ctx.UseManualTime(kNow);
        // The lambda reads the member at each call, so resetting `salesperson` signs the user out
        // without providing another service.
        ctx->Provide(std::make_shared<SignedInSalesperson>([this] { return salesperson; }));
        db = ORCRealmConfig::realm();
        db->Write([&] {
            // C2 is never selected. It exists so that entries under its code can be shown to stay
            // out of C1's state and total.
            for (const QString code : {"C1", "C2"}) {
                auto reg = std::make_shared<CashRegister>();
                reg->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                reg->Code = code;
                reg->CashPaymentMethodCode = "ESPECES";
                // The two groups differ so that a session entry shows whether it took the one for
                // openings or the one for closings.
                reg->openingPostingGroup = "OUV";
                reg->closingPostingGroup = "CLO";
                db->Add(reg);
            }
        });
        CashRegister::Select(db->All<CashRegister>().Where(Store::Field(&CashRegister::Code) == "C1").First());
    }
    // An entry stored as a download would store it, with the given fields.
    std::shared_ptr<CashRegisterEntries> Stored(const QString& type, double amount, const QString& method = "ESPECES",
                                                const QString& date = "2026-01-15", const QString& time = "09:00:00",
                                                const QString& code = "C1", const QString& receiptNo = QString())
    {
        // Bypasses the writers: no sign rule, no rounding and no clock, so a test can place any
        // type, date and register in the journal.
        auto e = std::make_shared<CashRegisterEntries>();
        e->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Not zero, unlike the 0 that the writers leave in a new entry.
        e->EntryNo = 7;
        e->EntryType = type;
        e->Amount = amount;
        e->Payment_Method_Code = method;
        e->Posting_Date = date;
        e->Posting_Time = time;
        e->Cash_Register_Code = code;
        e->receiptNo = receiptNo;
        // Each call commits its own transaction, so the order of the calls is the store order that
        // breaks ties between entries of the same second.
        db->Write([&] { db->Add(e); });
        return e;
    }
    // The amount as the file holds it, read past the live records.
    double StoredAmount(const QString& id)
    {
        const auto rows = db->All<CashRegisterEntries>()
                              .Where(Store::Field(&CashRegisterEntries::Id) == id)
                              .Rows(&CashRegisterEntries::Amount);
        // ASSERT macros return without a value and cannot be used in a function returning double.
        // The size is therefore tested again before the cell is read, and 0 is returned when there
        // isn't exactly one row.
        EXPECT_EQ(rows.Size(), 1u);
        return rows.Size() == 1 ? std::get<double>(rows.ValueAt(0, 0)) : 0;
    }

    // Empty means nobody is signed in.
    std::optional<QString> salesperson = QStringLiteral("A");
    std::shared_ptr<Store::Database> db;
};

// Selects which of the three writing functions the loop calls for a case.
enum class Writer { Payment, CashMove, Session };

// `typed` is handed to the writer as it stands, and `stored` is what the file must hold. Only a
// withdrawal changes sign (20 becomes -20); refunds and closings are already typed negative and
// keep their sign.
struct WriterCase {
    const char* name;
    Writer writer;
    EntryTypeCodes type;
    double typed;
    double stored;
    const char* method;       // Payment_Method_Code
    const char* postingGroup; // nullptr: none
    const char* receiptNo;    // nullptr: none
};

} // namespace

TEST_F(CashRegisterEntriesTest, WritersFollowTheSignRulesAndRecordToTheCent)
{
    // Halves go away from zero, but on the double actually held: 10.005 lies just above the half
    // and gives 10.01, while 1.005 lies just below it and gives 1.00. 12.125 is exact in binary, a
    // true half, so it gives 12.13, and -12.125 gives -12.13.
    const WriterCase cases[] = {
        {"deposit", Writer::CashMove, EntryTypeCodes::Deposit, 20, 20, "ESPECES", "BANQUE", nullptr},
        {"withdrawal", Writer::CashMove, EntryTypeCodes::Withdrawal, 20, -20, "ESPECES", "BANQUE", nullptr},
        {"typed deposit 10.005", Writer::CashMove, EntryTypeCodes::Deposit, 10.005, 10.01, "ESPECES", "BANQUE",
         nullptr},
        {"typed withdrawal 1.005", Writer::CashMove, EntryTypeCodes::Withdrawal, 1.005, -1.00, "ESPECES", "BANQUE",
         nullptr},
        {"payment", Writer::Payment, EntryTypeCodes::Payment, 15.5, 15.5, "CB", nullptr, "T1"},
        {"typed payment 12.345", Writer::Payment, EntryTypeCodes::Payment, 12.345, 12.35, "CB", nullptr, "T1"},
        {"refund", Writer::Payment, EntryTypeCodes::Refund, -12.345, -12.35, "ESPECES", nullptr, "T1"},
        {"opening", Writer::Session, EntryTypeCodes::Opening, 12.125, 12.13, "ESPECES", "OUV", nullptr},
        {"closing", Writer::Session, EntryTypeCodes::Closing, -12.125, -12.13, "ESPECES", "CLO", nullptr},
    };
    std::set<QString> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<CashRegisterEntries> e;
        switch (c.writer) {
        case Writer::Payment: e = CashRegisterEntries::AddPaymentToCashRegister("T1", c.typed, c.type, c.method); break;
        case Writer::CashMove:
            // The last argument is the posting group. No payment method is passed, yet the case
            // expects ESPECES, the cash method of the selected register.
            e = CashRegisterEntries::AddWithdrawalOrDepositToCashRegister("Banque", c.typed, c.type, "BANQUE");
            break;
        // Neither method nor posting group is passed: the method is again the register's, and the
        // group is OUV or CLO depending on the type.
        case Writer::Session: e = CashRegisterEntries::AddSessionToCashRegister(c.typed, c.type, "Comptage"); break;
        }
        // Stops the test here on failure, since all that follows dereferences the entry. Being
        // managed shows that the returned object is the stored one and not a loose copy.
        ASSERT_TRUE(e && e->IsManaged());
        // The writer must have ended its own transaction, or the next write would start inside it.
        EXPECT_FALSE(db->IsInTransaction());
        // What the file holds is what Business Central receives: already to the cent.
        EXPECT_EQ(StoredAmount(e->Id), c.stored);
        // Rounding a second time must change nothing, which checks the live record as well as the
        // file.
        EXPECT_EQ(e->Amount, RoundHalfAwayFromZero(e->Amount, 2));
        EXPECT_EQ(e->EntryType, GetEnumName(c.type));
        EXPECT_EQ(e->Payment_Method_Code, c.method);
        // QString compares a null text equal to an empty one, so this check and the next accept
        // either when the case has none.
        EXPECT_EQ(e->PostingGroup, c.postingGroup ? QString(c.postingGroup) : QString());
        EXPECT_EQ(e->receiptNo, c.receiptNo ? QString(c.receiptNo) : QString());
        EXPECT_EQ(e->Description,
                  c.writer == Writer::Payment        ? ""
                      : c.writer == Writer::CashMove ? "Banque"
                                                     : "Comptage");
        // Needed beside the comparison above, which a null text would pass too. A payment has an
        // empty description, and that keeps the field in the JSON when nulls are omitted.
        EXPECT_FALSE(e->Description.isNull());
        EXPECT_EQ(e->Cash_Register_Code, "C1");
        EXPECT_EQ(e->SalesPerson_Code, "A");
        EXPECT_EQ(e->EntryNo, 0);
        EXPECT_EQ(e->Posting_Date, "2026-01-15");
        EXPECT_EQ(e->Posting_Time, "10:00:00");
        // The full instant is kept next to the separate date and time texts.
        EXPECT_EQ(e->Posting_DateDTO, kNow);
        EXPECT_FALSE(QUuid(e->Id).isNull());
        // 32 hexadecimal digits and 4 hyphens. QUuid also parses the form with braces, which has
        // 38 characters, so the length is what pins the form.
        EXPECT_EQ(e->Id.size(), 36);
        ids.insert(e->Id);
    }
    // Each write inserted a new entry, none replaced another.
    EXPECT_EQ(ids.size(), std::size(cases));
    // Also catches an entry written on the side, which the set of ids would not show.
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), std::size(cases));
}

TEST_F(CashRegisterEntriesTest, AnEntryIsInsertedOnceAndAFailedWriteStoresNothing)
{
    // The same payment taken twice is two entries.
    const auto first = CashRegisterEntries::AddPaymentToCashRegister("T1", 5, EntryTypeCodes::Payment, "CB");
    const auto second = CashRegisterEntries::AddPaymentToCashRegister("T1", 5, EntryTypeCodes::Payment, "CB");
    EXPECT_NE(first->Id, second->Id);
    EXPECT_EQ(CashRegisterEntries::GetTicketEntries("T1")->size(), 2u);
    // A stored entry is never recorded again (that would replace its key).
    const QString id = first->Id;
    EXPECT_THROW(CashRegisterEntries::AddOperationToCashRegister(first), CashRegisterEntriesError);
    // The refusal must come before the key is touched, so the caller's object is still the stored
    // entry after the exception.
    EXPECT_EQ(first->Id, id);

    // Nobody signed in, no sign-in service, no selected register: the writer raises, nothing is stored.
    salesperson.reset();
    EXPECT_THROW(CashRegisterEntries::AddPaymentToCashRegister("T1", 5, EntryTypeCodes::Payment, "CB"),
                 CashRegisterEntriesError);
    // A missing service is told apart from a service that knows nobody: it raises
    // MissingServiceError, not CashRegisterEntriesError.
    ctx->Provide<SignedInSalesperson>(nullptr);
    EXPECT_THROW(CashRegisterEntries::AddWithdrawalOrDepositToCashRegister("", 5, EntryTypeCodes::Deposit, "B"),
                 MissingServiceError);
    // Signs in again and restores the service, so that the missing register is the only cause left
    // for the next refusals.
    salesperson = "A";
    ctx->Provide(std::make_shared<SignedInSalesperson>([this] { return salesperson; }));
    CashRegister::Unselect();
    EXPECT_THROW(CashRegisterEntries::AddSessionToCashRegister(0, EntryTypeCodes::Opening, ""),
                 CashRegisterEntriesError);
    // Without a selected register the two questions differ: this one raises, while IsOpened simply
    // answers false.
    EXPECT_THROW(CashRegisterEntries::ClosingRequired(), CashRegisterEntriesError);
    EXPECT_FALSE(CashRegister::IsOpened());
    // The two payments from the start of the test; none of the refused writes left an entry.
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), 2u);
}

TEST_F(CashRegisterEntriesTest, ClosingAnOpeningOfYesterdayKeepsItsDay)
{
    // The clock is set back so that the writer itself dates the opening 2026-01-14 10:00:00, then
    // forward again so that the opening belongs to an earlier day.
    ctx.clock->Set(kNow.addDays(-1));
    CashRegisterEntries::AddSessionToCashRegister(100, EntryTypeCodes::Opening, "");
    ctx.clock->Set(kNow);
    ASSERT_TRUE(CashRegisterEntries::ClosingRequired());
    EXPECT_TRUE(CashRegister::IsOpened());

    // The posting date is honoured because a closing is required at this moment. The entry gets
    // the last second of that day, 23:59:59, which sorts it after the 10:00:00 opening and makes
    // it the newest session entry.
    const auto closing = CashRegisterEntries::AddSessionToCashRegister(
        -3.5, EntryTypeCodes::Closing, "Horodatage forcé, opération réalisée le 2026-01-15 à 10:00:00", "2026-01-14");
    EXPECT_EQ(closing->Posting_Date, "2026-01-14");
    EXPECT_EQ(closing->Posting_Time, "23:59:59");
    // The true moment of the closing isn't lost: only the two posting texts are moved back to the
    // opening's day.
    EXPECT_EQ(closing->Posting_DateDTO, kNow);
    EXPECT_EQ(closing->PostingGroup, "CLO");
    // The closing just written now decides both answers, so the same call with a date would no
    // longer be honoured, as the next step shows.
    EXPECT_FALSE(CashRegisterEntries::ClosingRequired());
    EXPECT_FALSE(CashRegister::IsOpened());

    // Without a closing required, a posting date given is not used: the entry is dated now.
    const auto opening = CashRegisterEntries::AddSessionToCashRegister(0, EntryTypeCodes::Opening, "", "2026-01-01");
    EXPECT_EQ(opening->Posting_Date, "2026-01-15");
    EXPECT_EQ(opening->Posting_Time, "10:00:00");
    EXPECT_FALSE(CashRegisterEntries::ClosingRequired());
    EXPECT_TRUE(CashRegister::IsOpened());
}

namespace {

// The code comes last with a default, so only the case about another register names one.
struct SessionEntry {
    const char* type;
    const char* date;
    const char* time;
    const char* code = "C1";
};

// Entries are stored in the order listed. `opened` expects the newest session entry to be an
// opening of whatever day; `closingRequired` also expects that day to be before today.
struct ClosingCase {
    const char* name;
    std::vector<SessionEntry> entries;
    bool closingRequired;
    bool opened;
};

} // namespace

TEST_F(CashRegisterEntriesTest, ClosingRequiredAndOpenStateComeFromTheNewestSession)
{
    // In "reopened yesterday evening" the newest is the opening of the 14th at 18:00, although the
    // one of the 13th is stored last. It is an opening and predates the 15th, so both answers are
    // true.
    const ClosingCase cases[] = {
        {"no opening or closing", {{"Deposit", "2026-01-14", "09:00:00"}}, false, false},
        {"opening yesterday, nothing after", {{"Opening", "2026-01-14", "09:00:00"}}, true, true},
        {"opening today after a closing yesterday",
         {{"Closing", "2026-01-14", "19:00:00"}, {"Opening", "2026-01-15", "08:00:00"}},
         false,
         true},
        {"closed yesterday",
         {{"Opening", "2026-01-14", "08:00:00"}, {"Closing", "2026-01-14", "23:59:59"}},
         false,
         false},
        // Stored out of order: the date, then the time decide, not the store order.
        {"reopened yesterday evening",
         {{"Closing", "2026-01-14", "12:00:00"},
          {"Opening", "2026-01-14", "18:00:00"},
          {"Opening", "2026-01-13", "08:00:00"}},
         true,
         true},
        {"later movements do not count",
         {{"Opening", "2026-01-14", "08:00:00"}, {"Payment", "2026-01-15", "09:00:00"}},
         true,
         true},
        {"another register's opening", {{"Opening", "2026-01-14", "08:00:00", "C2"}}, false, false},
        // Within one second, the one stored last.
        {"closed and opened again within a second",
         {{"Opening", "2026-01-15", "08:00:00"},
          {"Closing", "2026-01-15", "10:00:00"},
          {"Opening", "2026-01-15", "10:00:00"}},
         false,
         true},
        {"opened and closed within a second",
         {{"Opening", "2026-01-15", "10:00:00"}, {"Closing", "2026-01-15", "10:00:00"}},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An opening left by the previous case could otherwise be the newest session entry of this
        // one.
        db->Write([&] { db->RemoveAll<CashRegisterEntries>(); });
        for (const auto& e : c.entries) Stored(e.type, 0, "ESPECES", e.date, e.time, e.code);
        EXPECT_EQ(CashRegisterEntries::ClosingRequired(), c.closingRequired);
        EXPECT_EQ(CashRegister::IsOpened(), c.opened);
    }
}

TEST_F(CashRegisterEntriesTest, CashTotalCountsTheCashMovementsOnly)
{
    // An empty journal gives 0, not an error.
    EXPECT_EQ(CashRegisterEntries::TotalAmountOfCashRegister(*CashRegister::GetCashRegisterSelected()), 0);
    Stored("Opening", 100);
    Stored("Payment", 20.5, "ESPECES", "2026-01-15", "09:00:00", "C1", "T1");
    Stored("Refund", -5, "ESPECES", "2026-01-15", "09:00:00", "C1", "T1");
    Stored("Payment", 30, "CB", "2026-01-15", "09:00:00", "C1", "T1");         // card
    Stored("Sales", -45.5, QString(""), "2026-01-15", "09:00:00", "C1", "T1"); // sale line
    // It carries the cash method, so only its type can keep it out of the total.
    Stored("Return", 12, "ESPECES", "2026-01-15", "09:00:00", "C1", "T2");     // return line
    Stored("Deposit", 10);
    Stored("Withdrawal", -20);
    Stored("Closing", -0.01);
    Stored("Payment", 999, "ESPECES", "2026-01-15", "09:00:00", "C2", "T3"); // other register
    // 105.49 in all. Left out are the card payment (30), the sale line (-45.5), the return line
    // (12) and the other register's payment (999). The comparison allows for the last bits, which
    // depend on the order of the additions.
    EXPECT_DOUBLE_EQ(CashRegisterEntries::TotalAmountOfCashRegister(*CashRegister::GetCashRegisterSelected()),
                     100 + 20.5 - 5 + 10 - 20 - 0.01);
}

TEST_F(CashRegisterEntriesTest, TicketEntriesAreNoneOrTheTicketsInStoreOrder)
{
    // No entries is expressed as nullopt, not as an empty list, so callers must test the result
    // before using it.
    EXPECT_EQ(CashRegisterEntries::GetTicketEntries("T1"), std::nullopt);
    CashRegisterEntries::AddWithdrawalOrDepositToCashRegister("", 5, EntryTypeCodes::Deposit, "B"); // no ticket
    const auto a = CashRegisterEntries::AddPaymentToCashRegister("T1", 10, EntryTypeCodes::Payment, "CB");
    CashRegisterEntries::AddPaymentToCashRegister("T2", 3, EntryTypeCodes::Payment, "CB");
    const auto b = CashRegisterEntries::AddPaymentToCashRegister("T1", -1, EntryTypeCodes::Refund, "ESPECES");

    const auto entries = CashRegisterEntries::GetTicketEntries("T1");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    // Compares pointers, not fields: the query hands back the same live objects that the writers
    // returned.
    EXPECT_EQ((*entries)[0], a);
    EXPECT_EQ((*entries)[1], b);
    EXPECT_EQ(CashRegisterEntries::GetTicketEntries("T9"), std::nullopt);
    // The deposit has no ticket: a ticket without a number does not get it.
    EXPECT_EQ(CashRegisterEntries::GetTicketEntries(QString()), std::nullopt);
    EXPECT_EQ(CashRegisterEntries::GetTicketEntries(""), std::nullopt);
}

TEST_F(CashRegisterEntriesTest, ATicketsPaymentsAreFiledUnderItsNumberAndItsKeyNeverUnderAnEmptyOne)
{
    using Keys = std::vector<QString>;
    struct Case {
        QString no, id;
        Keys keys;
    };
    // The number comes first, then the key. An empty or null value is dropped and equal ones are
    // listed once, so "k1"/"k1" gives one key and its payments are not counted twice.
    for (const Case& c : {Case{"T1", "k1", {"T1", "k1"}}, Case{"k1", "k1", {"k1"}}, Case{"", "k1", {"k1"}},
                          Case{QString(), "k1", {"k1"}}, Case{"T1", "", {"T1"}}, Case{"", "", {}}})
        EXPECT_EQ(CashRegisterEntries::TicketKeys(c.no, c.id), c.keys)
            << c.no.toStdString() << "/" << c.id.toStdString();

    // A deposit belongs to no ticket; a payment taken before the number and one after both count.
    CashRegisterEntries::AddWithdrawalOrDepositToCashRegister("", 5, EntryTypeCodes::Deposit, "B");
    // Filed under the ticket's key, as for a payment taken while the ticket has no number yet.
    const auto before = CashRegisterEntries::AddPaymentToCashRegister("k1", 10, EntryTypeCodes::Payment, "CB");
    const auto after = CashRegisterEntries::AddPaymentToCashRegister("T1", -1, EntryTypeCodes::Refund, "ESPECES");
    Stored("Sales", -9, "", "2026-01-15", "09:00:00", "C1", "T1"); // not a payment
    using List = std::vector<std::shared_ptr<CashRegisterEntries>>;
    EXPECT_EQ(CashRegisterEntries::TicketPaymentEntries("T1", "k1"), List({before, after}));
    // 10 - 1 = 9. Had the sale line of -9 been counted, the result would be 0.
    EXPECT_EQ(CashRegisterEntries::TicketPayments("T1", "k1"), 9);
    // A ticket without a number is found by its key; nothing is found under no key at all.
    EXPECT_EQ(CashRegisterEntries::TicketPaymentEntries("", "k1"), List({before}));
    EXPECT_EQ(CashRegisterEntries::TicketPayments("", "k1"), 10);
    EXPECT_TRUE(CashRegisterEntries::TicketPaymentEntries("", "").empty());
    // nullopt and not 0: "no payments found" stays distinct from payments that cancel out.
    EXPECT_EQ(CashRegisterEntries::TicketPayments("", ""), std::nullopt);
}

// While the ticket is absent or not validated, a line can be deleted whatever its own `validated`
// says. Once the ticket is validated, only a line that is post-paid and not yet validated itself
// can be.
TEST_F(CashRegisterEntriesTest, APaymentLineCanBeDeletedUnlessTheTicketIsValidated)
{
    struct Case {
        bool hasTicket, ticketValidated, postPaid, validated, visible;
    };
    const Case cases[] = {
        {false, false, false, false, true}, {true, false, false, false, true}, {true, false, false, true, true},
        {true, true, false, false, false},  {true, true, false, true, false},  {true, true, true, false, true},
        {true, true, true, true, false},
    };
    // The payment screen's ticket, never stored.
    auto ticket = std::make_shared<CashRegisterReceiptHeader>();
    for (const auto& c : cases) {
        ticket->Validated = c.ticketValidated;
        CashRegisterReceiptHeader::SetCurrentTicket(c.hasTicket ? ticket : nullptr);
        // Never stored: the answer depends on these two flags and the current ticket alone.
        CashRegisterEntries e;
        e.postPaid = c.postPaid;
        e.validated = c.validated;
        EXPECT_EQ(e.DeletePaymentVisibility(), c.visible)
            << c.hasTicket << c.ticketValidated << c.postPaid << c.validated;
    }
}

TEST_F(CashRegisterEntriesTest, DisplayTextsAndExchangeKeys)
{
    const std::pair<EntryTypeCodes, const char*> descriptions[] = {
        {EntryTypeCodes::Deposit, "Dépôt"},    {EntryTypeCodes::Withdrawal, "Retrait"},
        {EntryTypeCodes::Sales, "Vente"},      {EntryTypeCodes::Return, "Retour"},
        {EntryTypeCodes::Payment, "Paiement"}, {EntryTypeCodes::Refund, "Remboursement"},
        {EntryTypeCodes::Closing, "Clôture"},  {EntryTypeCodes::Opening, "Ouverture"},
    };
    CashRegisterEntries e;
    for (const auto& [type, text] : descriptions) {
        e.EntryType = GetEnumName(type);
        EXPECT_EQ(e.EntryTypeStr(), QString::fromUtf8(text));
        // The type is matched without regard to case, so an upper-case text gets the same label.
        e.EntryType = GetEnumName(type).toUpper();
        EXPECT_EQ(e.EntryTypeStr(), QString::fromUtf8(text));
    }
    // A type outside the enumeration is shown as it is.
    e.EntryType = "Other";
    EXPECT_EQ(e.EntryTypeStr(), "Other");
    // Given in UTC on purpose: the text must still show the local hour, 10:00, whatever the
    // machine's time zone.
    e.Posting_DateDTO = kNow.toUTC();
    EXPECT_EQ(e.Posting_DateTimeStr(), "15/01/2026 10:00");
    e.Amount = -12.13;
    EXPECT_EQ(e.AmountString(), Tools::FormatToMonetary(-12.13));

    // The exchange's names; the till's own fields never leave it.
    const auto stored = CashRegisterEntries::AddPaymentToCashRegister("T1", 4.2, EntryTypeCodes::Payment, "CB");
    Store::JsonOptions options;
    // A payment has no posting group, so `postingGroup` is absent from the keys below, although
    // the reading side accepts it.
    options.omitNull = true;
    const auto json = Store::ToJson(*stored, options);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{"id", "entryNo", "postingDate", "postingTime", "cashRegisterCode", "description",
                                  "amount", "salespersonCode", "entryType", "receiptNo", "paymentMethodCode"}));
    const auto read = Store::FromJson<CashRegisterEntries>(nlohmann::json::parse(R"({
        "id": "0b7c3f0e-2a8e-4f4b-9d2a-5a1d1c1e9f00", "entryNo": 42, "postingDate": "2026-01-14",
        "postingTime": "18:30:00", "cashRegisterCode": "C1", "description": "Fond", "amount": -50,
        "salespersonCode": "A", "entryType": "Withdrawal", "receiptNo": "", "paymentMethodCode": "ESPECES",
        "postingGroup": "BANQUE", "serverAppVersion": "25.0.1.0", "clientAppVersion": "1.2.3.4", "deviceId": "d"})"));
    EXPECT_EQ(read->EntryNo, 42);
    // Kept as received: the sign rule for withdrawals belongs to the writer and is not applied on
    // reading.
    EXPECT_EQ(read->Amount, -50);
    EXPECT_EQ(read->PostingGroup, "BANQUE");
    EXPECT_EQ(read->serverAppVersion, "25.0.1.0");
    EXPECT_EQ(read->deviceId, "d");
}
