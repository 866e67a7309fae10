// Ringing up and validating tickets in a store file on disk (durable commits), each beside the
// plain SQLite cost of the same writes:
//  - a scanned item on an open ticket of 200 item lines: the item found by its number, the line
//    it merges into, the price lookup, the amount engine, the commit (the merge into an existing
//    line, and a new line removed again outside the timing);
//  - validating a ticket of 20 lines: its number from the register's pattern over the register's
//    5000 earlier tickets, the new number on its lines, the commit.
// The plain SQLite runs use their own file with the same journal settings (WAL, synchronous
// FULL) and tables with the columns that the writes touch.

#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Context.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "TicketNumbering.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// These sizes serve the store and the plain SQLite tables alike, so changing one keeps both sides
// comparable. kValidatedLines must not exceed kTicketLines, because the validated tickets take
// their items from the front of the same list.
constexpr int kTicketLines = 200;
constexpr int kValidatedLines = 20;
constexpr int kEarlierTickets = 5000;

// Shared by the store benchmarks and the plain SQLite ones. The records are held by shared
// pointers, while the SQLite handle is a raw pointer that main has to close before it replaces the
// fixture.
struct Fixture {
    std::shared_ptr<Store::Database> db;
    std::shared_ptr<CashRegisterReceiptHeader> ticket; // the open ticket of 200 lines
    std::vector<std::shared_ptr<Item>> items;
    std::shared_ptr<Item> newItem; // not on the ticket
    sqlite3* plain = nullptr;
};

Fixture& The()
{
    static Fixture f;
    return f;
}

// Makes an item that is not stored yet. For i = 3 it gets the id item-3, the number 100003 and the
// price 1 + 3 * 0.73 = 3.19. The numbers differ for each i, so a search by number has one match
// among these items.
std::shared_ptr<Item> NewItem(int i)
{
    auto item = std::make_shared<Item>();
    item->Id = QStringLiteral("item-%1").arg(i);
    item->No = QStringLiteral("%1").arg(100000 + i);
    item->Description = QStringLiteral("Article %1").arg(i);
    item->BaseUoM = QStringLiteral("PCS");
    item->UnitPrice = 1 + (i % 37) * 0.73;
    return item;
}

// Stores the register, its contact, the items and the earlier tickets in one write, then rings up
// the open ticket through the same calls that the benchmarks time. BuildPlain copies the items
// from here, so this has to run first.
void Build()
{
    auto& f = The();
    f.db = ORCRealmConfig::realm();
    f.db->Write([&] {
        auto reg = std::make_shared<CashRegister>();
        reg->Id = QStringLiteral("reg");
        reg->Code = QStringLiteral("C1");
        reg->receiptNoPrefix = QStringLiteral("T######");
        // Matches the number of the contact added just below, so the register's default contact
        // exists in the store.
        reg->defaultContactNo = QStringLiteral("WALKIN");
        reg->IsSelect = true;
        f.db->Add(reg);
        auto walkIn = std::make_shared<Contact>();
        walkIn->Id = QStringLiteral("walkin");
        walkIn->No = QStringLiteral("WALKIN");
        f.db->Add(walkIn);
        // One item more than the ticket has lines. The last one is taken off the list again as
        // newItem, which leaves items with the indexes 0 to 199, each of them on the open ticket.
        for (int i = 0; i < kTicketLines + 1; ++i) f.items.push_back(f.db->Add(NewItem(i)));
        f.newItem = f.items.back();
        f.items.pop_back();
        // The register's earlier tickets, and another register's.
        for (int i = 0; i < kEarlierTickets; ++i) {
            auto t = std::make_shared<CashRegisterReceiptHeader>();
            // Padded with zeros to six digits, as in the register's pattern: T000001 up to
            // T005000.
            t->No = QStringLiteral("T%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            // Every tenth ticket, starting with the first, belongs to C2. That gives 500 tickets
            // to C2 and 4500 to C1, and the highest number, T005000, falls to C1.
            t->CashRegisterCode = i % 10 ? QStringLiteral("C1") : QStringLiteral("C2");
            t->Validated = true;
            f.db->Add(t);
        }
    });
    f.ticket = CashRegisterReceiptHeader::Create(true);
    CashRegisterReceiptHeader::SetCurrentTicket(f.ticket);
    // One unit of each of the 200 different items, which gives the open ticket its 200 lines.
    for (const auto& item : f.items) CashRegisterReceiptHeader::AddItem(f.ticket.get(), item, 1, QString(), nullptr);
    f.ticket->UpdateAmounts();
}

// Walks through the items in turn, so successive rounds merge into different lines. The quantities
// grow from round to round while the ticket keeps its 200 lines.
void BM_Store_AddItem_Merge(benchmark::State& state)
{
    auto& f = The();
    int i = 0;
    for (auto _ : state) {
        const QString no = f.items[i++ % kTicketLines]->No;
        // The search by number is inside the timing, because a scan starts from a number and not
        // from a loaded item.
        auto item = Item::FindArticle(no);
        CashRegisterReceiptHeader::AddItem(f.ticket.get(), item, 1, QString(), nullptr);
        f.ticket->UpdateAmounts();
    }
    benchmark::DoNotOptimize(f.ticket->TotalAmountInclVAT);
}

void BM_Store_AddItem_NewLine(benchmark::State& state)
{
    auto& f = The();
    for (auto _ : state) {
        auto item = Item::FindArticle(f.newItem->No);
        CashRegisterReceiptHeader::AddItem(f.ticket.get(), item, 1, QString(), nullptr);
        f.ticket->UpdateAmounts();
        state.PauseTiming();
        // Takes the new line off again while the clock is stopped. If it stayed, the next round
        // would merge into it instead of adding a line. The second UpdateAmounts brings the totals
        // back to the 200 lines before timing resumes.
        f.ticket->FindArticleLine(*item, QString())->Delete();
        f.ticket->UpdateAmounts();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(f.ticket->TotalAmountInclVAT);
}

// Each round needs a ticket that is not validated yet, so one is created and filled with the clock
// stopped, and Validate alone is timed. The validated tickets are not removed, so the store grows
// by one ticket a round.
void BM_Store_ValidateAndNumber(benchmark::State& state)
{
    auto& f = The();
    for (auto _ : state) {
        state.PauseTiming();
        auto ticket = CashRegisterReceiptHeader::Create(true);
        for (int i = 0; i < kValidatedLines; ++i)
            CashRegisterReceiptHeader::AddItem(ticket.get(), f.items[i], 1, QString(), nullptr);
        ticket->UpdateAmounts();
        state.ResumeTiming();
        ticket->Validate(QStringLiteral("S1"));
    }
}

// ---- plain SQLite ----

void Exec(sqlite3* db, const char* sql)
{
    // SQLite allocates the message and the caller frees it, so it is copied into a string before
    // sqlite3_free and the throw.
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Owns one prepared statement, from the constructor to sqlite3_finalize in the destructor.
// Parameters are numbered from 1, as in the SQL. Text and Double return the statement, so a call
// can bind and run in one chain. A statement that has been stepped must be reset before it is
// bound again, which Run does by itself and users of Step do by hand.
struct Statement {
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement& Text(int i, const QString& v)
    {
        const QByteArray u = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The UTF-8 buffer is gone when this method
        // returns, before the statement runs.
        sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Double(int i, double v)
    {
        sqlite3_bind_double(s, i, v);
        return *this;
    }
    // True while a row is ready to be read. Every other result, the normal end included, gives
    // false.
    bool Step() { return sqlite3_step(s) == SQLITE_ROW; }
    // Steps to the end, ignoring rows, and resets the statement for the next use. The reset keeps
    // the bound values, so a parameter that is not bound again holds its last one.
    void Run()
    {
        while (Step()) {
        }
        sqlite3_reset(s);
    }
    sqlite3_stmt* s = nullptr;
};

// Fills the plain file with the same items and earlier ticket numbers as the store, and with an
// open ticket of 200 lines. The indexes on item number, ticket number and the lines' receipt
// number spare those searches a full scan.
void BuildPlain(const QString& folder)
{
    auto& f = The();
    const QByteArray path = (folder + QStringLiteral("/plain.sqlite")).toUtf8();
    sqlite3_open(path.constData(), &f.plain);
    Exec(f.plain, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    Exec(f.plain,
         "CREATE TABLE item(id TEXT PRIMARY KEY, no TEXT, price REAL);"
         "CREATE INDEX item_no ON item(no);"
         "CREATE TABLE ticket(id TEXT PRIMARY KEY, no TEXT, reg TEXT, validated INT, topost INT,"
         " salesperson TEXT, posting TEXT, total REAL, totalvat REAL, totalincl REAL, qty REAL);"
         "CREATE INDEX ticket_no ON ticket(no);"
         "CREATE TABLE line(id TEXT PRIMARY KEY, receiptno TEXT, lineno INT, item TEXT, qty REAL,"
         " price REAL, amount REAL, share REAL);"
         "CREATE INDEX line_receipt ON line(receiptno);");
    // All rows go into one transaction. Otherwise each insert would be a commit of its own and
    // wait for the disk under synchronous FULL.
    Exec(f.plain, "BEGIN");
    Statement item(f.plain, "INSERT INTO item VALUES(?1, ?2, ?3)");
    for (const auto& i : f.items) item.Text(1, i->Id).Text(2, i->No).Double(3, i->UnitPrice).Run();
    Statement ticket(f.plain, "INSERT INTO ticket(id, no, reg, validated) VALUES(?1, ?2, ?3, 1)");
    for (int i = 0; i < kEarlierTickets; ++i)
        ticket.Text(1, QStringLiteral("e%1").arg(i))
            .Text(2, QStringLiteral("T%1").arg(i + 1, 6, 10, QLatin1Char('0')))
            .Text(3, i % 10 ? QStringLiteral("C1") : QStringLiteral("C2"))
            .Run();
    ticket.Text(1, QStringLiteral("open")).Text(2, QStringLiteral("open")).Text(3, QStringLiteral("C1")).Run();
    // The price ?4 is also the amount, as the quantity is 1. The line number is bound as a double,
    // and the INT column stores 10000.0 as the integer 10000.
    Statement line(f.plain, "INSERT INTO line VALUES(?1, 'open', ?2, ?3, 1, ?4, ?4, 0)");
    for (int i = 0; i < kTicketLines; ++i)
        line.Text(1, QStringLiteral("l%1").arg(i))
            .Double(2, (i + 1) * 10000)
            .Text(3, f.items[i]->Id)
            .Double(4, f.items[i]->UnitPrice)
            .Run();
    Exec(f.plain, "COMMIT");
}

// The writes of a merge: the item by number, the ticket's lines, the merged line and the
// ticket's totals, one durable commit.
void BM_Plain_AddItem_Merge(benchmark::State& state)
{
    auto& f = The();
    Statement findItem(f.plain, "SELECT id, price FROM item WHERE no = ?1");
    Statement lines(f.plain, "SELECT id, item, qty, price FROM line WHERE receiptno = 'open' ORDER BY lineno");
    // SQL computes both assignments from the old row, so qty + 1 has to appear twice: a line of
    // quantity 1 at 1.73 becomes quantity 2 with amount 3.46. The statements are prepared before
    // the loop, which keeps their compilation out of the timing.
    Statement updateLine(f.plain, "UPDATE line SET qty = qty + 1, amount = (qty + 1) * price WHERE id = ?1");
    Statement updateTicket(f.plain, "UPDATE ticket SET total = ?1, totalincl = ?1, qty = ?2 WHERE id = 'open'");
    int i = 0;
    for (auto _ : state) {
        // Takes the write lock at the start, so the reads and the updates form one write
        // transaction.
        Exec(f.plain, "BEGIN IMMEDIATE");
        findItem.Text(1, f.items[i++ % kTicketLines]->No);
        findItem.Step();
        // Copies the id, because the text that SQLite returns is no longer valid after the reset
        // on the next line. That reset is needed as the statement was stepped to its row and not
        // to its end.
        const QByteArray id(reinterpret_cast<const char*>(sqlite3_column_text(findItem.s, 0)));
        sqlite3_reset(findItem.s);
        QByteArray lineId;
        double total = 0, qty = 0;
        while (lines.Step()) {
            if (id == reinterpret_cast<const char*>(sqlite3_column_text(lines.s, 1)))
                lineId = reinterpret_cast<const char*>(sqlite3_column_text(lines.s, 0));
            // The loop goes on after the matching line is found, since the sums need every line.
            qty += sqlite3_column_double(lines.s, 2);
            total += sqlite3_column_double(lines.s, 2) * sqlite3_column_double(lines.s, 3);
        }
        sqlite3_reset(lines.s);
        updateLine.Text(1, QString::fromUtf8(lineId)).Run();
        updateTicket.Double(1, total).Double(2, qty).Run();
        Exec(f.plain, "COMMIT");
    }
}

// The writes of a validation: the register's numbers read and parsed, the ticket's number and
// state, its 20 lines renumbered, one durable commit.
void BM_Plain_ValidateAndNumber(benchmark::State& state)
{
    auto& f = The();
    // There is no index on reg, so this reads through the whole ticket table, which grows by one
    // row a round.
    Statement numbers(f.plain, "SELECT no FROM ticket WHERE reg = 'C1'");
    // A ticket that is not validated carries its own id as its number, and its lines refer to it
    // by that text.
    Statement insertTicket(f.plain, "INSERT INTO ticket(id, no, reg, validated) VALUES(?1, ?1, 'C1', 0)");
    Statement insertLine(f.plain, "INSERT INTO line VALUES(?1, ?2, ?3, 'item-0', 1, 1, 1, 0)");
    Statement updateTicket(f.plain,
                           "UPDATE ticket SET no = ?2, validated = 1, topost = 1, salesperson = 'S1',"
                           " posting = ?3 WHERE id = ?1");
    // Lines belong to a ticket through its number and not its id, so they have to follow when the
    // number changes, or they would be cut off from the ticket.
    Statement updateLines(f.plain, "UPDATE line SET receiptno = ?2 WHERE receiptno = ?1");
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = QStringLiteral("v%1").arg(++run);
        Exec(f.plain, "BEGIN");
        insertTicket.Text(1, id).Run();
        for (int i = 0; i < kValidatedLines; ++i)
            insertLine.Text(1, id + QStringLiteral("-%1").arg(i)).Text(2, id).Double(3, (i + 1) * 10000).Run();
        // The unnumbered ticket is committed while the clock is stopped, so the timed transaction
        // holds just the numbering and the updates.
        Exec(f.plain, "COMMIT");
        state.ResumeTiming();
        Exec(f.plain, "BEGIN IMMEDIATE");
        // Keeps the highest number value among the tickets of C1, and stays 0 if none is higher.
        // Format then makes the ticket's number from it and the pattern.
        qint64 max = 0;
        while (numbers.Step())
            max = std::max(max,
                           TicketNumbering::NumberValue(
                               QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(numbers.s, 0))),
                               QStringLiteral("T")));
        sqlite3_reset(numbers.s);
        const QString no = TicketNumbering::Format(QStringLiteral("T######"), max);
        updateTicket.Text(1, id).Text(2, no).Text(3, QStringLiteral("2026-03-10T10:00:00+01:00")).Run();
        updateLines.Text(1, id).Text(2, no).Run();
        Exec(f.plain, "COMMIT");
    }
}

BENCHMARK(BM_Store_AddItem_Merge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_AddItem_Merge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_AddItem_NewLine)->Unit(benchmark::kMillisecond);
// The validations add tickets, so a fixed count gives both sides the same growth. It also makes
// the library call each function once per run: with a count it chose itself it would call the
// plain one several times, and its ids would start again at v1 in the same table.
BENCHMARK(BM_Store_ValidateAndNumber)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Plain_ValidateAndNumber)->Unit(benchmark::kMillisecond)->Iterations(300);

using Bench::RatioReporter;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // On disk, beside the build, so that the durable commits cost what they cost at the till.
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench-tickets-XXXXXX"));
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
    Services::Installation installation(context);
    Build();
    // Runs after Build, whose items it copies, and uses the same folder, so both files are on the
    // same disk.
    BuildPlain(folder.path());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime / plain SQLite of the same writes:\n");
    // The names are the full ones that the reporter keeps, so the fixed count appears as
    // /iterations:300 and must change here along with the registration. The new line has no plain
    // run of its own and is measured against the plain merge.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_Store_AddItem_Merge", "BM_Plain_AddItem_Merge"},
        {"BM_Store_AddItem_NewLine", "BM_Plain_AddItem_Merge"},
        {"BM_Store_ValidateAndNumber/iterations:300", "BM_Plain_ValidateAndNumber/iterations:300"},
    };
    for (const auto& [store, plain] : pairs)
        if (reporter.times.count(store) && reporter.times[plain] > 0)
            std::printf("  %-45s %.1f\n", store, reporter.times[store] / reporter.times[plain]);
    std::printf("Targets: a scanned item on a ticket of 200 lines under 5 ms; validating and numbering a "
                "ticket of 20 lines under 20 ms.\n");
    // SQLite refuses to close a connection with statements still open. Those of BuildPlain and the
    // benchmarks are local to their functions and finalized by now. The fixture then lets go of
    // its records before the store is reset.
    sqlite3_close(The().plain);
    The() = Fixture();
    ORCRealmConfig::Reset();
    benchmark::Shutdown();
    return 0;
}
