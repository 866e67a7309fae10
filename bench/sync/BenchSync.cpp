// The synchronisation runs against the stand-in server on loopback, with a store file on disk
// (durable commits):
//  - the push run posting 1,000 waiting tickets (three item lines and one cash payment each,
//    which travel with their sale line inside the ticket bodies): end to end, and split into
//    building the bodies (the envelope filled from the store), the existence check, the exchange
//    (envelopes posted and their replies read, the server's own handling included) and the
//    handling of the answers (each ticket re-keyed with its lines and entries; the answers of
//    one reply in one write transaction, its commit included);
//  - the background download when nothing changed since the last one.
// Targets: the 1,000 tickets under 10 s end to end; the background download under 200 ms.

#include "AmountEngine.h"
#include "BatchEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterReceiptLine.h"
#include "Clock.h"
#include "Config.h"
#include "ContactSets.h"
#include "Context.h"
#include "DataProvider.h"
#include "DataSync.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "Item.h"
#include "ItemSets.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "PriceSets.h"
#include "RecordHandlers.h"
#include "RecordingBatchUi.h"
#include "RecordingSyncLog.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

const int kTickets = qEnvironmentVariableIntValue("BENCH_TICKETS") > 0 ? qEnvironmentVariableIntValue("BENCH_TICKETS")
                                                                       : 1000;
const char* kCompany = "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17";

struct Fixture {
    nlohmann::json fixture;
    fakebc::FakeBc server;
    std::shared_ptr<Store::Database> db;
    int nextTicket = 0;
    // The last split run, in seconds.
    double bodies = 0, check = 0, exchange = 0, answers = 0, serverTime = 0;
};

Fixture& The()
{
    static Fixture f;
    return f;
}

// Runs a task to its end on the event loop; a failure is printed and counts as false (waitFor
// itself would not return on a failing task).
template <typename T>
QCoro::Task<std::optional<T>> Caught(QCoro::Task<T> task)
{
    std::optional<T> result;
    try {
        result = co_await std::move(task);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
    }
    co_return result;
}

template <typename T>
T Wait(QCoro::Task<T> task)
{
    auto result = QCoro::waitFor(Caught(std::move(task)));
    if (!result) throw std::runtime_error("the task failed");
    return std::move(*result);
}

void StoreRegisterAndItems()
{
    auto& f = The();
    f.db = ORCRealmConfig::realm();
    f.db->Write([&] {
        auto reg = std::make_shared<CashRegister>();
        reg->Id = QStringLiteral("9f1c2b7e-4a3d-4c5b-8e6f-1a2b3c4d5e6f");
        reg->Code = QStringLiteral("CAISSE01");
        reg->LocationCode = QStringLiteral("MAGASIN");
        reg->receiptNoPrefix = QStringLiteral("C01-######");
        reg->priceList = QStringLiteral("VENTE");
        reg->IsSelect = true;
        f.db->Add(reg);
        for (const char* no : {"70001", "70002", "70003"}) {
            auto item = std::make_shared<Item>();
            item->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            item->No = no;
            item->Description = QStringLiteral("Article ") + no;
            f.db->Add(item);
        }
    });
}

// `count` validated tickets waiting to be sent, three lines and one cash payment each.
void RecordTickets(int count)
{
    auto& f = The();
    auto items = f.db->All<Item>().ToList();
    items.resize(std::min<std::size_t>(items.size(), 3)); // three lines
    for (int i = 0; i < count; ++i) {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->No = QStringLiteral("C01-%1").arg(++f.nextTicket, 6, 10, QLatin1Char('0'));
        ticket->CashRegisterCode = QStringLiteral("CAISSE01");
        ticket->SalespersonCode = QStringLiteral("VEND01");
        ticket->Validated = true;
        ticket->toPost = true;
        ticket->CreationDateTime = Time::Clock().Now();
        ticket->PostingDateTime = ticket->CreationDateTime;
        f.db->Write([&] {
            f.db->Add(ticket);
            int lineNo = 0;
            for (const auto& item : items) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->LineNo = lineNo += 10000;
                line->Type = ReceiptLineTypeTexts::Item;
                line->Item = item;
                line->Quantity = 1;
                line->UnitPrice = 1.25 * (lineNo / 10000);
                line->VATPourcentage = 20;
                ticket->AddReceiptLine(line);
            }
            AmountEngine::UpdateAmountsTreatment(*ticket);
        });
        CashRegisterEntries::AddPaymentToCashRegister(ticket->No, ticket->TotalAmountInclVAT, EntryTypeCodes::Payment,
                                                      QStringLiteral("CASH"));
    }
}

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The stand-in server as it started (the sample company, no posted ticket), so that each run
// posts to the same company.
void ResetServer()
{
    auto& f = The();
    f.server.LoadFixture(f.fixture);
    auto creds = f.server.GetCredentials();
    creds.password = "bench-password";
    f.server.SetCredentials(creds);
}

void BM_PushRun_1000Tickets(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ResetServer();
        RecordTickets(kTickets);
        state.ResumeTiming();
        if (!Wait(DataSync::UpdateOnlyDataToPost())) state.SkipWithError("the push run failed");
    }
}

// The same run step by step, to see where its time goes.
void BM_PushRun_1000Tickets_Split(benchmark::State& state)
{
    auto& f = The();
    const auto settings = *ServiceSettings::GetServiceSettings();
    auto answerNs = std::make_shared<qint64>(0);
    // The answers of each reply are handled together and committed, as in the push run: their
    // time is that of the groups, the commits included.
    BatchHandlers handlers = RecordHandlers();
    handlers.GroupAnswers([answerNs](const std::function<void()>& handleAnswers) {
        QElapsedTimer timer;
        timer.start();
        DataSync::HandleAnswersTogether(handleAnswers);
        *answerNs += timer.nsecsElapsed();
    });
    for (auto _ : state) {
        state.PauseTiming();
        ResetServer();
        RecordTickets(kTickets);
        *answerNs = 0;
        const double serverBefore = f.server.HandlingSeconds();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        BatchRequests batch;
        DataSync::BatchRequestsToPost(batch, settings.Companyid);
        f.bodies = Seconds(timer);
        timer.restart();
        batch = Wait(DataSync::CheckIfEntitiesExist(std::move(batch), settings));
        f.check = Seconds(timer);
        timer.restart();
        if (!Wait(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600)))
            state.SkipWithError("the send failed");
        const double send = Seconds(timer);
        f.answers = double(*answerNs) / 1e9;
        f.exchange = send - f.answers;
        f.serverTime = f.server.HandlingSeconds() - serverBefore;
    }
}

void BM_Background_NothingChanged(benchmark::State& state)
{
    for (auto _ : state)
        if (!Wait(DataSync::BackgroundUpdateLocalData(60))) state.SkipWithError("the background download failed");
}

BENCHMARK(BM_Background_NothingChanged)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_PushRun_1000Tickets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PushRun_1000Tickets_Split)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
    context->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>("VEND01"); }));
    context->Provide<ISyncLog>(std::make_shared<RecordingSyncLog>());
    context->Provide<IBatchUi>(std::make_shared<RecordingBatchUi>());
    context->Provide(std::make_shared<BcPasswordSource>(
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench-password"); }));
    context->Provide(std::make_shared<BcServiceSettingsSource>([]() -> std::optional<ServiceConnection> {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) return std::nullopt;
        return ToConnection(*settings);
    }));
    Services::Installation installation(context);
    Config::UniqueDeviceId = QStringLiteral("bench-device");

    auto& f = The();
    auto& fixture = f.fixture;
    fixture = fakebc::FakeBc::SampleFixture();
    fakebc::AddSampleContacts(fixture, 300);
    fakebc::AddSampleItems(fixture, 300);
    fakebc::AddSamplePrices(fixture);
    f.server.LoadFixture(fixture);
    fakebc::RegisterContactSets(f.server);
    fakebc::RegisterDocumentSets(f.server);
    auto creds = f.server.GetCredentials();
    creds.password = "bench-password";
    f.server.SetCredentials(creds);
    f.server.Start();
    auto settings = std::make_shared<ServiceSettings>();
    settings->Id = QStringLiteral("5e5e5e5e-0000-4000-8000-0000000000aa");
    settings->BaseUrl = QString::fromStdString(f.server.OnPremBaseUrl());
    settings->CompanyUrl = QString::fromStdString(f.server.OnPremCompanyUrl());
    settings->Tenant = QStringLiteral("default");
    settings->Username = QString::fromStdString(creds.user);
    settings->Companyid = kCompany;
    settings->LastModification = QDateTime::currentDateTimeUtc();
    auto master = ORCRealmConfig::MasterRealm();
    master->Write([&] { master->Add(settings); });
    StoreRegisterAndItems();
    // The download that the background run then repeats with nothing changed.
    if (!Wait(DataSync::BackgroundUpdateLocalData(60))) std::fprintf(stderr, "The first download failed.\n");

    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double total = f.bodies + f.check + f.exchange + f.answers;
    if (total > 0)
        std::printf("\n%d tickets, split run %.2f s: bodies %.0f %%, existence check %.0f %%, exchange %.0f %% (the "
                    "server's handling %.0f %%), answers %.0f %%.\n",
                    kTickets, total, 100 * f.bodies / total, 100 * f.check / total, 100 * f.exchange / total,
                    100 * f.serverTime / total, 100 * f.answers / total);
    std::printf("Targets: %d waiting tickets posted under 10 s end to end; a background download with nothing "
                "changed under 200 ms.\n",
                kTickets);
    f.db.reset();
    ORCRealmConfig::Reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.server.Stop();
    benchmark::Shutdown();
    return 0;
}
