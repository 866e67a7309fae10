// The till's start-up on a stored catalogue: a data folder with a service, its company, a
// selected register and the stand-in server's generated catalogue (100,000 items with their
// references and price-list lines, as `fakebc --catalogue` serves it) stored as the download
// stores it; then the executable is started on it (offscreen) and timed to the first frame of
// its main window, which the till's start-up probe reports with its resident memory at that
// moment. Beside it, the same executable started on an empty data folder.
//
// TILL_BENCH_SCALE (e.g. 0.1) scales the catalogue down for a quick run.

#include "CashRegister.h"
#include "Catalogue.h"
#include "Company.h"
#include "Context.h"
#include "FakeBc.h"
#include "Item.h"
#include "ItemSync.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "PriceListLine.h"
#include "ServiceSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using nlohmann::json;

namespace {

constexpr int kPage = 1000;

double Scale()
{
    const char* text = std::getenv("TILL_BENCH_SCALE");
    const double scale = text ? std::atof(text) : 1.0;
    return scale > 0 && scale <= 1 ? scale : 1.0;
}

// The till's local data folder under `dataHome` (its XDG_DATA_HOME).
QString TillFolder(const QString& dataHome)
{
    return dataHome + QStringLiteral("/Orvane/ZiduvaZodadezi");
}

json& FixtureSet(json& fixture, const std::string& set)
{
    for (auto& [company, groups] : fixture["entitySets"].items()) {
        json& def = groups["ziduvazodadezi"][set];
        return def.is_object() ? def["value"] : def;
    }
    throw std::runtime_error("the fixture has no company");
}

// Stores what a bound till holds after its download: the service and its company in the master
// file, the selected register, and the catalogue through the download's own reply handlers.
void StoreTill(const QString& folder, int items)
{
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder}));
    Services::Installation installation(context);

    auto settings = std::make_shared<ServiceSettings>();
    settings->Id = QStringLiteral("5e5e5e5e-0000-4000-8000-00000000bec5");
    settings->BaseUrl = QStringLiteral("https://bc.example.invalid");
    settings->CompanyUrl = QStringLiteral("https://bc.example.invalid");
    settings->Companyid = QStringLiteral("c0c0c0c0-0000-4000-8000-000000000001");
    settings->LastModification = QDateTime::currentDateTimeUtc();
    auto company = std::make_shared<Company>();
    company->Id = settings->Companyid;
    company->Name = QStringLiteral("Boutique");
    auto master = ORCRealmConfig::MasterRealm();
    master->Write([&] {
        master->Add(settings);
        master->Add(company);
    });
    auto db = ORCRealmConfig::ReopenRealm();
    auto cashRegister = std::make_shared<CashRegister>();
    cashRegister->Id = QStringLiteral("00000000-0000-4000-8000-00000000c001");
    cashRegister->Code = QStringLiteral("CAISSE1");
    cashRegister->Name = QStringLiteral("Caisse 1");
    cashRegister->LocationCode = QStringLiteral("MAGASIN");
    cashRegister->IsSelect = true;
    cashRegister->serverAppVersion = QStringLiteral("99.0.0.0"); // never held back by the version gate
    db->Write([&] { db->Add(cashRegister); });

    json fixture = fakebc::FakeBc::SampleFixture();
    fakebc::AddLargeCatalogue(fixture, items);
    const QString stamp = QStringLiteral("27122026120000");
    const QString get = QStringLiteral("GET");
    for (const char* set : {"items", "itemReferences", "priceListLines"}) {
        const json& values = FixtureSet(fixture, set);
        for (std::size_t at = 0; at < values.size(); at += kPage) {
            json page = {{"value", json::array()}};
            for (std::size_t i = at; i < std::min(values.size(), at + kPage); ++i) page["value"].push_back(values[i]);
            if (std::string(set) == "items") ItemSync::TreatResponse(get, page, stamp, {}, true);
            else if (std::string(set) == "itemReferences") ItemCrossReferenceSync::TreatResponse(get, page, stamp);
            else PriceListLineSync::TreatResponse(get, page, stamp);
        }
    }
    std::printf("stored: %zu items, %zu item references, %zu price-list lines\n", db->All<Item>().Count(),
                db->All<ItemCrossReference>().Count(), db->All<PriceListLine>().Count());
    db.reset();
    ORCRealmConfig::Reset();
}

struct Start {
    double wallMs = 0; // from the start of the process to the probe's line
    double tillMs = 0; // as the till counts it, from main()
    double rssMb = 0;
    QString page; // the screen the main page shows then
};

// Starts the till on `home` and waits for its probe's line.
Start StartTill(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    // Its own runtime and temporary folders: a till running on the same machine holds the
    // single-instance lock of the user's runtime folder, and the started one would stop at once.
    for (const char* name : {"runtime", "tmp"}) {
        const QString folder = home + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TILL_STARTUP_PROBE"), QStringLiteral("1"));
    QProcess till;
    till.setProcessEnvironment(env);
    till.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer wall;
    wall.start();
    till.start(QStringLiteral(TILL_EXECUTABLE), {});
    if (!till.waitForStarted(10000)) throw std::runtime_error("the till did not start");
    static const QRegularExpression probe(QStringLiteral("first-frame-ms=(\\d+) rss-kb=(\\d+) page=(\\w*)"));
    QByteArray out;
    Start result;
    while (wall.elapsed() < 60000) {
        till.waitForReadyRead(100);
        out += till.readAllStandardOutput();
        const auto match = probe.match(QString::fromLatin1(out));
        if (match.hasMatch()) {
            result.wallMs = double(wall.nsecsElapsed()) / 1e6;
            result.tillMs = match.captured(1).toDouble();
            result.rssMb = match.captured(2).toDouble() / 1024.0;
            result.page = match.captured(3);
            break;
        }
        if (till.state() == QProcess::NotRunning) break;
    }
    if (!till.waitForFinished(10000)) till.kill();
    if (result.wallMs == 0)
        throw std::runtime_error("no first frame: " + till.readAllStandardError().left(2000).toStdString());
    return result;
}

void RunStarts(benchmark::State& state, const QString& home, const QString& expectedPage)
{
    double rss = 0, tillMs = 0;
    for (auto _ : state) {
        const Start start = StartTill(home);
        if (start.page != expectedPage) {
            state.SkipWithError(
                ("the till showed " + start.page + " instead of " + expectedPage).toStdString().c_str());
            break;
        }
        state.SetIterationTime(start.wallMs / 1000.0);
        rss = std::max(rss, start.rssMb);
        tillMs = start.tillMs;
    }
    state.counters["rss_MB"] = rss;
    state.counters["till_ms"] = tillMs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int items = std::max(1, int(100000 * Scale()));

    QTemporaryDir stored;
    QTemporaryDir empty;
    QElapsedTimer timer;
    timer.start();
    StoreTill(TillFolder(stored.path() + QStringLiteral("/data")), items);
    std::printf("catalogue of %d items stored in %.1f s\n", items, double(timer.elapsed()) / 1000.0);

    const QString storedHome = stored.path();
    const QString emptyHome = empty.path();
    benchmark::RegisterBenchmark(
        "startup/first_frame/stored_catalogue",
        [storedHome](benchmark::State& state) { RunStarts(state, storedHome, QStringLiteral("HomePage")); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark(
        "startup/first_frame/empty_data_folder",
        [emptyHome](benchmark::State& state) { RunStarts(state, emptyHome, QStringLiteral("ServiceSetupPage")); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
