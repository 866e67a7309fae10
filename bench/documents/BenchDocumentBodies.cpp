// The body of a validated ticket of 200 item lines with two payments in a temporary store file:
//  - built from the stored ticket (its register entries brought up to date, its activity log and
//    dimensions read, every line body computed) and written as JSON text;
//  - beside a plain nlohmann writer of the same members from values prepared beforehand.

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Config.h"
#include "Context.h"
#include "DocumentBodies.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "RecordSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 200;
const double kRates[] = {20, 10, 5.5, 0};

// Holds the ticket that Build stores and both benchmarks read. It is empty until Build ends, and
// main empties it before it resets the store, so that no record outlives the store in a static.
std::shared_ptr<CashRegisterReceiptHeader>& Ticket()
{
    static std::shared_ptr<CashRegisterReceiptHeader> ticket;
    return ticket;
}

// Needs the installed context, which gives the store its folder, so main calls it after the
// installation. Register, item, ticket and lines go into one write, and the payments follow once
// that write is done.
void Build()
{
    auto db = ORCRealmConfig::realm();
    auto reg = std::make_shared<CashRegister>();
    reg->Id = NewGuid();
    reg->Code = "CR01";
    reg->IsSelect = true;
    auto item = std::make_shared<Item>();
    item->Id = NewGuid();
    item->No = "ITEM-1";
    item->Description = "Article";
    auto ticket = std::make_shared<CashRegisterReceiptHeader>();
    db->Write([&] {
        db->Add(reg);
        // The pointers are replaced by what Add returns, and the fields set below go through
        // those. The register is complete before it is added and is not needed again.
        item = db->Add(item);
        ticket = db->Add(ticket);
        ticket->No = "T000001";
        ticket->CashRegisterCode = "CR01";
        ticket->SalespersonCode = "SP01";
        ticket->Validated = true;
        ticket->toPost = true;
        ticket->PostingDateTime = QDateTime::currentDateTime();
        double total = 0;
        for (int i = 0; i < kLines; ++i) {
            auto line = ticket->CreateLine();
            // CreateLine hands back the line under a more general type. The cast is unchecked and
            // relies on this ticket creating CashRegisterReceiptLine objects.
            auto& typed = static_cast<CashRegisterReceiptLine&>(*line);
            typed.LineNo = (i + 1) * 10000;
            typed.Type = ReceiptLineTypeTexts::Item;
            typed.Item = item;
            typed.Quantity = 1 + i % 3;
            // Quantities run from 1 to 3 and prices from 1 to 27.28 (1 + 36 * 0.73). The periods
            // 3, 37 and 4 of quantity, price and VAT rate share no factor, so the lines mix many
            // combinations.
            typed.UnitPrice = 1 + (i % 37) * 0.73;
            typed.VATPourcentage = kRates[i % 4];
            typed.Amount = typed.Quantity * typed.UnitPrice;
            typed.Unit_of_Measure_Code = "PCS";
            if (i % 3 == 0) {
                typed.DiscountType = int(DiscountTypes::percent);
                typed.DiscountValue = 5;
            }
            // Prices are without VAT, and the rate is a percentage. Line i = 1 has quantity 2,
            // price 1.73 and rate 10, so its amount is 3.46 and it adds 3.806 to the total.
            total += typed.Amount * (1 + typed.VATPourcentage / 100);
            ticket->AddReceiptLine(line);
        }
        ticket->TotalAmountInclVAT = total;
        // Net and VAT are split from the total at one flat rate of 10 %: a total of 110 would give
        // 100 and 10.
        ticket->TotalAmount = total / 1.1;
        ticket->TotalVATAmount = total - total / 1.1;
    });
    CashRegisterEntries::AddPaymentToCashRegister("T000001", 50, EntryTypeCodes::Payment, "CB");
    // The second payment takes what the first 50 leave open, so the two together equal the
    // ticket's total. Both find the ticket by the number given to it above.
    CashRegisterEntries::AddPaymentToCashRegister("T000001", ticket->TotalAmountInclVAT - 50, EntryTypeCodes::Payment,
                                                  "ESP");
    Ticket() = ticket;
}

// Each round starts again from the stored ticket, so the time covers computing the body, turning
// it into JSON and writing the text.
void BM_TicketBody_BuildAndWrite(benchmark::State& state)
{
    for (auto _ : state) {
        const auto body = BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(Ticket());
        const std::string text = body->ToJson().dump();
        benchmark::DoNotOptimize(text.data());
    }
}

// The same members as plain values, written by nlohmann without any record behind them.
struct PlainLine {
    // Filled by position in the benchmark below: five texts, then nine numbers. Two fields of the
    // same type swapped here would still compile and put values under the wrong JSON names, so the
    // order must match the push_back.
    std::string type, no, description, unit, reason;
    double quantity, vatPercent, amount, vatAmount, discountPercent, amountInclVat, invoiceDiscount,
        invoiceDiscountInclVat, gross;
};

// The body is computed once before the loop and its texts are converted to std::string there. The
// timed part is left with building the JSON object and writing it.
void BM_Plain_WriteSameMembers(benchmark::State& state)
{
    const auto body = *BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(Ticket());
    std::vector<PlainLine> lines;
    for (const auto& l : body.receiptLines)
        lines.push_back({l.type->toStdString(), l.no->toStdString(), l.description->toStdString(),
                         l.unitOfMeasureCode->toStdString(), l.reasonCode->toStdString(), l.quantity, l.vatPercent,
                         l.amount, l.vatAmount, l.discountPercent, l.amountIncludingVAT, l.invoiceDiscountAmount,
                         l.invoiceDiscountAmountIncludingVat, l.grossUnitPriceIncludingVat});
    // A std::map is walked in key order, so these members are written alphabetically, starting
    // with activityLogPayload, and not in the order listed. A missing device id becomes an empty
    // text.
    const std::map<std::string, std::string> texts = {
        {"no", body.no->toStdString()},
        {"cashRegisterCode", body.cashRegisterCode->toStdString()},
        {"salespersonCode", body.salespersonCode->toStdString()},
        {"sellToContactNo", body.sellToContactNo->toStdString()},
        {"dimensionsPayload", body.dimensionsPayload->toStdString()},
        {"clientAppVersion", body.clientAppVersion->toStdString()},
        {"deviceId", body.deviceId.value_or("").toStdString()},
        {"postingDate", body.postingDate->toStdString()},
        {"postingTime", body.postingTime->toStdString()},
        {"relatedEntriesPayload", body.relatedEntriesPayload->toStdString()},
        {"activityLogPayload", body.activityLogPayload->toStdString()}};
    for (auto _ : state) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        for (const auto& [name, value] : texts) j[name] = value;
        j["amount"] = body.amount;
        j["vatAmount"] = body.vatAmount;
        j["amountIncludingVat"] = body.amountIncludingVat;
        j["invoiceDiscountAmount"] = body.invoiceDiscountAmount;
        j["invoiceDiscountAmountIncludingVat"] = body.invoiceDiscountAmountIncludingVat;
        // The reference points into j. An ordered_json object keeps its members in a vector, so
        // adding another member to j could move them and leave the reference dangling. That is why
        // receiptLines comes after the other members.
        auto& array = j["receiptLines"] = nlohmann::ordered_json::array();
        for (const auto& l : lines) {
            nlohmann::ordered_json o = nlohmann::ordered_json::object();
            o["type"] = l.type;
            o["no"] = l.no;
            o["quantity"] = l.quantity;
            o["description"] = l.description;
            o["vatPercent"] = l.vatPercent;
            o["amount"] = l.amount;
            o["vatAmount"] = l.vatAmount;
            o["discountPercent"] = l.discountPercent;
            o["amountIncludingVAT"] = l.amountInclVat;
            o["unitOfMeasureCode"] = l.unit;
            o["reasonCode"] = l.reason;
            o["invoiceDiscountAmount"] = l.invoiceDiscount;
            o["invoiceDiscountAmountIncludingVat"] = l.invoiceDiscountInclVat;
            o["grossUnitPriceIncludingVat"] = l.gross;
            array.push_back(std::move(o));
        }
        const std::string text = j.dump();
        benchmark::DoNotOptimize(text.data());
    }
}

// main looks up the results by these function names. Setting the unit adds nothing to a name,
// while options such as Iterations or MinTime would, and the lookups would then find nothing.
BENCHMARK(BM_TicketBody_BuildAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_WriteSameMembers)->Unit(benchmark::kMillisecond);

using Bench::RatioReporter;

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
    // The same salesperson code as on the ticket that Build creates.
    context->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>("SP01"); }));
    Services::Installation installation(context);
    Config::UniqueDeviceId = QStringLiteral("bench-device");
    Build();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The index operator adds a 0 for a benchmark that did not run, so the test below also covers
    // a baseline left out by a filter.
    const double plain = reporter.times["BM_Plain_WriteSameMembers"];
    if (plain > 0 && reporter.times.count("BM_TicketBody_BuildAndWrite"))
        std::printf("\n%d item lines, 2 payments. Body built and written / plain writer: %.1f\n", kLines,
                    reporter.times["BM_TicketBody_BuildAndWrite"] / plain);
    std::printf("Target: the ticket body built and written under 2 ms.\n");
    // The ticket is released while the store is still open, and the store is reset while its
    // temporary folder still exists.
    Ticket().reset();
    ORCRealmConfig::Reset();
    benchmark::Shutdown();
    return 0;
}
