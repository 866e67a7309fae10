// The home dashboard on a year of a busy register, in a temporary store file: 365 days of 250
// tickets of two lines each (TILL_BENCH_SCALE scales the tickets per day down), a payment and a
// sale entry in the journal for each, an opening and a closing each day, and the statistics the
// validations would have kept. Measured: the dashboard's view model made as a navigation makes it
// (the day's and yesterday's figures, the month's best sellers, the last tickets, the cash in the
// register and its state, both charts), each of its reads alone, and its newest-ticket lookup
// against the same lookups in plain SQLite on the same file.

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Context.h"
#include "Fakes.h"
#include "HomePageVM.h"
#include "Item.h"
#include "Navigation.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "RatioReporter.h"
#include "SalesPerson.h"
#include "SalesStatistics.h"
#include "ToolsFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The last seeded day. main() also gives this moment to the fixed clock, so "today", "yesterday"
// and the month that the dashboard asks for fall inside the seeded year whatever the date of the
// run.
const QDateTime kNow(QDate(2026, 12, 28), QTime(15, 0));
// Build() counts down from 364 to 0, so the first seeded day is 2025-12-29 and the last is the
// date of kNow.
constexpr int kDays = 365;
constexpr int kPeople = 5;
constexpr int kItems = 200;

// An unset variable, a text that atof reads as 0, a negative number or one above 1 all give the
// full size; the year can be made smaller but not larger.
double Scale()
{
    const char* text = std::getenv("TILL_BENCH_SCALE");
    const double scale = text ? std::atof(text) : 1.0;
    return scale > 0 && scale <= 1 ? scale : 1.0;
}

QString Guid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// HomePageVM takes a navigation to be made. These empty calls satisfy it without bringing in pages
// whose work would be counted in the measure.
class NoNavigation final : public INavigation {
public:
    void NavigateTo(const QString&, const std::any&) override {}
    void GoToHomePage() override {}
    void GoToItemListPage() override {}
    void GoToContactListPage() override {}
    void DisplayReceiptsList() override {}
    void DisplayDraftReceiptsList() override {}
    void DisplaySettingsPage() override {}
    void OpenOrderWithTicket(std::shared_ptr<IReceipt>) override {}
    void ShowOpening() override {}
    void ShowClose() override {}
    void Disconect() override {}
    void EnableNavigation() override {}
    void HideNavigation() override {}
    void ShowNavigation() override {}
    bool FocusScanSink() override { return false; }
    void SignedIn() override {}
    void SessionOpened() override {}
    void SessionClosed() override {}
};

// The opened state is asked of CashRegister at each call and not kept here, so it follows the
// journal that Build() writes.
class StoreSession final : public IRegisterSession {
public:
    std::shared_ptr<SalesPerson> ConnectedPerson() const override { return person; }
    bool IsOpened() const override { return CashRegister::IsOpened(); }
    // Null until Build() sets it to V0, the salesperson who also receives the two statistics
    // permissions.
    std::shared_ptr<SalesPerson> person;
};

// What Build() leaves for the benchmarks, which are plain functions and reach it through
// TheSetup().
struct Setup {
    NoNavigation navigation;
    std::shared_ptr<StoreSession> session = std::make_shared<StoreSession>();
    // Path of the store file, noted at the end of Build() so that the plain SQLite benchmark can
    // open the same file by itself.
    QString file;
    int tickets = 0;
};

Setup& TheSetup()
{
    // Made at the first call and kept until the process ends, so it outlives the locals of main(),
    // the context and the temporary folder among them.
    static Setup s;
    return s;
}

// Fills the store once, before any measure. The services must be installed first, since the store
// is opened here. The register, people, permissions and items go in one transaction, then each day
// in its own, oldest first.
void Build()
{
    auto& s = TheSetup();
    auto db = ORCRealmConfig::realm();
    // At least one ticket a day at any scale: 0.1 gives 25, while 0.001 gives int(0.25) = 0,
    // raised to 1. The newest-ticket lookups rely on a ticket being there.
    const int perDay = std::max(1, int(250 * Scale()));
    QElapsedTimer timer;
    timer.start();
    std::vector<std::shared_ptr<Item>> items;
    std::vector<QString> people;
    db->Write([&] {
        auto reg = std::make_shared<CashRegister>();
        reg->Id = Guid();
        reg->Code = "C1";
        reg->Name = "Caisse C1";
        reg->CashPaymentMethodCode = "ESPECES";
        reg->IsSelect = true;
        db->Add(reg);
        for (int p = 0; p < kPeople; ++p) {
            auto person = std::make_shared<SalesPerson>();
            person->Id = Guid();
            person->Code = QStringLiteral("V%1").arg(p);
            person->Name = QStringLiteral("Vendeur %1").arg(p);
            person->CashRegisterCode = "C1";
            db->Add(person);
            people.push_back(person->Code);
            if (p == 0) s.session->person = person;
        }
        // Both rights go to V0 on register C1, the person of the session, so the permissions match
        // the one for whom the dashboard is made.
        for (const char* right : {"View My Statistics", "View Cash Register Statistics"}) {
            auto permission = std::make_shared<CashRegisterSalespersonPermission>();
            permission->Id = Guid();
            permission->CashRegisterCode = "C1";
            permission->Code = "V0";
            permission->PermissionType = QString::fromLatin1(right);
            db->Add(permission);
        }
        for (int i = 0; i < kItems; ++i) {
            auto item = std::make_shared<Item>();
            item->Id = Guid();
            // Padded to four digits, so that item 7 is IT0007 and the text order of the numbers is
            // their numeric order.
            item->No = QStringLiteral("IT%1").arg(i, 4, 10, QLatin1Char('0'));
            item->Description = QStringLiteral("Article %1").arg(i);
            db->Add(item);
            items.push_back(item);
        }
    });
    // Runs on across the days, so entry numbers are unique and rise with the date. At full size it
    // ends at 183,229: two entries for each of 91,250 tickets, 365 openings and 364 closings.
    int n = 0;
    for (int day = kDays - 1; day >= 0; --day) {
        const QDate date = kNow.date().addDays(-day);
        const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
        // Started afresh each day, which gives one statistics row per salesperson and day.
        std::map<QString, std::shared_ptr<DailyStatistic>> daily;
        db->Write([&] {
            // Adds one journal entry dated on the day being built. It calls db->Add, so it may be
            // used only inside this Write.
            const auto entry = [&](const char* type, double amount, const QDateTime& when, const QString& by,
                                   const QString& method, const QString& receipt) {
                auto e = std::make_shared<CashRegisterEntries>();
                e->Id = Guid();
                e->EntryNo = ++n;
                e->Cash_Register_Code = "C1";
                e->EntryType = QString::fromLatin1(type);
                e->Amount = amount;
                e->Posting_DateDTO = when;
                e->Posting_Date = dateText;
                e->Posting_Time = when.time().toString(QStringLiteral("HH:mm:ss"));
                e->SalesPerson_Code = by;
                e->Payment_Method_Code = method;
                e->receiptNo = receipt;
                db->Add(e);
            };
            entry("Opening", 150, QDateTime(date, QTime(8, 0)), people[0], "ESPECES", QString());
            for (int t = 0; t < perDay; ++t) {
                const QString by = people[std::size_t(t % kPeople)];
                // Spreads the tickets evenly over the ten hours (36,000 s) from 9:00. With 250 a
                // day they are 144 s apart and the last is at 18:57:36, before the closing at
                // 20:00.
                const QDateTime when(date, QTime(9, 0).addSecs(t * 36000 / perDay));
                auto ticket = std::make_shared<CashRegisterReceiptHeader>();
                ticket->Validated = true;
                ticket->CreationDateTime = when;
                ticket->PostingDateTime = when;
                ticket->CashRegisterCode = "C1";
                ticket->SalespersonCode = by;
                double total = 0;
                db->Add(ticket);
                for (int l = 0; l < 2; ++l) {
                    auto line = std::make_shared<CashRegisterReceiptLine>();
                    // No is not set in this function; the lines and the two journal entries copy
                    // it as it stands after the ticket was added, so the Add has to stay above
                    // them.
                    line->ReceiptNo = ticket->No;
                    line->LineNo = (l + 1) * 10000;
                    line->Type = "Item";
                    // Quantities 1 and 2, three pieces a ticket; the daily row below adds that 3
                    // as a constant, so the two must change together.
                    line->Quantity = 1 + l;
                    // Prices run from 2.5 to 8.5. Ticket 0 has 1 x 2.5 and 2 x 3.5, a total of
                    // 9.5. Halves are exact in a double, so the sums carry no rounding error.
                    line->UnitPrice = 2.5 + (t + l) % 7;
                    line->Amount = line->Quantity * line->UnitPrice;
                    // Steps through the items by 7: ticket 0 sells items 0 and 1, ticket 1 items 7
                    // and 8, ticket 30 items 10 and 11 after wrapping at 200. As 7 and 200 share
                    // no factor, 200 tickets or more a day reach every item.
                    line->Item = items[std::size_t((t * 7 + l) % kItems)];
                    total += line->Amount;
                    db->Add(line);
                    ticket->Lines.push_back(line);
                }
                entry("Payment", total, when, by, "ESPECES", ticket->No);
                // The sale is the payment with its sign turned, so the two entries of a ticket sum
                // to zero. It has no payment method, unlike the payment, which is in cash.
                entry("Sales", -total, when, by, QString(), ticket->No);
                // A reference into the map: the first ticket of a salesperson that day finds a
                // null pointer, and the row made below is kept for the next ones.
                auto& row = daily[by];
                if (!row) {
                    row = std::make_shared<DailyStatistic>();
                    row->Date = dateText;
                    row->CashRegisterCode = "C1";
                    row->SalespersonCode = by;
                    db->Add(row);
                }
                row->TotalNewOrders += 1;
                row->TotalSoldItems += 3;
                row->TotalAmount += total;
                ++s.tickets;
            }
            // The last day gets an opening but no closing, so the journal ends with the register's
            // day still under way.
            if (day > 0) entry("Closing", 0, QDateTime(date, QTime(20, 0)), people[0], "ESPECES", QString());
        });
    }
    // The monthly tables as the rebuilds make them from the tickets and the journal.
    MonthlyStatistic::CreateStats();
    MonthlyCAStatistic::CreateStats();
    s.file = ORCRealmConfig::GetConfig().path;
    std::printf("built %d tickets in %lld ms\n", s.tickets, static_cast<long long>(timer.elapsed()));
}

void BM_HomePageMade(benchmark::State& state)
{
    auto& s = TheSetup();
    for (auto _ : state) {
        // The view model is made and destroyed in each round, so both count. Reading one figure
        // afterwards keeps the compiler from dropping the work.
        HomePageVM home(s.navigation, ORCRealmConfig::realm(), s.session);
        benchmark::DoNotOptimize(home.TotalAmountCaisse());
    }
}
BENCHMARK(BM_HomePageMade)->Unit(benchmark::kMillisecond)->Iterations(30);

// Each read the dashboard makes, alone.
void BM_Read(benchmark::State& state, int part)
{
    // One part matches per run; the other comparisons cost next to nothing beside a store read.
    for (auto _ : state) {
        if (part == 0) benchmark::DoNotOptimize(CashRegister::IsOpened());
        // This one also fetches the selected register, which part 2 measures alone, so the two
        // figures can be told apart.
        if (part == 1)
            benchmark::DoNotOptimize(
                CashRegisterEntries::TotalAmountOfCashRegister(*CashRegister::GetCashRegisterSelected()));
        if (part == 2) benchmark::DoNotOptimize(CashRegister::GetCashRegisterSelected());
        if (part == 3) benchmark::DoNotOptimize(DailyStatistic::GetCurrentStats(QString(), true));
        if (part == 4) benchmark::DoNotOptimize(MonthlyStatistic::GetCurrentStats(true));
        if (part == 5) benchmark::DoNotOptimize(MonthlyCAStatistic::GetCurrentStats(true));
    }
}
// The last argument is the part number tested in BM_Read; the middle one is just the name shown in
// the report.
BENCHMARK_CAPTURE(BM_Read, register_opened, 0)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Read, cash_in_register, 1)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Read, selected_register, 2)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Read, day_of_register, 3)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Read, month_best_sellers, 4)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Read, six_months_revenue, 5)->Unit(benchmark::kMillisecond)->Iterations(30);

// The newest ticket of the register as the dashboard finds it, through the store: the newest
// creation moment, then the ticket of that moment (an open one first), its lines read.
void BM_NewestTicketStore(benchmark::State& state)
{
    using H = CashRegisterReceiptHeader;
    using Store::Field;
    auto db = ORCRealmConfig::realm();
    for (auto _ : state) {
        // The query is built inside the loop, so its making is part of the measured cost.
        auto query = db->All<H>().Where(Field(&H::CashRegisterCode) == QStringLiteral("C1"));
        // Dereferenced below without a test, which holds because Build() gives C1 at least one
        // ticket a day.
        const auto newest = query.Max(&H::CreationDateTime);
        // False sorts before true, which is what puts an open ticket ahead of a validated one of
        // the same moment.
        auto last = query.Where(Field(&H::CreationDateTime) == *newest).OrderBy(&H::Validated).First();
        benchmark::DoNotOptimize(last->GetNonDeletedLines().size());
    }
}
// The fixed count becomes part of the reported name, "/iterations:200", by which main() looks the
// time up. Changing it here means changing it there.
BENCHMARK(BM_NewestTicketStore)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same two lookups in plain SQLite on the same file: the newest moment, then the row's key.
void BM_NewestTicketSqlite(benchmark::State& state)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(TheSetup().file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* newest = nullptr;
    sqlite3_stmt* row = nullptr;
    // Both statements are prepared once, outside the loop, so a round measures reset, bind and
    // step without the SQL parsing.
    sqlite3_prepare_v2(raw,
                       "SELECT MAX(\"CreationDateTime\") FROM \"CashRegisterReceiptHeader\" "
                       "WHERE \"CashRegisterCode\" = ?1",
                       -1, &newest, nullptr);
    sqlite3_prepare_v2(raw,
                       "SELECT \"Id\" FROM \"CashRegisterReceiptHeader\" WHERE \"CashRegisterCode\" = ?1 "
                       "AND \"CreationDateTime\" = ?2 ORDER BY \"Validated\", \"_id\" LIMIT 1",
                       -1, &row, nullptr);
    for (auto _ : state) {
        // Reset comes before the bind, since SQLite refuses to bind to a statement that has been
        // stepped and not reset.
        sqlite3_reset(newest);
        sqlite3_bind_text(newest, 1, "C1", -1, SQLITE_STATIC);
        sqlite3_step(newest);
        // The moment is taken as the stored integer and bound back unchanged, with no conversion
        // to a date between the two lookups.
        const sqlite3_int64 moment = sqlite3_column_int64(newest, 0);
        sqlite3_reset(row);
        sqlite3_bind_text(row, 1, "C1", -1, SQLITE_STATIC);
        sqlite3_bind_int64(row, 2, moment);
        if (sqlite3_step(row) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(row, 0));
    }
    // Statements are finalized before the close: sqlite3_close refuses to close a connection that
    // still has some.
    sqlite3_finalize(newest);
    sqlite3_finalize(row);
    sqlite3_close(raw);
}
BENCHMARK(BM_NewestTicketSqlite)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Declared before the context and the installation, so it is destroyed after them and the
    // folder is removed last.
    QTemporaryDir folder;
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
    context->Provide<IClock>(std::make_shared<FixedClock>(kNow));
    context->Provide(std::make_shared<Tools::CurrencySymbolSource>(CashRegister::GetSelectedCurrencySymbol));
    // The person is read at each call, not now, so this can be provided before Build() has made
    // one; until then the answer is empty.
    context->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> {
        const auto& person = TheSetup().session->person;
        return person ? std::optional<QString>(person->Code) : std::nullopt;
    }));
    // Has to come before Build(), which needs the data folder and the clock provided above.
    Services::Installation installation(context);
    Build();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter has no entry; the lookup then yields 0 and the
    // ratio is not printed.
    const double store = reporter.times["BM_NewestTicketStore/iterations:200"];
    const double plain = reporter.times["BM_NewestTicketSqlite/iterations:200"];
    if (store > 0 && plain > 0) std::printf("newest ticket: store / plain SQLite = %.1f\n", store / plain);
    std::printf("aim: the dashboard made in under 50 ms\n");
    // Lets go of the stored person while the services are still installed; the static setup would
    // otherwise hold it past the end of main().
    TheSetup().session->person.reset();
    benchmark::Shutdown();
    return 0;
}
