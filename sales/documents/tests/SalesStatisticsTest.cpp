// The local sales statistics on a real store file: the increments of a validated ticket and of a
// cancelling copy, one row per key, the rebuilds from the validated tickets and the journal, and
// the dashboard's reads per salesperson and per register.
#include "SalesStatistics.h"

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Item.h"
#include "StoreTestFixture.h"

namespace {

using Store::Field;

// Local time, since no zone is given. The posting dates below are built the same way, so the
// limits of days and months are tested in local time.
const QDateTime kNow(QDate(2026, 3, 15), QTime(10, 0, 0));

class SalesStatisticsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ctx.UseManualTime(kNow);
        // The provider reads the member at each call, so a test changes who is signed in by
        // assigning salesperson; resetting it leaves nobody signed in.
        ctx->Provide(std::make_shared<SignedInSalesperson>([this] { return salesperson; }));
        db = ORCRealmConfig::realm();
        db->Write([&] {
            for (const QString code : {"C1", "C2"}) {
                auto reg = std::make_shared<CashRegister>();
                reg->Id = NewGuid();
                reg->Code = code;
                db->Add(reg);
            }
            for (const QString no : {"A", "B"}) {
                auto item = std::make_shared<Item>();
                item->Id = NewGuid();
                item->No = no;
                item->Description = "Article " + no;
                db->Add(item);
                // Kept by number so that Ticket can link its lines to these same objects.
                items[no] = item;
            }
        });
        Select("C1");
    }
    void Select(const QString& code)
    {
        // Searched by Code because the registers get new GUID keys in each test. The registers
        // must be stored already, which is why SetUp calls this after its write.
        CashRegister::Select(db->All<CashRegister>().Where(Field(&CashRegister::Code) == code).First());
    }

    struct LineSpec {
        QString itemNo; // empty: a line without item
        double quantity;
        double unitPrice; // VAT included (no VAT rate)
        bool deleted = false;
        QString type = QStringLiteral("Item");
    };
    // A ticket of register `code` made by `salesperson`, posted at `posted`.
    std::shared_ptr<CashRegisterReceiptHeader> Ticket(const std::vector<LineSpec>& lines, bool validated = true,
                                                      const QDateTime& posted = kNow, const QString& code = "C1",
                                                      const QString& by = "V1")
    {
        // Register and salesperson come from the parameters, not from the selected register or the
        // signed-in person, so a test can store tickets of others. Storing a ticket counts nothing
        // yet; CountTicket or a rebuild does that.
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Validated = validated;
        ticket->PostingDateTime = posted;
        ticket->CashRegisterCode = code;
        ticket->SalespersonCode = by;
        int lineNo = 0;
        db->Write([&] {
            db->Add(ticket);
            for (const auto& spec : lines) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->ReceiptNo = ticket->No;
                line->LineNo = lineNo += 10000;
                line->Type = spec.type;
                line->Quantity = spec.quantity;
                line->UnitPrice = spec.unitPrice;
                // Set directly instead of through UpdateAmount: without a VAT rate or a discount,
                // quantity times price is the amount both with and without VAT.
                line->Amount = spec.quantity * spec.unitPrice;
                line->IsDeleted = spec.deleted;
                if (!spec.itemNo.isEmpty()) line->Item = items.at(spec.itemNo);
                db->Add(line);
                // The line is linked both ways, by ReceiptNo for queries and through Lines for
                // code that holds the ticket. With one of them left out, the two would give
                // different lines.
                ticket->Lines.push_back(line);
            }
        });
        return ticket;
    }
    void Entry(const QString& type, double amount, const QDateTime& when, const QString& code = "C1",
               const QString& by = "V1")
    {
        auto e = std::make_shared<CashRegisterEntries>();
        e->Id = NewGuid();
        e->EntryType = type;
        // Stored with the sign given. Callers pass sales as negative and returns as positive
        // amounts, which the revenue rebuild turns round.
        e->Amount = amount;
        e->Posting_DateDTO = when;
        e->Cash_Register_Code = code;
        e->SalesPerson_Code = by;
        db->Write([&] { db->Add(e); });
    }
    std::vector<std::tuple<QString, QString, double, double>> MonthlyRows() // (item, salesperson, qty, amount)
    {
        std::vector<std::tuple<QString, QString, double, double>> rows;
        for (const auto& r : db->All<MonthlyStatistic>().OrderBy(&MonthlyStatistic::ItemNo).ToList()) {
            // Checked in the helper, so a row of another month fails in whichever test asks for
            // the rows.
            EXPECT_EQ(r->Date, "2026-03");
            rows.emplace_back(r->ItemNo, r->SalespersonCode, r->ItemQty, r->TotalAmount);
        }
        return rows;
    }

    std::optional<QString> salesperson = QStringLiteral("V1");
    std::shared_ptr<Store::Database> db;
    std::map<QString, std::shared_ptr<Item>> items;
};

using MonthlyRow = std::tuple<QString, QString, double, double>;

} // namespace

TEST_F(SalesStatisticsTest, ValidationsAndACancellationKeepOneRowPerKey)
{
    // This ticket is counted and later reversed, so what remains is the second one: 1 order, 1 + 3
    // = 4 items and 10 + 6 = 16. Item A goes from 2 to 3 and back to 1.
    const auto sale = Ticket({{"A", 2, 10}, {"", 1, 5}, {"B", 1, 3, true}, {"", 1, 0, false, "Comment"}});
    // The second argument is the sign put on the figures; the third is true for a cancelling copy.
    SalesStatistics::CountTicket(*sale, 1, false);
    SalesStatistics::CountTicket(*Ticket({{"A", 1, 10}, {"B", 3, 2}}), 1, false);
    // The cancelling copy of the first ticket: quantities and amounts reversed, one order less.
    SalesStatistics::CountTicket(*sale, -1, true);

    // The three counts share day, register and salesperson, so they add up in one row instead of
    // making three.
    ASSERT_EQ(db->All<DailyStatistic>().Count(), 1u);
    const auto day = db->All<DailyStatistic>().First();
    EXPECT_EQ(day->Date, "2026-03-15");
    EXPECT_EQ(day->CashRegisterCode, "C1");
    EXPECT_EQ(day->SalespersonCode, "V1");
    EXPECT_EQ(day->TotalNewOrders, 1);
    EXPECT_DOUBLE_EQ(day->TotalSoldItems, 4);
    EXPECT_DOUBLE_EQ(day->TotalAmount, 16);
    EXPECT_EQ(MonthlyRows(), (std::vector<MonthlyRow>{{"A", "V1", 1, 10}, {"B", "V1", 3, 6}}));
    ASSERT_EQ(db->All<MonthlyCAStatistic>().Count(), 1u);
    const auto revenue = db->All<MonthlyCAStatistic>().First();
    // The keys differ in form: the day is the text 2026-03-15, the item row's month the text
    // 2026-03, and the revenue row's month a QDateTime at UTC midnight on the first. A lookup of
    // revenue has to build that UTC value.
    EXPECT_EQ(revenue->Date, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
    EXPECT_DOUBLE_EQ(revenue->TotalAmount, 16);
}

TEST_F(SalesStatisticsTest, ACancellationOfTwoTimesTenCountsMinusOneOrderAndMinusTwenty)
{
    const auto sale = Ticket({{"A", 2, 10}});
    // No sale was counted before, so the reversal itself creates the rows. They start from zero
    // and go below it, without a floor.
    SalesStatistics::CountTicket(*sale, -1, true);
    // A null date asks for the current day, and false for the signed-in salesperson's own figures.
    const auto day = DailyStatistic::GetCurrentStats(QString(), false);
    EXPECT_EQ(day->TotalNewOrders, -1);
    EXPECT_DOUBLE_EQ(day->TotalSoldItems, -2);
    EXPECT_DOUBLE_EQ(day->TotalAmount, -20.00);
    EXPECT_EQ(MonthlyRows(), (std::vector<MonthlyRow>{{"A", "V1", -2, -20}}));
    EXPECT_DOUBLE_EQ(db->All<MonthlyCAStatistic>().First()->TotalAmount, -20.00);
}

TEST_F(SalesStatisticsTest, IncrementsNeedARegisterAndASalesperson)
{
    salesperson.reset();
    EXPECT_THROW(DailyStatistic::CreateOrUpdate(1, 0, 0, 0), SalesStatisticsError);
    // Signed in again, so that the second failure can come from the missing register alone.
    salesperson = "V1";
    CashRegister::Unselect();
    EXPECT_THROW(MonthlyCAStatistic::CreateOrUpdate(5), SalesStatisticsError);
    EXPECT_EQ(db->All<DailyStatistic>().Count() + db->All<MonthlyCAStatistic>().Count(), 0u);
}

TEST_F(SalesStatisticsTest, PerItemRebuildCountsTheValidatedTicketsOfTheMonth)
{
    // A rebuild that added to existing rows instead of replacing them would give 2 + 99 = 101
    // pieces of A for V1.
    MonthlyStatistic::CreateOrUpdate("A", "old", 99, 99); // replaced by the rebuild
    const QDate first(2026, 3, 1);
    // The first three tickets make the result: A for V1 is 2 x 10, A for V2 is 1 x 10 and B for V1
    // is 1 x 4. The deleted B line and the line without an item add no row. The salesperson is the
    // ticket's own, since V2 gets a row while V1 is signed in.
    Ticket({{"A", 2, 10}, {"B", 1, 4, true}, {"", 1, 1}});                                  // counted
    Ticket({{"A", 1, 10}}, true, QDateTime(QDate(2026, 3, 31), QTime(23, 30)), "C1", "V2"); // last evening
    Ticket({{"B", 1, 4}}, true, QDateTime(first, QTime(0, 0)));                             // first midnight
    Ticket({{"A", 5, 10}}, false);                                                          // open: no sale
    Ticket({{"A", 5, 10}}, true, QDateTime(QDate(2026, 2, 28), QTime(23, 59)));             // last month
    Ticket({{"A", 5, 10}}, true, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));                // next month
    Ticket({{"A", 5, 10}}, true, kNow, "C2");                                               // other register
    std::vector<QString> messages;

    const auto result = MonthlyStatistic::CreateStats([&](const QString& m) { messages.push_back(m); });

    EXPECT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(messages, std::vector<QString>{"Mise à jour des statistiques mensuelles"});
    EXPECT_EQ(MonthlyRows(), (std::vector<MonthlyRow>{{"A", "V1", 2, 20}, {"A", "V2", 1, 10}, {"B", "V1", 1, 4}}));
    // The text comes from the stored item, not from the replaced row, which said "old".
    EXPECT_EQ(db->All<MonthlyStatistic>().Where(Field(&MonthlyStatistic::ItemNo) == "A").First()->ItemDescription,
              "Article A");
}

TEST_F(SalesStatisticsTest, RevenueRebuildSumsTheJournalsSaleAndReturnLinesPerLocalMonth)
{
    MonthlyCAStatistic::CreateOrUpdate(500); // replaced by the rebuild
    // Sales stand in the journal as negative amounts and returns as positive ones, so revenue is
    // the sum with its sign turned: March for V1 is 20 - 5 = 15.
    Entry("Sales", -20, kNow);
    Entry("Return", 5, kNow);
    Entry("Payment", 20, kNow);                                     // a payment is no revenue
    // In a zone ahead of UTC this moment is still 31 January in UTC. The month is taken from the
    // local date, although the row's key is then written as UTC midnight.
    Entry("Sales", -7, QDateTime(QDate(2026, 2, 1), QTime(0, 30))); // local February
    // The per-item rebuild covers the current month; this one also takes a sale from fourteen
    // months earlier.
    Entry("Sales", -3, QDateTime(QDate(2025, 1, 10), QTime(9, 0))); // whatever its date
    Entry("Sales", -11, kNow, "C1", "V2");
    Entry("Sales", -100, kNow, "C2");
    std::vector<QString> messages;

    const auto result = MonthlyCAStatistic::CreateStats([&](const QString& m) { messages.push_back(m); });

    EXPECT_TRUE(result.success);
    EXPECT_EQ(messages, std::vector<QString>{"Mise à jour des statistiques CA"});
    std::vector<std::tuple<QDateTime, QString, double>> rows;
    // Read without OrderBy, so the expectation also depends on the order in which the rows come
    // back: V1's three months, then V2's.
    for (const auto& r : db->All<MonthlyCAStatistic>().ToList())
        rows.emplace_back(r->Date, r->SalespersonCode, r->TotalAmount);
    const auto month = [](int y, int m) { return QDateTime(QDate(y, m, 1), QTime(0, 0), Qt::UTC); };
    EXPECT_EQ(rows,
              (std::vector<std::tuple<QDateTime, QString, double>>{{month(2026, 3), "V1", 15},
                                                                   {month(2026, 2), "V1", 7},
                                                                   {month(2025, 1), "V1", 3},
                                                                   {month(2026, 3), "V2", 11}}));
}

TEST_F(SalesStatisticsTest, RebuildsWithoutASelectedRegisterChangeNothing)
{
    MonthlyStatistic::CreateOrUpdate("A", "Article A", 1, 1);
    MonthlyCAStatistic::CreateOrUpdate(1);
    CashRegister::Unselect();
    // The rebuilds report a missing register in their result, whereas the increments throw. The
    // old rows survive, so a rebuild that cannot run must not have cleared them first.
    EXPECT_FALSE(MonthlyStatistic::CreateStats().success);
    EXPECT_FALSE(MonthlyCAStatistic::CreateStats().success);
    EXPECT_EQ(db->All<MonthlyStatistic>().Count(), 1u);
    EXPECT_EQ(db->All<MonthlyCAStatistic>().Count(), 1u);
}

TEST_F(SalesStatisticsTest, ReadsPerSalespersonOrForTheWholeRegister)
{
    // V1 and V2 sell on C1 today and yesterday; C2 sells too.
    const auto sell = [&](const QString& who, const QString& reg, const QDateTime& when, const QString& item,
                          double qty, double amount) {
        // The increments take person, register and date from the context, so these three are set
        // before the calls. The third argument of DailyStatistic::CreateOrUpdate is the number of
        // orders, one for each sale here.
        salesperson = who;
        Select(reg);
        ctx.clock->Set(when);
        MonthlyStatistic::CreateOrUpdate(item, "Article " + item, qty, amount);
        DailyStatistic::CreateOrUpdate(0, qty, 1, amount);
        MonthlyCAStatistic::CreateOrUpdate(amount);
    };
    const QDateTime yesterday = kNow.addDays(-1);
    sell("V1", "C1", kNow, "A", 1, 10);
    sell("V2", "C1", kNow, "A", 2, 20);
    sell("V2", "C1", kNow, "B", 4, 8);
    sell("V1", "C1", yesterday, "B", 1, 2);
    sell("V1", "C2", kNow, "A", 7, 70);
    // Seen from March 2026 this is September 2025, which appears as the 1 at the front of the
    // revenue lists; August, one month further back, is left out.
    sell("V1", "C1", kNow.addMonths(-6), "A", 1, 1); // the oldest month shown
    sell("V1", "C1", kNow.addMonths(-7), "A", 1, 1); // too old to be shown
    // sell leaves the clock at its last sale, in August 2025, so register and clock are set for
    // the reads that follow.
    Select("C1");
    ctx.clock->Set(kNow);

    struct Case {
        const char* name;
        std::optional<QString> signedIn;
        bool crstats;
        int orders;
        double amount;
        std::vector<std::pair<QString, double>> items; // (item, qty), largest first
        std::vector<double> months;                    // revenue, oldest first
    };
    // On C1, V1 sold 10 today and 2 yesterday, so the day shows 10 and March 12. V2 sold 20 + 8 =
    // 28 today. Merged for the register this gives 38 today, 40 in March, and B with 4 + 1 = 5
    // ahead of A with 1 + 2 = 3. The 70 sold on C2 stays out. With nobody signed in, the whole
    // register is read even without crstats.
    const Case cases[] = {
        {"V1 alone", QString("V1"), false, 1, 10, {{"A", 1}, {"B", 1}}, {1, 12}},
        {"V2 alone", QString("V2"), false, 2, 28, {{"B", 4}, {"A", 2}}, {28}},
        {"the register", QString("V1"), true, 3, 38, {{"B", 5}, {"A", 3}}, {1, 40}},
        {"nobody signed in", std::nullopt, false, 3, 38, {{"B", 5}, {"A", 3}}, {1, 40}},
        {"a salesperson without sales", QString("V9"), false, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        salesperson = c.signedIn;
        // A salesperson without sales gets a row of zeros rather than null, so the fields can be
        // read directly.
        const auto day = DailyStatistic::GetCurrentStats(QString(), c.crstats);
        EXPECT_EQ(day->TotalNewOrders, c.orders);
        EXPECT_DOUBLE_EQ(day->TotalAmount, c.amount);
        std::vector<std::pair<QString, double>> items;
        for (const auto& row : MonthlyStatistic::GetCurrentStats(c.crstats))
            items.emplace_back(row->ItemNo, row->ItemQty);
        EXPECT_EQ(items, c.items);
        std::vector<double> months;
        for (const auto& row : MonthlyCAStatistic::GetCurrentStats(c.crstats)) months.push_back(row->TotalAmount);
        EXPECT_EQ(months, c.months);
    }

    // Another day by its date; the merged rows are not stored.
    salesperson = "V1";
    // The date is given in the form of the row's key; V1's sale of the day before was 2.
    EXPECT_DOUBLE_EQ(DailyStatistic::GetCurrentStats("2026-03-14", false)->TotalAmount, 2);
    EXPECT_FALSE(DailyStatistic::GetCurrentStats(QString(), true)->IsManaged());
    // One salesperson's row is the stored row itself, while the register's row above is a separate
    // object summed from several.
    EXPECT_TRUE(DailyStatistic::GetCurrentStats(QString(), false)->IsManaged());
    // Without a register: empty rows and lists.
    CashRegister::Unselect();
    // Reads without a register do not throw as the increments do; the day row is still there, with
    // zeros.
    EXPECT_EQ(DailyStatistic::GetCurrentStats(QString(), true)->TotalNewOrders, 0);
    EXPECT_TRUE(MonthlyStatistic::GetCurrentStats(true).empty());
    EXPECT_TRUE(MonthlyCAStatistic::GetCurrentStats(true).empty());
}
