// The order screen at full size, in a temporary store file: a catalogue of 100,000 items with
// two references each (TILL_BENCH_SCALE scales it down), a ticket of 200 lines, the screen with
// its receipt pane in a window on the offscreen platform.
// - a key press of an item key, and the Enter of a scanned code, to the new line in the pane
//   (the line added and priced, the ticket's amounts recomputed, the pane's list refreshed), and
//   to the next frame of the window that shows it;
// - the last typed character of the search box, once its 350 ms have passed, to the first page
//   of tiles drawn (both lookups, the page's records read, the window's next frame), for a
//   word, two words and a part of a reference number.

#include "ActionServices.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Contact.h"
#include "Context.h"
#include "FakeNavigation.h"
#include "Fakes.h"
#include "IReceipt.h"
#include "Item.h"
#include "MainPage.h"
#include "OrderActionsPage.h"
#include "OrderPageVM.h"
#include "Platform.h"
#include "ReceiptPageVM.h"
#include "ScreenServices.h"
#include "ShowArticles.h"
#include "ArticleStockPage.h"
#include "ItemSearch.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

double Scale()
{
    const char* text = std::getenv("TILL_BENCH_SCALE");
    const double scale = text ? std::atof(text) : 1.0;
    return scale > 0 && scale <= 1 ? scale : 1.0;
}

const char* const kWords[] = {"Coca", "Eau",   "Jus", "Biscuit", "Pain",  "Lait", "Café",  "Thé",    "Chips",  "Bière",
                              "Vin",  "Savon", "Riz", "Pâtes",   "Sucre", "Sel",  "Huile", "Beurre", "Yaourt", "Pomme"};

struct Setup {
    std::shared_ptr<ManualTimerFactory> timers;
    std::unique_ptr<OrderPageVM> page;
    std::unique_ptr<QQuickView> view;
    std::shared_ptr<CashRegisterReceiptHeader> ticket;
    int items = 0;
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

void Build(Context& context)
{
    auto& s = TheSetup();
    s.items = int(100000 * Scale());
    auto db = ORCRealmConfig::realm();
    QElapsedTimer timer;
    timer.start();
    db->Write([&] {
        auto reg = std::make_shared<CashRegister>();
        reg->Id = QStringLiteral("r1");
        reg->Code = QStringLiteral("C1");
        reg->IsSelect = true;
        reg->defaultContactNo = QStringLiteral("WALKIN");
        auto walkIn = std::make_shared<Contact>();
        walkIn->Id = QStringLiteral("c-walkin");
        walkIn->No = QStringLiteral("WALKIN");
        db->Add(walkIn);
        reg->receiptKeyLayout = QStringLiteral(
            R"({"columns": 4, "rows": 3, "root": [{"type": "addItem", "description": "Article", "parameters": {"itemNo": "I0000007"}}]})");
        db->Add(reg);
        for (int i = 0; i < s.items; ++i) {
            Item item;
            item.Id = QStringLiteral("item-%1").arg(i);
            item.No = QStringLiteral("I%1").arg(i, 7, 10, QLatin1Char('0'));
            item.Description = QStringLiteral("%1 %2 n° %3")
                                   .arg(QString::fromUtf8(kWords[i % 20]), QString::fromUtf8(kWords[(i / 20) % 20]))
                                   .arg(i);
            item.BaseUoM = QStringLiteral("PCS");
            item.GTIN = QStringLiteral("40%1").arg(i, 11, 10, QLatin1Char('0'));
            item.UnitPrice = 1 + (i % 500) / 10.0;
            item.Inventory = 10;
            db->Put(item);
            for (int k = 0; k < 2; ++k) {
                ItemCrossReference reference;
                reference.Id = QStringLiteral("ref-%1-%2").arg(i).arg(k);
                reference.Item = db->StoredLink<Item>(QStringLiteral("item-%1").arg(i));
                reference.RelatedItemId = QStringLiteral("item-%1").arg(i);
                reference.ItemNo = QStringLiteral("I%1").arg(i, 7, 10, QLatin1Char('0'));
                reference.ItemReferenceNo = QStringLiteral("3%1%2").arg(i, 10, 10, QLatin1Char('0')).arg(k);
                reference.UnitOfMeasure = QStringLiteral("PCS");
                db->Put(reference);
            }
        }
    });
    std::printf("%d items and %d references stored: %.0f ms\n", s.items, 2 * s.items, double(timer.elapsed()));

    s.ticket = CashRegisterReceiptHeader::Create(true);
    CashRegisterReceiptHeader::SetCurrentTicket(s.ticket);
    for (int i = 0; i < 200; ++i)
        CashRegisterReceiptHeader::AddItem(
            s.ticket.get(), Item::FindArticle(QStringLiteral("I%1").arg(i * 13 + 100, 7, 10, QLatin1Char('0'))), 1,
            QString(), nullptr);
    s.ticket->UpdateAmounts();

    ProvideReceiptPanes(context);
    NavigationParams params;
    params.Document = s.ticket;
    params.TicketId = params.Document->Id();
    s.page = std::make_unique<OrderPageVM>(params, context.Get<INavigation>());
    s.view = std::make_unique<QQuickView>();
    s.view->engine()->addImportPath(QStringLiteral("qrc:/"));
    s.view->setInitialProperties({{"viewModel", QVariant::fromValue<QObject*>(s.page.get())}});
    s.view->setResizeMode(QQuickView::SizeRootObjectToView);
    s.view->resize(1366, 768);
    s.view->setSource(OrderPageVM::PageUrl());
    s.view->show();
    QSignalSpy first(s.view.get(), &QQuickWindow::frameSwapped);
    first.wait(5000);
    std::printf("ticket of %zu lines\n", s.ticket->SalesLines().size());
}

// Removes the lines after the first 200 (outside the timed part).
void TrimTicket()
{
    auto& s = TheSetup();
    const auto lines = s.ticket->SalesLines();
    if (lines.size() <= 200) return;
    for (std::size_t i = 200; i < lines.size(); ++i) lines[i]->Delete();
}

void BM_KeyPressToNewLine(benchmark::State& state)
{
    auto& s = TheSetup();
    const OrderActionButton key = s.page->orderactionspage()->Buttons().front();
    for (auto _ : state) {
        QCoro::waitFor(s.page->ActionPerformed(key));
        state.PauseTiming();
        TrimTicket();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyPressToNewLine)->Unit(benchmark::kMillisecond)->Iterations(30);

// The same key press, to the window's next frame with the new line drawn.
void BM_KeyPressToNextFrame(benchmark::State& state)
{
    auto& s = TheSetup();
    const OrderActionButton key = s.page->orderactionspage()->Buttons().front();
    for (auto _ : state) {
        QSignalSpy frame(s.view.get(), &QQuickWindow::frameSwapped);
        QCoro::waitFor(s.page->ActionPerformed(key));
        frame.wait(2000);
        state.PauseTiming();
        TrimTicket();
        QSignalSpy settled(s.view.get(), &QQuickWindow::frameSwapped);
        settled.wait(2000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyPressToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ScanEnterToNewLine(benchmark::State& state)
{
    auto& s = TheSetup();
    const QString code = QStringLiteral("3%1%2").arg(4242, 10, 10, QLatin1Char('0')).arg(0);
    for (auto _ : state) {
        state.PauseTiming();
        for (QChar c : code) s.page->CharacterReceived(c.unicode());
        state.ResumeTiming();
        s.page->CharacterReceived(13);
        state.PauseTiming();
        TrimTicket();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScanEnterToNewLine)->Unit(benchmark::kMillisecond)->Iterations(30);

void Search(benchmark::State& state, const QString& text)
{
    auto& s = TheSetup();
    for (auto _ : state) {
        state.PauseTiming();
        s.page->GoHome();
        s.page->searchTextEdited(text);
        s.timers->Advance(349);
        QSignalSpy frame(s.view.get(), &QQuickWindow::frameSwapped);
        state.ResumeTiming();
        s.timers->Advance(1); // the debounce ends: both lookups, the first page read
        frame.wait(2000);     // and drawn
        benchmark::DoNotOptimize(s.page->Articles()->PageItems().size());
    }
    state.counters["found"] = s.page->Articles() ? s.page->Articles()->Max() : 0;
}

void BM_SearchWordToFirstPage(benchmark::State& state)
{
    Search(state, QStringLiteral("coca"));
}
BENCHMARK(BM_SearchWordToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchTwoWordsToFirstPage(benchmark::State& state)
{
    Search(state, QStringLiteral("coca lait"));
}
BENCHMARK(BM_SearchTwoWordsToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchReferenceToFirstPage(benchmark::State& state)
{
    Search(state, QStringLiteral("0004242"));
}
BENCHMARK(BM_SearchReferenceToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(20);

// The view models alone, no window: the search (0: "coca", 1: the empty box) to the first page
// of tiles filled, and (AndCount) to the count line's figures, which a long result finds on the
// next turn of the event loop.
const QString kTileSearches[] = {QStringLiteral("coca"), QString()};

void TilesFirstScreen(benchmark::State& state, bool count)
{
    auto db = ORCRealmConfig::realm();
    const QString text = kTileSearches[state.range(0)];
    const auto pageSize = std::make_shared<ItemTilesPageSize>();
    for (auto _ : state) {
        ShowArticles tiles(nullptr, pageSize);
        tiles.SetMaxArticles(ItemSearch::Find(text, db));
        if (count) QCoreApplication::sendPostedEvents(&tiles, QEvent::MetaCall);
        benchmark::DoNotOptimize(tiles.PageItems().size());
        if (count && !tiles.CountKnown()) state.SkipWithError("the count did not arrive");
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(&tiles, QEvent::MetaCall);
        state.ResumeTiming();
    }
}

void BM_TilesFirstScreen(benchmark::State& state)
{
    TilesFirstScreen(state, false);
}
BENCHMARK(BM_TilesFirstScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TilesFirstScreenAndCount(benchmark::State& state)
{
    TilesFirstScreen(state, true);
}
BENCHMARK(BM_TilesFirstScreenAndCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The item browser opened (every unblocked item), to its first page, and to its count line.
void ItemBrowserOpen(benchmark::State& state, bool count)
{
    auto& s = TheSetup();
    auto db = ORCRealmConfig::realm();
    auto launcher = Platform::DesktopLauncher();
    auto pageSize = std::make_shared<ArticleStockPageSize>();
    for (auto _ : state) {
        ArticleStockPage page(db, launcher, *s.timers, pageSize);
        if (count) QCoreApplication::sendPostedEvents(&page, QEvent::MetaCall);
        benchmark::DoNotOptimize(page.PageItems().size());
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(&page, QEvent::MetaCall);
        state.ResumeTiming();
    }
    // The browser lets go of the current ticket; the order screen's benchmarks keep theirs.
    CashRegisterReceiptHeader::SetCurrentTicket(s.ticket);
}

void BM_ItemBrowserFirstScreen(benchmark::State& state)
{
    ItemBrowserOpen(state, false);
}
BENCHMARK(BM_ItemBrowserFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ItemBrowserFirstScreenAndCount(benchmark::State& state)
{
    ItemBrowserOpen(state, true);
}
BENCHMARK(BM_ItemBrowserFirstScreenAndCount)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // The window is drawn offscreen with the software renderer unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
    auto& s = TheSetup();
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    s.timers = std::make_shared<ManualTimerFactory>(clock);
    context->Provide<IClock>(clock);
    context->Provide<ITimerFactory>(s.timers);
    context->Provide(std::make_shared<KeyLayoutPreferences>([] { return LayoutPreferences{}; }));
    context->Provide<INavigation>(std::make_shared<FakeNavigation>());
    context->Provide(std::make_shared<DocumentNotifier>([](const DocumentNotification&) {}));
    context->Provide(std::make_shared<DocumentErrorNotifier>([](const QString&) {}));
    Services::Installation installation(context);
    Build(*context);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("aim: under 50 ms each\n");
    s.view.reset();
    s.page.reset();
    benchmark::Shutdown();
    return 0;
}
