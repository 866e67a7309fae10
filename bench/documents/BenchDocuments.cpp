// A ticket of 500 item lines (VAT rates 20, 10, 5.5 and 0 %, a line discount on every third
// line, a quarter of the lines priced by a price-list line that forbids the document discount,
// a 10 % document discount) in a temporary store file:
//  - UpdateAmounts on the stored ticket when nothing changes (the usual refresh of the screen),
//    and when the document discount changes at each run (every share written and committed);
//  - the engine alone on the same ticket as plain values (no store), beside a plain loop that
//    does the same arithmetic over arrays of doubles;
//  - opening the stored ticket with its lines on the shared handle (nothing of it loaded before).

#include "AmountEngine.h"
#include "CashRegisterReceiptHeader.h"
#include "Context.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "Rounding.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 500;
const double kRates[] = {20, 10, 5.5, 0};

struct Fixture {
    std::shared_ptr<Store::Database> db;
    QString ticketId;
    std::shared_ptr<CashRegisterReceiptHeader> stored; // kept loaded for the UpdateAmounts runs
    std::shared_ptr<CashRegisterReceiptHeader> plain;  // the same ticket as plain values
};

Fixture& The()
{
    static Fixture f;
    return f;
}

void FillLine(IReceiptLine& line, int i)
{
    line.SetLineNo((i + 1) * 10000);
    line.SetType(ReceiptLineTypeTexts::Item);
    line.SetUnitPrice(1 + (i % 37) * 0.73);
    line.SetQuantity(1 + i % 3);
    line.SetVATPourcentage(kRates[i % 4]);
    if (i % 3 == 0) line.SetDiscount({i % 2 ? int(DiscountTypes::percent) : int(DiscountTypes::amount), 0.5 + i % 5});
}

void Build()
{
    auto& f = The();
    f.db = ORCRealmConfig::realm();
    auto ticket = std::make_shared<CashRegisterReceiptHeader>();
    auto forbids = std::make_shared<PriceListLine>();
    forbids->Id = QStringLiteral("no-invoice-discount");
    f.db->Write([&] {
        ticket = f.db->Add(ticket);
        forbids = f.db->Add(forbids);
        ticket->SetDiscount({int(DiscountTypes::percent), 10});
        for (int i = 0; i < kLines; ++i) {
            auto line = ticket->CreateLine();
            FillLine(*line, i);
            if (i % 4 == 1) line->SetSalesPrice(forbids);
            ticket->AddReceiptLine(line);
        }
    });
    ticket->UpdateAmounts();
    f.ticketId = ticket->Id;

    auto plain = std::make_shared<CashRegisterReceiptHeader>();
    plain->SetDiscount({int(DiscountTypes::percent), 10});
    auto plainForbids = std::make_shared<PriceListLine>();
    for (int i = 0; i < kLines; ++i) {
        auto line = std::make_shared<CashRegisterReceiptLine>();
        FillLine(*line, i);
        if (i % 4 == 1) line->SalesPrice = plainForbids;
        plain->Lines.emplace_back(line);
    }
    f.plain = plain;
}

void BM_Store_UpdateAmounts_Unchanged(benchmark::State& state)
{
    auto& f = The();
    f.stored = f.db->Find<CashRegisterReceiptHeader>(f.ticketId);
    f.stored->UpdateAmounts();
    for (auto _ : state) f.stored->UpdateAmounts();
    benchmark::DoNotOptimize(f.stored->TotalAmountInclVAT);
}

void BM_Store_UpdateAmounts_DiscountChanged(benchmark::State& state)
{
    auto& f = The();
    f.stored = f.db->Find<CashRegisterReceiptHeader>(f.ticketId);
    int run = 0;
    for (auto _ : state) {
        f.db->Write([&] {
            f.stored->DiscountValue = 10 + (++run % 2);
            f.stored->UpdateAmounts();
        });
    }
    benchmark::DoNotOptimize(f.stored->TotalAmountInclVAT);
}

void BM_Engine_UpdateAmounts(benchmark::State& state)
{
    auto& f = The();
    for (auto _ : state) f.plain->UpdateAmounts();
    benchmark::DoNotOptimize(f.plain->TotalAmountInclVAT);
}

// The same arithmetic over arrays of doubles: line amounts, the order by discount amount, the
// spread of the document discount and the totals.
void BM_Plain_UpdateAmounts(benchmark::State& state)
{
    std::vector<double> price(kLines), qty(kLines), rate(kLines), value(kLines), amount(kLines), share(kLines);
    std::vector<int> percent(kLines), eligible(kLines);
    for (int i = 0; i < kLines; ++i) {
        price[i] = 1 + (i % 37) * 0.73;
        qty[i] = 1 + i % 3;
        rate[i] = kRates[i % 4];
        percent[i] = i % 3 == 0 && i % 2;
        value[i] = i % 3 == 0 ? 0.5 + i % 5 : 0;
        eligible[i] = i % 4 != 1;
    }
    std::vector<int> order(kLines);
    std::vector<double> discountAmount(kLines), inclVat(kLines);
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            const double priceInclVat = price[i] * (rate[i] / 100 + 1);
            discountAmount[i] = percent[i]
                ? RoundHalfAwayFromZero(std::fabs(value[i]) / 100 * (qty[i] * priceInclVat), 2)
                : RoundHalfAwayFromZero(value[i], 2);
        }
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return discountAmount[a] < discountAmount[b]; });
        double base = 0;
        int n = 0;
        for (int i : order) {
            double a = price[i] * qty[i];
            a = percent[i] ? a - RoundHalfAwayFromZero(std::fabs(value[i] / 100) * a, 3)
                           : a - value[i] / (1 + rate[i] / 100);
            amount[i] = a;
            const double vat = rate[i] > 0 ? a * (rate[i] / 100) : 0;
            inclVat[i] = RoundHalfAwayFromZero(RoundHalfAwayFromZero(a, 3) + RoundHalfAwayFromZero(vat, 3), 2);
            if (eligible[i]) {
                base += a + vat;
                ++n;
            }
        }
        const double d = 0.1 * base;
        double remainder = d, net = 0, vat = 0, discountNet = 0;
        int seen = 0;
        for (int i : order) {
            if (!eligible[i]) {
                net += amount[i];
                vat += rate[i] > 0 ? amount[i] * (rate[i] / 100) : 0;
                continue;
            }
            double s = RoundHalfAwayFromZero(inclVat[i] * d / base, 2);
            if (++seen == n) s = remainder;
            const double lineNet = (inclVat[i] - s) / (rate[i] / 100 + 1);
            net += lineNet;
            if (rate[i] > 0) vat += rate[i] / 100 * lineNet;
            discountNet += s > 0 ? s / (rate[i] / 100 + 1) : 0;
            share[i] = s;
            remainder -= s;
        }
        benchmark::DoNotOptimize(RoundHalfToEven(net + vat, 2));
        benchmark::DoNotOptimize(discountNet);
    }
}

void BM_Store_OpenTicketWithLines(benchmark::State& state)
{
    auto& f = The();
    f.stored.reset(); // nothing of the ticket stays loaded between runs
    for (auto _ : state) {
        auto ticket = f.db->Find<CashRegisterReceiptHeader>(f.ticketId);
        auto lines = ticket->GetNonDeletedLines();
        benchmark::DoNotOptimize(lines.size());
    }
}

BENCHMARK(BM_Store_UpdateAmounts_Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_UpdateAmounts_DiscountChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_UpdateAmounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_UpdateAmounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_OpenTicketWithLines)->Unit(benchmark::kMillisecond);

using Bench::RatioReporter;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
    Services::Installation installation(context);
    Build();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.times["BM_Plain_UpdateAmounts"];
    std::printf("\n%d item lines. Time / plain loop over the same doubles:\n", kLines);
    for (const char* name :
         {"BM_Engine_UpdateAmounts", "BM_Store_UpdateAmounts_Unchanged", "BM_Store_UpdateAmounts_DiscountChanged"})
        if (plain > 0 && reporter.times.count(name)) std::printf("  %-40s %.1f\n", name, reporter.times[name] / plain);
    std::printf("Targets: UpdateAmounts under 2 ms, opening the ticket with its lines under 10 ms.\n");
    The() = Fixture();
    ORCRealmConfig::Reset();
    benchmark::Shutdown();
    return 0;
}
