// Tickets on a real store file: creation, adding and merging items, the change of customer,
// deletion, what is left to pay, the activity-log texts, numbering, validation, copies
// (cancellation, return, correction) and the fully-paid flags.

#include "ActivityLog.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "Dimension.h"
#include "DraftReceipt.h"
#include "PriceListLine.h"
#include "SalesStatistics.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"
#include "TicketLinks.h"
#include "TicketNumbering.h"

#include <map>
#include <random>

namespace {

// Drives tickets through their life against a store, with the clock held at one instant and the
// outside services replaced by callbacks that collect what they receive. SetUp stores one
// register, two contacts and two articles; helpers then build tickets from open to paid and
// validated. An open ticket uses its Id as its number, and validation replaces it with a real one,
// so what is recorded before and after validation sits under different texts. Tests read the
// results back from the tables, and a step that fails must leave those tables as they were.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0, 0));

using H = CashRegisterReceiptHeader;

// The differences between the seeded objects drive the tests: one contact has a customer number
// and a 5 % discount and the other has neither; one article has a sales unit and the other has
// none.
class TicketTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The clock is set before anything is created, so creation and posting times can be
        // compared with kNow for exact equality.
        ctx.UseManualTime(kNow);
        ctx->Provide(std::make_shared<DocumentNotifier>(
            [this](const DocumentNotification& n) { notifications.push_back(n.content); }));
        ctx->Provide(std::make_shared<DocumentErrorNotifier>([this](const QString& m) { errors.push_back(m); }));
        // Nobody signed in makes the statistics increments fail.
        ctx->Provide(std::make_shared<SignedInSalesperson>(
            [this] { return failCounting ? std::nullopt : std::optional<QString>(QStringLiteral("S1")); }));

        // AddContact and AddItem open no transaction of their own, so they must be called inside a
        // write such as this one.
        db->Write([&] {
            reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            // This is matched against the contact's No, not its key: the walk-in contact is stored
            // as "c-walkin" with the number WALKIN.
            reg->defaultContactNo = QStringLiteral("WALKIN");
            reg->receiptNoPrefix = QStringLiteral("T######");
            reg->CashPaymentMethodCode = QStringLiteral("ESP");
            reg->IsSelect = true;
            // Add returns the stored object. Keeping that one lets later tests change the register
            // inside a write and have the numbering see it.
            reg = db->Add(reg);
            walkIn = AddContact("c-walkin", "WALKIN", "", 0);
            customer = AddContact("c-jean", "C100", "CU100", 5);
            item = AddItem("i1", "1000", 10);
            boxed = AddItem("i2", "2000", 4);
            // The sales unit changes how lines are merged: a new line made without a given unit is
            // left without one, and a later add takes the article's last line whatever its unit.
            boxed->SalesUoM = QStringLiteral("BOX");
        });
    }

    std::shared_ptr<Contact> AddContact(const char* id, const char* no, const char* customerNo, double discount)
    {
        auto c = std::make_shared<Contact>();
        c->Id = id;
        c->No = no;
        c->CustomerNo = customerNo;
        c->DefaultInvoiceDiscount = discount;
        return db->Add(c);
    }
    std::shared_ptr<Item> AddItem(const char* id, const char* no, double price)
    {
        auto i = std::make_shared<Item>();
        i->Id = id;
        i->No = no;
        i->Description = QStringLiteral("Article ") + no;
        i->BaseUoM = QStringLiteral("PCS");
        i->UnitPrice = price;
        return db->Add(i);
    }
    // A stored open ticket, current.
    std::shared_ptr<H> NewTicket()
    {
        auto t = H::Create(true);
        // Set explicitly, because creating a ticket does not displace one that is already current.
        H::SetCurrentTicket(t);
        return t;
    }
    // The receipt number may be a ticket's Id or its number, and the amount is stored with the
    // sign given, so the caller decides both. The type is plain text and is not checked here.
    std::shared_ptr<CashRegisterEntries> Entry(const QString& receiptNo, double amount, const char* type)
    {
        auto e = std::make_shared<CashRegisterEntries>();
        e->Id = NewGuid();
        e->receiptNo = receiptNo;
        e->Amount = amount;
        e->EntryType = type;
        e->Cash_Register_Code = QStringLiteral("C1");
        e->Payment_Method_Code = QStringLiteral("ESP");
        db->Write([&] { e = db->Add(e); });
        return e;
    }
    // A validated ticket of `quantity` × item (10.00), paid in cash, with its sale line.
    std::shared_ptr<H> PaidTicket(double quantity)
    {
        auto t = NewTicket();
        // Two pieces at 10.00 give a total of 20: a payment of 20 goes in under the Id and a sale
        // of -20 under the number, so the two cancel out.
        H::AddItem(t.get(), item, quantity, QString(), nullptr);
        t->UpdateAmounts();
        // Totals must be up to date before this line, as the payment copies the total. Validation
        // does not move this entry: it stays under the Id, which is why EntriesOf with the
        // ticket's number later finds the sale alone.
        Entry(t->Id, t->TotalAmountInclVAT, "Payment");
        t->Validate(QStringLiteral("S1"));
        // Must follow Validate: before it, No still equals Id and the sale would be stored under
        // the wrong text.
        Entry(t->No, -t->TotalAmountInclVAT, "Sales");
        return t;
    }
    // One line of a sold ticket: its price including VAT, and `excluded` for a line whose
    // price-list line and item both forbid the document discount.
    struct SoldLine {
        // The rate is a percentage, so 20 means 20 %, and the price covers one piece.
        double priceInclVat, quantity, vat;
        Discount discount;
        bool excluded = false;
    };
    // A validated ticket of these lines and this document discount, paid in cash.
    std::shared_ptr<H> SoldTicket(const std::vector<SoldLine>& lines, Discount discount)
    {
        // Lines are built by hand instead of through AddItem, so that price, rate and discount are
        // exactly those asked for and no price lookup or merging takes part.
        auto t = NewTicket();
        db->Write([&] {
            t->SetDiscount(discount);
            int no = 0;
            for (const auto& wanted : lines) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                // The assignment yields the new value, so lines are numbered 10000, 20000 and so
                // on.
                line->LineNo = no += 10000;
                line->Type = ReceiptLineTypeTexts::Item;
                // Lines hold the price without VAT: 12.00 at 20 % becomes 10.00. The result is not
                // rounded, so 10.00 at 20 % is kept as 8.333... and rounding is left to the
                // totals.
                line->UnitPrice = wanted.priceInclVat / (1 + wanted.vat / 100);
                line->Quantity = wanted.quantity;
                line->VATPourcentage = wanted.vat;
                line->SetDiscount(wanted.discount);
                if (wanted.excluded) {
                    auto price = std::make_shared<PriceListLine>();
                    price->Id = NewGuid();
                    price->allowInvoiceDisc = false;
                    line->SalesPrice = db->Add(price);
                    auto article = std::make_shared<Item>();
                    article->Id = NewGuid();
                    article->AllowInvoiceDisc = false;
                    line->Item = db->Add(article);
                }
                t->AddReceiptLine(line);
            }
        });
        // The payment below takes its amount from this total, discounts included.
        t->UpdateAmounts();
        Entry(t->Id, t->TotalAmountInclVAT, "Payment");
        t->Validate(QStringLiteral("S1"));
        Entry(t->No, -t->TotalAmountInclVAT, "Sales");
        return t;
    }
    // A stored activity-log entry of the ticket numbered `receiptNo`.
    void Log(const QString& receiptNo, const char* type, const char* description = "")
    {
        auto entry = std::make_shared<ActivityLog>();
        entry->Id = NewGuid();
        entry->ReceiptNo = receiptNo;
        entry->ActivityType = type;
        entry->Description = description;
        db->Write([&] { db->Add(entry); });
    }
    std::size_t LogCount(const QString& receiptNo)
    {
        return db->All<ActivityLog>().Where(Store::Field(&ActivityLog::ReceiptNo) == receiptNo).Count();
    }
    // The statistics rows: the day's, the month's of `item`, the month's revenue.
    struct Statistics {
        std::vector<std::shared_ptr<DailyStatistic>> daily;
        std::vector<std::shared_ptr<MonthlyStatistic>> monthly;
        std::vector<std::shared_ptr<MonthlyCAStatistic>> revenue;
    };
    // Reads the whole tables without a filter, so a test that counts more than once must call
    // ClearStatistics in between.
    Statistics StatisticsRows()
    {
        return {db->All<DailyStatistic>().ToList(), db->All<MonthlyStatistic>().ToList(),
                db->All<MonthlyCAStatistic>().ToList()};
    }
    void ClearStatistics()
    {
        db->Write([&] {
            db->RemoveAll<DailyStatistic>();
            db->RemoveAll<MonthlyStatistic>();
            db->RemoveAll<MonthlyCAStatistic>();
        });
    }
    // Matches the text exactly. Entries recorded under a ticket's Id are not returned for its
    // number.
    std::vector<std::shared_ptr<CashRegisterEntries>> EntriesOf(const QString& no)
    {
        return db->All<CashRegisterEntries>().Where(Store::Field(&CashRegisterEntries::receiptNo) == no).ToList();
    }
    // Numbering works only inside a write, hence the wrapper. Asking does not use the number up:
    // the failure test reads T000002 here and the next credit note still gets T000002.
    QString NextNumber()
    {
        QString no;
        db->Write([&] { no = H::GetNewTicketNo(); });
        return no;
    }

    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::shared_ptr<CashRegister> reg;
    std::shared_ptr<Contact> walkIn, customer;
    std::shared_ptr<Item> item, boxed;
    std::vector<QString> notifications, errors;
    // Read by the callback at the moment it is called, so a test can switch the failure on and off
    // after SetUp.
    bool failCounting = false;
};

} // namespace

TEST_F(TicketTest, ANewStoredTicketIsOpenWithTheDefaultContactAndBecomesCurrent)
{
    // Raised from 0, so that the discount found on the new ticket can only have come from its
    // contact.
    db->Write([&] { walkIn->DefaultInvoiceDiscount = 2; });
    auto t = H::Create(true);
    EXPECT_TRUE(t->IsManaged());
    EXPECT_EQ(db->Find<H>(t->Id), t);
    EXPECT_EQ(H::CurrentTicket(), t);
    // An open ticket carries its Id as its number, and the list text hides it by showing nothing.
    EXPECT_EQ(t->No, t->Id);
    EXPECT_EQ(t->ListEntryNo(), "");
    EXPECT_EQ(t->StateString(), "En cours");
    EXPECT_EQ(t->CashRegisterCode, "C1");
    EXPECT_EQ(t->CreationDateTime, kNow);
    EXPECT_EQ(t->Contact.Shared(), walkIn);
    EXPECT_EQ(t->Discount(), (Discount{int(DiscountTypes::percent), 2}));
    EXPECT_FALSE(t->Validated);
    EXPECT_EQ(t->VisibilityDeleteAllowed(), Visibility::Visible);
    EXPECT_EQ(t->VisibilityCrMemoCancellation(), Visibility::Collapsed);
    // A second one is not current while the first is.
    auto other = H::Create(false);
    EXPECT_FALSE(other->IsManaged());
    EXPECT_EQ(H::CurrentTicket(), t);
}

TEST_F(TicketTest, WithoutItsDefaultContactDownloadedANewTicketHasTheKeylessWalkInCustomer)
{
    // The register now names a contact that the store does not hold.
    db->Write([&] { reg->defaultContactNo = QStringLiteral("CT-NOT-DOWNLOADED"); });
    auto t = H::Create(true);
    ASSERT_NE(t->Contact.Shared(), nullptr);
    EXPECT_EQ(t->Contact.Shared()->Id, QString());
    EXPECT_EQ(t->Contact.Shared()->No, "CT-NOT-DOWNLOADED");
    EXPECT_EQ(t->Contact.Shared()->Name, Config::WalkInCustomerName);
    // The next ticket finds the same walk-in customer.
    EXPECT_EQ(H::Create(false)->Contact.Shared(), t->Contact.Shared());
}

// The steps build on each other: the lines expected after a step are the state left by it and by
// those before it. Moving or removing a step changes what the following ones must expect.
TEST_F(TicketTest, AddItemMergeRules)
{
    // Steps on one ticket; `select` names the LineNo of the selected line (0: none).
    enum Kind { Add, Subtotal, FlagDeleted };
    struct Step {
        const char* name;
        Kind kind;
        std::shared_ptr<Item> article;
        double quantity;
        QString uom;
        int select;
        // True when AddItem made a new line, false when it changed an existing one.
        bool created;
        std::vector<std::tuple<int, double, QString>> lines; // LineNo, Quantity, unit of the non-deleted lines
    };
    const QString pcs = QStringLiteral("PCS"), box = QStringLiteral("BOX"), none = QStringLiteral("");
    // The first three steps separate adding from replacing: 0 counts as 1, adding 2 gives 3, and
    // then a selected line given 5 becomes 5 rather than 8.
    const Step steps[] = {
        {"quantity 0 counts as 1", Add, item, 0, "", 0, true, {{10000, 1, pcs}}},
        {"a found line adds", Add, item, 2, "", 0, false, {{10000, 3, pcs}}},
        {"a selected line takes the quantity", Add, item, 5, "", 10000, false, {{10000, 5, pcs}}},
        {"another unit makes a new line", Add, item, 1, "BOX", 0, true, {{10000, 5, pcs}, {20000, 1, box}}},
        {"the unit given picks its line", Add, item, 1, "PCS", 0, false, {{10000, 6, pcs}, {20000, 1, box}}},
        {"without a unit: the item's base unit", Add, item, 1, "", 0, false, {{10000, 7, pcs}, {20000, 1, box}}},
        {"a sub-total line", Subtotal, nullptr, 0, "", 0, true, {{10000, 7, pcs}, {20000, 1, box}, {30000, 0, none}}},
        {"a sub-total below forces a new line",
         Add,
         item,
         1,
         "BOX",
         0,
         true,
         {{10000, 7, pcs}, {20000, 1, box}, {30000, 0, none}, {40000, 1, box}}},
        {"a selected line above a sub-total still changes",
         Add,
         item,
         4,
         "",
         20000,
         false,
         {{10000, 7, pcs}, {20000, 4, box}, {30000, 0, none}, {40000, 1, box}}},
        {"a line flagged deleted",
         FlagDeleted,
         nullptr,
         0,
         "",
         40000,
         false,
         {{10000, 7, pcs}, {20000, 4, box}, {30000, 0, none}}},
        {"deleted lines count for the next LineNo; a sales unit leaves the unit empty",
         Add,
         boxed,
         1,
         "",
         0,
         true,
         {{10000, 7, pcs}, {20000, 4, box}, {30000, 0, none}, {50000, 1, none}}},
        {"a unit given that no line of the item has",
         Add,
         boxed,
         1,
         "BOX",
         0,
         true,
         {{10000, 7, pcs}, {20000, 4, box}, {30000, 0, none}, {50000, 1, none}, {60000, 1, box}}},
        {"with a sales unit and no unit given: the last line whatever its unit",
         Add,
         boxed,
         1,
         "",
         0,
         false,
         {{10000, 7, pcs}, {20000, 4, box}, {30000, 0, none}, {50000, 1, none}, {60000, 2, box}}},
    };
    auto t = NewTicket();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        std::shared_ptr<IReceiptLine> selected;
        // With select at 0 nothing matches and the selection stays null, which makes AddItem look
        // for a line by itself.
        for (const auto& l : t->GetNonDeletedLines())
            if (s.select && l->LineNo == s.select) selected = l;
        for (const auto& l : t->OrderedLines(false))
            if (s.kind == FlagDeleted && l->LineNo == s.select) selected = l;
        if (s.kind == Add) {
            EXPECT_EQ(H::AddItem(t.get(), s.article, s.quantity, s.uom, selected), s.created);
        } else if (s.kind == Subtotal) {
            db->Write([&] {
                auto line = t->CreateLine();
                // The number is given by hand and must follow 20000, as the sub-total has to stand
                // below both existing lines for the next step to mean anything.
                line->SetLineNo(30000);
                line->SetType(ReceiptLineTypeTexts::Subtotal);
                t->AddReceiptLine(line);
            });
        } else {
            // The line is flagged, not removed. It keeps its number 40000, so the next new line
            // becomes 50000.
            db->Write([&] { selected->SetIsDeleted(true); });
        }
        std::vector<std::tuple<int, double, QString>> lines;
        for (const auto& l : t->GetNonDeletedLines())
            lines.emplace_back(l->LineNo, l->Quantity, l->Unit_of_Measure_Code);
        EXPECT_EQ(lines, s.lines);
    }
    // Priced by the lookup from the item's own price; every line follows the ticket's number.
    EXPECT_DOUBLE_EQ(t->GetNonDeletedLines()[0]->UnitPrice, 10);
    for (const auto& l : t->OrderedLines(false)) EXPECT_EQ(l->ReceiptNo, t->No);
    EXPECT_TRUE(errors.empty());

    // A quote numbers its own lines.
    auto quote = std::make_shared<DraftReceipt>();
    // The quote must be stored first; AddItem then works on it through the same interface as on a
    // ticket.
    db->Write([&] { quote = db->Add(quote); });
    EXPECT_TRUE(H::AddItem(quote.get(), item, 2, "", nullptr));
    ASSERT_EQ(quote->SalesLines().size(), 1u);
    EXPECT_EQ(quote->SalesLines()[0]->LineNo(), 10000);
    // A null receipt is answered with false instead of a crash.
    EXPECT_FALSE(H::AddItem(nullptr, item, 1, "", nullptr));
}

TEST_F(TicketTest, AddItemRefusesAValidatedTicket)
{
    auto t = PaidTicket(1);
    // False alone proves little, since AddItem also returns it after merging into an existing
    // line. The error text and the unchanged quantity are what show the refusal.
    EXPECT_FALSE(H::AddItem(t.get(), item, 1, "", nullptr));
    EXPECT_EQ(errors, std::vector<QString>{"Vous ne pouvez pas modifier le ticket car il est déjà validé."});
    ASSERT_EQ(t->OrderedLines(false).size(), 1u);
    EXPECT_EQ(t->OrderedLines(false)[0]->Quantity, 1);
}

TEST_F(TicketTest, ChangeContact)
{
    std::vector<QString> loyalty;
    auto t = NewTicket();
    H::AddItem(t.get(), item, 1, "", nullptr);
    // The result tells whether a handler heard the change, not whether it happened: the contact is
    // replaced all the same. With the second argument false the discount stays at 0 and no message
    // is sent.
    EXPECT_FALSE(t->ChangeContact(customer->Id, false)); // nobody listens
    EXPECT_EQ(t->Contact.Shared(), customer);
    EXPECT_EQ(t->Discount(), (Discount{int(DiscountTypes::percent), 0}));
    EXPECT_TRUE(notifications.empty());

    // Provided only from here on, so the change above also shows that a missing loyalty service is
    // tolerated.
    ctx->Provide(std::make_shared<LoyaltyDownloadStarter>([&](const QString& no) { loyalty.push_back(no); }));
    int raised = 0;
    t->AddContactChangedHandler([&](IReceipt& sender, const ContactChangedEventArgs&) {
        EXPECT_EQ(&sender, t.get());
        ++raised;
    });
    // The same customer is set again. Nothing is skipped for that: the handler runs, the 5 % is
    // taken over and the download starts with the customer number, not the contact's No.
    EXPECT_TRUE(t->ChangeContact(customer->Id, true));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(t->Discount(), (Discount{int(DiscountTypes::percent), 5}));
    EXPECT_EQ(loyalty, std::vector<QString>{"CU100"});
    EXPECT_EQ(notifications, std::vector<QString>{"Les prix et remises ont été recalculées."});
    // Back to the walk-in customer: no loyalty download for it.
    EXPECT_TRUE(t->ChangeContact(walkIn->Id, false));
    EXPECT_EQ(loyalty.size(), 1u);
    // An unknown key must throw before the ticket is touched, so the walk-in customer is still
    // there afterwards.
    EXPECT_THROW(t->ChangeContact(QStringLiteral("nobody"), true), TicketError);
    EXPECT_EQ(t->Contact.Shared(), walkIn);
}

TEST_F(TicketTest, DeleteTicketRemovesAnOpenTicketWithWhatIsAttachedAndRefusesAValidatedOne)
{
    // A second ticket with its own line and log entry shows that deletion stays within one ticket:
    // of three lines in the store, one must remain.
    auto keep = NewTicket();
    H::AddItem(keep.get(), item, 1, "", nullptr);
    auto t = H::Create(true);
    H::AddItem(t.get(), item, 1, "", nullptr);
    H::AddItem(t.get(), boxed, 1, "", nullptr);
    // The ticket is still open, so its number is its Id and this entry counts as attached.
    Entry(t->No, 5, "Payment");
    Dimension::CreateDimension(QStringLiteral("SHOP"), QStringLiteral("A"), t->Id);
    Log(t->No, "receiptPrinted");
    Log(keep->No, "receiptPrinted");

    // An empty key deletes nothing and raises no error.
    H::DeleteTicket(QString());
    EXPECT_EQ(db->All<H>().Count(), 2u);

    H::DeleteTicket(t->Id);
    EXPECT_EQ(db->Find<H>(t->Id), nullptr);
    EXPECT_EQ(db->All<H>().Count(), 1u);
    EXPECT_EQ(db->All<CashRegisterReceiptLine>().Count(), 1u);
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), 0u);
    EXPECT_EQ(db->All<Dimension>().Count(), 0u);
    EXPECT_EQ(LogCount(t->No), 0u);
    EXPECT_EQ(LogCount(keep->No), 1u);

    auto paid = PaidTicket(2);
    // Counted after the sale was stored. The same count after the refusal shows that the check
    // comes before any entry is removed.
    const auto entries = db->All<CashRegisterEntries>().Count();
    EXPECT_THROW(H::DeleteTicket(paid->Id), TicketError);
    EXPECT_EQ(db->Find<H>(paid->Id), paid);
    EXPECT_EQ(paid->OrderedLines(false).size(), 1u);
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), entries);
}

TEST_F(TicketTest, LeftToPayCountsPaymentsByIdAndByNumber)
{
    auto t = NewTicket();
    H::AddItem(t.get(), item, 5, "", nullptr);
    t->UpdateAmounts();
    ASSERT_DOUBLE_EQ(t->TotalAmountInclVAT, 50);
    EXPECT_DOUBLE_EQ(t->LeftToPay(), 50);
    // Stored under the Id before validation; the payment of 20.004 is stored under the number.
    // Both must be found, or the rest would jump back up once the ticket is numbered.
    Entry(t->Id, 30, "Payment");
    EXPECT_DOUBLE_EQ(t->LeftToPay(), 20);
    t->Validate(QStringLiteral("S1"));
    // 30 + 20.004 passes the 50 due by 0.004, which rounds to 0.00.
    Entry(t->No, 20.004, "Payment");
    Entry(t->No, -50, "Sales"); // another kind does not count
    EXPECT_DOUBLE_EQ(t->LeftToPay(), 0);
    EXPECT_EQ(t->LeftToPayStr(), Tools::FormatToMonetary(0));
    // A refund counts with its sign: 30 + 20.004 - 5 = 45.004 has been paid, so 4.996 is left and
    // is rounded to 5.00.
    Entry(t->No, -5, "Refund");
    EXPECT_DOUBLE_EQ(t->LeftToPay(), 5);
}

TEST_F(TicketTest, ActivityLogTextsAndCancelledReturned)
{
    auto t = NewTicket();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> log; // kind, description
        const char* text;
        bool cancelled;
    };
    // A link to another ticket marks the ticket as cancelled just as a cancellation does, while
    // prints do not. The two spellings of the receipt print are counted together.
    const Case cases[] = {
        {"none", {}, "", false},
        {"prints and a cancellation",
         {{"receiptPrinted", ""}, {"cancelledByReceiptNo", "T000007"}, {"ReceiptPrinted", ""}},
         "Impression ticket x2\nAnnulé par ticket n° T000007",
         true},
        {"an invoice print only", {{"invoicePrinted", ""}}, "Impression facture x1", false},
        {"prints of both kinds and a link",
         {{"receiptPrinted", ""}, {"invoicePrinted", ""}, {"linkedToReceiptNo", "T000003"}},
         "Impression ticket x1\nImpression facture x1\nLié au ticket n° T000003",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->Write([&] { db->RemoveAll<ActivityLog>(); });
        // This ticket is open and logs under its Id, and its own text method does read them,
        // unlike the history row of an unnumbered ticket.
        for (const auto& [kind, description] : c.log) Log(t->No, kind, description);
        EXPECT_EQ(t->ActivityLogsString(), c.text);
        EXPECT_EQ(t->CancelledReturned(), c.cancelled);
        EXPECT_EQ(t->CancelledReturnedStr(), c.cancelled ? "Oui" : "");
    }
    db->Write([&] { db->RemoveAll<ActivityLog>(); });
    // The log is empty at this point, so a Return entry is enough by itself to mark the ticket.
    Entry(t->No, 10, "Return");
    EXPECT_TRUE(t->CancelledReturned());
    // A ticket that is not stored has no log.
    const auto unstored = H::Create(false);
    EXPECT_EQ(unstored->ActivityLogsString(), "");
    EXPECT_FALSE(unstored->CancelledReturned());
}

TEST_F(TicketTest, NumberingVectors)
{
    struct Case {
        const char* pattern;
        const char* last;
        std::vector<const char*> numbers;      // this register's tickets
        std::vector<const char*> otherNumbers; // another register's, downloaded with a customer history
        const char* next;
    };
    // The next number is one above the highest found in the register's last number and its own
    // tickets: 41, 42 and 43 give 44, and the 99 of the other register is ignored. The # signs
    // give the width wherever they stand, so A##B## becomes AB and four digits; without any, six
    // are used. 9999 grows to 10000 instead of wrapping. In the last two rows "T 12" counts as 12,
    // while "garbage", "open-key" and "T-5" are passed over.
    const Case cases[] = {
        {"T######", "T000041", {"T000042", "T000043"}, {"T000099"}, "T000044"},
        {"T######", "T000041", {}, {}, "T000042"},
        {"TK", "", {}, {}, "TK000001"},
        {"TK", "", {"TK000001"}, {}, "TK000002"},
        {"A##B##", "", {}, {}, "AB0001"},
        {"####", "", {"9999"}, {}, "10000"},
        {"T###", "garbage", {"T 12", "open-key"}, {}, "T013"},
        {"T###", "", {"T-5"}, {}, "T001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        db->Write([&] {
            // Tickets of the previous case would otherwise raise the highest number.
            db->RemoveAll<H>();
            reg->receiptNoPrefix = c.pattern;
            reg->LastReceiptNo = c.last;
            for (const auto* lists : {&c.numbers, &c.otherNumbers})
                for (const char* no : *lists) {
                    auto t = std::make_shared<H>();
                    t->No = no;
                    // Compares the addresses of the two lists to tell which register the ticket
                    // belongs to.
                    t->CashRegisterCode = lists == &c.numbers ? "C1" : "C2";
                    db->Add(t);
                }
        });
        EXPECT_EQ(NextNumber(), c.next);
    }
}

TEST_F(TicketTest, NumbersPastThe32BitRangeFailAndNumberingNeedsTheStoringTransaction)
{
    // Outside a write the call fails, since a number read there could be given to another ticket
    // before it is stored.
    EXPECT_THROW(H::GetNewTicketNo(), TransactionStateError);
    // 2147483647 is the largest signed 32-bit value, so one more no longer fits; the other two are
    // past it already. All three must fail rather than wrap to a negative number.
    for (const char* last : {"T2147483647", "T2147483648", "T99999999999"}) {
        SCOPED_TRACE(last);
        db->Write([&] { reg->LastReceiptNo = last; });
        EXPECT_THROW(NextNumber(), TicketError);
    }
    // One below the limit still works, which places the boundary exactly.
    db->Write([&] { reg->LastReceiptNo = "T2147483646"; });
    EXPECT_EQ(NextNumber(), "T2147483647");
}

TEST_F(TicketTest, ValidationNumbersTheTicketAndItsLinesInOneTransaction)
{
    auto a = NewTicket();
    H::AddItem(a.get(), item, 1, "", nullptr);
    auto b = H::Create(true);
    // The number is given here, not at creation, so tickets are numbered in the order in which
    // they are validated.
    a->Validate(QStringLiteral("S1"));
    b->Validate(QStringLiteral("S2"));
    EXPECT_EQ(a->No, "T000001");
    EXPECT_EQ(b->No, "T000002");
    EXPECT_TRUE(a->Validated && a->toPost);
    EXPECT_EQ(a->SalespersonCode, "S1");
    EXPECT_EQ(a->PostingDateTime, kNow);
    EXPECT_EQ(a->ListEntryNo(), "T000001");
    EXPECT_EQ(a->StateString(), "Validé");
    EXPECT_EQ(a->OrderedLines(false)[0]->ReceiptNo, "T000001");
    EXPECT_THROW(a->Validate(QStringLiteral("S1")), TicketError);
    // A failure inside the transaction gives the number back.
    auto c = H::Create(true);
    // Validate runs inside the outer write and becomes part of it. The exception undoes both
    // together, so the ticket goes back to its Id as number and T000003 is free again.
    EXPECT_THROW(db->Write([&] {
        c->Validate(QStringLiteral("S1"));
        throw std::runtime_error("power cut");
    }),
                 std::runtime_error);
    EXPECT_EQ(c->No, c->Id);
    EXPECT_FALSE(c->Validated);
    EXPECT_EQ(NextNumber(), "T000003");
}

TEST_F(TicketTest, CopiesOfAValidatedTicket)
{
    auto source = PaidTicket(2);
    ASSERT_EQ(source->No, "T000001");
    ASSERT_DOUBLE_EQ(source->TotalAmountInclVAT, 20);
    struct Case {
        const char* name;
        // The first flag copies the payments and leaves the copy validated; the second turns the
        // signs round. Only both together give the copy a number and count it in the statistics.
        bool duplicatepayments, reversequantity;
        bool numbered;
        double quantity, total;
        std::vector<std::pair<QString, double>> entries;
        bool counted;
    };
    // Reversing also changes the kind of an entry: Payment 20 becomes Refund -20, and Sales -20
    // becomes Return 20. The source's payment sits under its Id and its sale under its number, and
    // the copy must collect both.
    const Case cases[] = {
        {"cancellation: a numbered credit note", true, true, true, -2, -20, {{"Refund", -20}, {"Return", 20}}, true},
        {"return: an open ticket without payments", false, true, false, -2, -20, {}, false},
        {"correction: the copy reopened for changes",
         true,
         false,
         false,
         2,
         20,
         {{"Payment", 20}, {"Sales", -20}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The statistics are read as whole tables, so rows from the cancellation would appear in
        // the cases that must not count.
        ClearStatistics();
        auto copy = H::DupplicateTicket(source, c.duplicatepayments, c.reversequantity);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->IsManaged());
        EXPECT_NE(copy->Id, source->Id);
        // A number equal to the Id is the sign of a ticket without a real number. The correction
        // copy is in that state although it is validated.
        EXPECT_EQ(copy->No == copy->Id, !c.numbered);
        EXPECT_EQ(copy->Validated, c.duplicatepayments);
        EXPECT_EQ(copy->toPost, c.duplicatepayments);
        EXPECT_EQ(copy->Contact.Shared(), source->Contact.Shared());
        ASSERT_EQ(copy->OrderedLines(false).size(), 1u);
        const auto line = copy->OrderedLines(false)[0];
        EXPECT_EQ(line->Quantity, c.quantity);
        EXPECT_EQ(line->ReceiptNo, copy->No);
        EXPECT_EQ(line->Item.Shared(), item);
        EXPECT_DOUBLE_EQ(copy->TotalAmountInclVAT, c.total);
        std::vector<std::pair<QString, double>> entries;
        for (const auto& e : EntriesOf(copy->No)) entries.emplace_back(e->EntryType, e->Amount);
        EXPECT_EQ(entries, c.entries);
        const auto stats = StatisticsRows();
        // These stop the test on a wrong count, because the first row is read right after.
        ASSERT_EQ(stats.daily.size(), c.counted ? 1u : 0u);
        ASSERT_EQ(stats.monthly.size(), c.counted ? 1u : 0u);
        ASSERT_EQ(stats.revenue.size(), c.counted ? 1u : 0u);
        if (c.counted) {
            // A cancellation takes one order off the day's count, along with its amount and
            // pieces.
            EXPECT_EQ(stats.daily[0]->TotalNewOrders, -1);
            EXPECT_DOUBLE_EQ(stats.daily[0]->TotalAmount, -20);
            EXPECT_DOUBLE_EQ(stats.daily[0]->TotalSoldItems, -2);
            EXPECT_EQ(stats.daily[0]->SalespersonCode, "S1");
            EXPECT_EQ(stats.monthly[0]->ItemNo, "1000");
            EXPECT_DOUBLE_EQ(stats.monthly[0]->ItemQty, -2);
            EXPECT_DOUBLE_EQ(stats.monthly[0]->TotalAmount, -20);
            EXPECT_DOUBLE_EQ(stats.revenue[0]->TotalAmount, -20);
        }
    }
    // Of the three copies the cancellation alone took a number, T000002.
    EXPECT_EQ(NextNumber(), "T000003");
    // The source ticket is left as it was; an open ticket is not copied.
    EXPECT_EQ(EntriesOf(source->No).size(), 1u);
    EXPECT_EQ(H::DupplicateTicket(H::Create(true), true, true), nullptr);
}

TEST_F(TicketTest, TheDocumentDiscountOfACopy)
{
    auto source = PaidTicket(2);
    // Reversing turns the sign of a percentage as well as that of an amount; without it the
    // discount is copied unchanged.
    const std::tuple<Discount, bool, Discount> cases[] = {
        {{int(DiscountTypes::amount), 5}, true, {int(DiscountTypes::amount), -5}},
        {{int(DiscountTypes::amount), 5}, false, {int(DiscountTypes::amount), 5}},
        {{int(DiscountTypes::percent), 10}, true, {int(DiscountTypes::percent), -10}},
    };
    for (const auto& [discount, reverse, expected] : cases) {
        // Written straight onto the validated ticket, so one source serves the three cases; its
        // totals are not recalculated.
        db->Write([&] { source->SetDiscount(discount); });
        auto copy = H::DupplicateTicket(source, false, reverse);
        EXPECT_EQ(copy->Discount(), expected);
    }
}

TEST_F(TicketTest, ACancellationRefundsWhatWasPaid)
{
    // 19.00 paid: two lines of 10.00, the second excluded from the 10 % document discount.
    auto source = SoldTicket({{10, 1, 20, {}}, {10, 1, 20, {}, true}}, {int(DiscountTypes::percent), 10});
    // The discount applies to one line: 10.00 - 1.00 + 10.00 = 19.00. If the copy lost the
    // exclusion, it would refund 18.00.
    ASSERT_DOUBLE_EQ(source->TotalAmountInclVAT, 19);
    ASSERT_DOUBLE_EQ(source->InvoiceDiscountAmountIncludingVat, 1);
    auto credit = H::DupplicateTicket(source, true, true);
    EXPECT_DOUBLE_EQ(credit->TotalAmountInclVAT, -19);
    EXPECT_DOUBLE_EQ(credit->InvoiceDiscountAmountIncludingVat, -1);
    double refunded = 0;
    for (const auto& e : EntriesOf(credit->No))
        if (e->EntryType == "Refund") refunded += e->Amount;
    EXPECT_DOUBLE_EQ(refunded, -19);
    // The total and the entries are summed as doubles, so a tiny remainder is allowed.
    EXPECT_NEAR(credit->LeftToPay(), 0, 1e-9);
}

TEST_F(TicketTest, ACancellationMirrorsTheNetVatAndTotalOfItsTicket)
{
    // Random tickets: line prices, quantities, VAT rates, line discounts, lines excluded from
    // the document discount, and a document discount whose remainder some line takes.
    std::mt19937 draw(20261228);
    // Gives a whole number from 0 to n - 1. The remainder is taken directly from the generator,
    // whose sequence the standard fixes, so runs repeat the same tickets. An added or removed draw
    // changes the tickets that follow it.
    const auto upTo = [&](unsigned n) { return double(draw() % n); };
    const double rates[] = {0, 5.5, 10, 20};
    // Used for the VAT alone, which may carry a remainder below a cent; net, total and discount
    // are compared without rounding.
    const auto cents = [](double v) { return RoundHalfAwayFromZero(v, 2); };
    for (int run = 0; run < 200; ++run) {
        std::vector<SoldLine> lines(1 + draw() % 5);
        for (auto& line : lines) {
            // Prices run from 0.01 to 50.00, so very small lines occur.
            line.priceInclVat = (1 + upTo(5000)) / 100;
            line.quantity = 1 + upTo(4);
            line.vat = rates[draw() % 4];
            // No discount, 1 to 30 %, or 0.01 to 2.00 as an amount. The amount can exceed the
            // price of a cheap line.
            switch (draw() % 3) {
            case 0: line.discount = {}; break;
            case 1: line.discount = {int(DiscountTypes::percent), 1 + upTo(30)}; break;
            default: line.discount = {int(DiscountTypes::amount), (1 + upTo(200)) / 100}; break;
            }
            line.excluded = draw() % 4 == 0;
        }
        // The document discount is 1 to 25 % or 0.01 to 10.00. Split over several lines, it seldom
        // divides evenly into cents, which is where the copy could differ from its source.
        const Discount discount = draw() % 2 ? Discount{int(DiscountTypes::percent), 1 + upTo(25)}
                                             : Discount{int(DiscountTypes::amount), (1 + upTo(1000)) / 100};
        auto source = SoldTicket(lines, discount);
        auto credit = H::DupplicateTicket(source, true, true);
        SCOPED_TRACE(testing::Message() << "ticket " << run << " of " << lines.size() << " lines");
        EXPECT_EQ(credit->TotalAmount, -source->TotalAmount);
        EXPECT_EQ(cents(credit->TotalVATAmount), -cents(source->TotalVATAmount));
        EXPECT_EQ(credit->TotalAmountInclVAT, -source->TotalAmountInclVAT);
        EXPECT_EQ(credit->InvoiceDiscountAmountIncludingVat, -source->InvoiceDiscountAmountIncludingVat);
    }
}

TEST_F(TicketTest, AFailureInTheMiddleOfACancellationLeavesNothing)
{
    auto source = PaidTicket(2);
    // Counts taken before the attempt; equal counts afterwards show that the copy, its lines and
    // its entries were undone together.
    const auto tickets = db->All<H>().Count();
    const auto entries = db->All<CashRegisterEntries>().Count();
    const auto lines = db->All<CashRegisterReceiptLine>().Count();
    failCounting = true; // after the number, the lines and the payments
    EXPECT_THROW(H::DupplicateTicket(source, true, true), std::runtime_error);
    EXPECT_EQ(db->All<H>().Count(), tickets);
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), entries);
    EXPECT_EQ(db->All<CashRegisterReceiptLine>().Count(), lines);
    EXPECT_EQ(db->All<DailyStatistic>().Count(), 0u);
    // The number handed out during the failed attempt is free again, and the retry below gets the
    // same one, so the sequence has no gap.
    EXPECT_EQ(NextNumber(), "T000002");
    failCounting = false;
    EXPECT_EQ(H::DupplicateTicket(source, true, true)->No, "T000002");
}

TEST_F(TicketTest, ACorrectionKeepsTheNumberSequenceAndTheStatistics)
{
    auto source = PaidTicket(2);
    // The ticket list's correction: the credit note, then the copy that it reopens.
    auto credit = H::DupplicateTicket(source, true, true);
    auto reopened = H::DupplicateTicket(source, true, false);
    db->Write([&] {
        // The entries must be moved before the number is overwritten, as they are looked up by it.
        // EntriesOf returns a list already read, so changing the field during the loop does not
        // disturb it.
        for (const auto& e : EntriesOf(reopened->No)) e->receiptNo = reopened->Id;
        reopened->No = reopened->Id;
        reopened->toPost = false;
        reopened->Validated = false;
    });
    H::AddItem(reopened.get(), item, 1, "", nullptr);
    // The reopened copy takes its number here, after the credit note, so the sequence continues 2,
    // 3, 4.
    reopened->Validate(QStringLiteral("S1"));
    auto next = PaidTicket(1);
    EXPECT_EQ(credit->No, "T000002");
    EXPECT_EQ(reopened->No, "T000003");
    EXPECT_EQ(next->No, "T000004");
    // Only the credit note counted here; the reopened copy counts when the payment screen
    // validates it, as every ticket does.
    const auto stats = StatisticsRows();
    ASSERT_EQ(stats.daily.size(), 1u);
    EXPECT_DOUBLE_EQ(stats.daily[0]->TotalAmount, -20);
    EXPECT_EQ(stats.daily[0]->TotalNewOrders, -1);
}

TEST_F(TicketTest, UpdateFullyPaidFields)
{
    struct Case {
        const char* name;
        std::vector<double> amounts;
        bool before, after;
    };
    // -20 + 19.996 leaves -0.004, which rounds to zero, while 19.99 leaves a whole cent. An empty
    // list also sums to zero but must not count as paid. The last row leaves -15 and keeps the
    // flag it had.
    const Case cases[] = {
        {"a sum of 0.004 rounds to 0.00", {-20, 19.996}, false, true},
        {"a cent left", {-20, 19.99}, false, false},
        {"no entries keeps the flag", {}, false, false},
        {"never set back to false", {-20, 5}, true, true},
    };
    std::vector<std::shared_ptr<H>> tickets;
    for (const auto& c : cases) {
        auto t = H::Create(true);
        db->Write([&] { t->fullyPaid = c.before; });
        for (double a : c.amounts) Entry(t->No, a, "Payment");
        tickets.push_back(t);
    }
    std::vector<QString> status;
    H::UpdateFullyPaidFields([&](const QString& s) { status.push_back(s); });
    // The status text is reported once for the run, not once per ticket.
    EXPECT_EQ(status, std::vector<QString>{"Mise à jour des tickets"});
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(tickets[i]->fullyPaid, cases[i].after);
    }
}

TEST_F(TicketTest, ContactLinksAndFallbackLinesOfTickets)
{
    auto open = NewTicket();
    auto posted = PaidTicket(1);
    auto done = PaidTicket(1);
    // Clearing the flag gives a validated ticket that no longer waits to be sent, next to one that
    // does and one that is still open.
    db->Write([&] { done->toPost = false; });
    auto fallback = [&](const char* id) {
        auto p = std::make_shared<PriceListLine>();
        p->Id = id;
        return p;
    };
    db->Write([&] {
        auto add = [&](const std::shared_ptr<H>& t, const char* priceId) {
            auto line = t->CreateLine();
            line->SetLineNo(90000);
            line->SetType(ReceiptLineTypeTexts::Item);
            line->SetSalesPrice(fallback(priceId));
            t->AddReceiptLine(line);
        };
        // The first two lines belong to tickets still in use and must be reported. UNITPRICE_3 is
        // on the ticket no longer waiting, and PL-1 is an ordinary price line, so both must be
        // left out.
        add(open, "UNITPRICE_1");
        add(posted, "UNITPRICE_2");
        add(done, "UNITPRICE_3");
        add(open, "PL-1");
    });
    // UNITPRICE_1000: the lookup priced the sold item from its own price; that ticket waits to be sent.
    EXPECT_EQ(TicketLinks::FallbackLinesInUse(), (std::set<QString>{"UNITPRICE_1", "UNITPRICE_1000", "UNITPRICE_2"}));

    EXPECT_TRUE(Contact::HasTicketToPost(*db, walkIn));
    EXPECT_FALSE(Contact::HasTicketToPost(*db, customer));
    EXPECT_EQ(Contact::GetTicketContact(posted->No), walkIn);
    EXPECT_EQ(Contact::GetTicketContact(QStringLiteral("T999999")), nullptr);
    // The contact moves on the ticket no longer waiting too, not just on the open one and the one
    // to post.
    db->Write([&] { Contact::RepointDocuments(*db, walkIn, customer); });
    EXPECT_EQ(Contact::GetTicketContact(posted->No), customer);
    EXPECT_EQ(open->Contact.Shared(), customer);
    EXPECT_EQ(done->Contact.Shared(), customer);
    EXPECT_TRUE(Contact::HasTicketToPost(*db, customer));
}

TEST_F(TicketTest, PrintingNeedsTheReceiptPrinting)
{
    auto t = PaidTicket(1);
    // No printing service is provided in this test, so the type of the exception shows the order
    // of checks: an unknown number fails first, and a known one gets as far as the missing
    // service.
    EXPECT_THROW(RunTask(H::CreateReceipt(QStringLiteral("T999999"))), TicketError);
    EXPECT_THROW(RunTask(H::CreateReceipt(t->No)), MissingServiceError);
    EXPECT_THROW(H::PrintReceipt({}), MissingServiceError);
}
