// The salesperson sign-in with a large register (50 salespeople, TILL_BENCH_PEOPLE to change it)
// in a temporary store file: the register's download hashing every code, a sign-in with a code
// that matches nobody (every candidate compared, the usual worst case), with the last
// salesperson's code, and the first sign-in after an upgrade (every hash of the code alone,
// the match renewed). Then the same comparison of a whole register at other iteration counts,
// on kHashThreads threads, to choose SalesPerson::kHashIterations (aim: a sign-in under 300 ms).

#include "CashRegister.h"
#include "Context.h"
#include "CredentialStore.h"
#include "Crypto.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "RegisterDataSync.h"
#include "SalesPerson.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

class MemoryStore : public ICredentialStore {
public:
    QCoro::Task<std::optional<QString>> Read(QString key) override
    {
        const auto it = secrets.find(key);
        if (it == secrets.end()) co_return std::nullopt;
        co_return std::optional<QString>(it->second);
    }
    QCoro::Task<void> Write(QString key, QString secret) override
    {
        secrets[key] = secret;
        co_return;
    }
    QCoro::Task<void> Remove(QString key) override
    {
        secrets.erase(key);
        co_return;
    }
    std::map<QString, QString> secrets;
};

int People()
{
    const char* text = std::getenv("TILL_BENCH_PEOPLE");
    const int people = text ? std::atoi(text) : 50;
    return people > 0 ? people : 50;
}

QString CodeOf(int person)
{
    return QString::number(100000 + person * 7919 % 900000);
}

json RegisterPage(int people)
{
    json salespeople = json::array();
    for (int i = 0; i < people; ++i)
        salespeople.push_back({{"id", "sp-" + std::to_string(i)},
                               {"code", "V" + std::to_string(i)},
                               {"name", "Vendeur " + std::to_string(i)},
                               {"shortPassword", CodeOf(i).toStdString()},
                               {"cashRegisterCode", "C1"}});
    json reg = {{"id", "11111111-1111-4111-8111-111111111111"},
                {"code", "C1"},
                {"name", "Caisse C1"},
                {"cashRegisterSalespeople", salespeople}};
    return {{"value", json::array({reg})}};
}

double Ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void SignInNobody(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(SalesPerson::GetPersonWithIdentifier("000000")));
}
BENCHMARK(SignInNobody)->Unit(benchmark::kMillisecond)->UseRealTime();

void SignInLast(benchmark::State& state)
{
    const QString code = CodeOf(People() - 1);
    for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(SalesPerson::GetPersonWithIdentifier(code)));
}
BENCHMARK(SignInLast)->Unit(benchmark::kMillisecond)->UseRealTime();

// The comparison of a whole register at `iterations`, as a sign-in runs it.
double RegisterComparisonMs(int people, int iterations)
{
    const QByteArray secret(32, '\x11');
    const QByteArray salt(16, '\x22');
    const std::size_t workers = std::min<std::size_t>(
        std::size_t(people),
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, SalesPerson::kHashThreads));
    QElapsedTimer timer;
    timer.start();
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < workers; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < people; i = next++)
                benchmark::DoNotOptimize(
                    Crypto::Pbkdf2Sha256(Crypto::HmacSha256(secret, CodeOf(i).toUtf8()), salt, iterations, 32));
        });
    for (auto& thread : threads) thread.join();
    return Ms(timer);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
    context->Provide<ICredentialStore>(std::make_shared<MemoryStore>());
    Services::Installation installation(context);
    QCoro::waitFor(SalesPerson::LoadSignInSecret());

    const int people = People();
    std::printf("%d salespeople in the register, %d iterations, %zu hashing threads (%u cores)\n", people,
                SalesPerson::kHashIterations, SalesPerson::kHashThreads, std::thread::hardware_concurrency());

    QElapsedTimer timer;
    timer.start();
    CashRegisterSync::TreatResponse(QStringLiteral("GET"), RegisterPage(people), QStringLiteral("s1"));
    std::printf("register download, every code hashed and stored: %.0f ms\n", Ms(timer));
    auto db = ORCRealmConfig::realm();
    CashRegister::Select(db->All<CashRegister>().First());

    // The first sign-in after an upgrade: the hashes of the code alone at an earlier count.
    {
        const auto all = db->All<SalesPerson>().ToList();
        const QByteArray salt(16, '\x33');
        db->Write([&] {
            for (int i = 0; i < int(all.size()); ++i) {
                const QString code = CodeOf(all[std::size_t(i)]->Id.mid(3).toInt());
                all[std::size_t(i)]->Identifier = QStringLiteral("pbkdf2-sha256$40000$")
                    + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
                    + QString::fromLatin1(Crypto::Pbkdf2Sha256(code.toUtf8(), salt, 40000, 32).toBase64());
            }
        });
        timer.restart();
        const auto found = QCoro::waitFor(SalesPerson::GetPersonWithIdentifier(CodeOf(people - 1)));
        std::printf("first sign-in after an upgrade (hashes of the code alone, 40000 iterations; the match"
                    " renewed): %.0f ms%s\n",
                    Ms(timer), found ? "" : " NOT FOUND");
        CashRegisterSync::TreatResponse(QStringLiteral("GET"), RegisterPage(people), QStringLiteral("s2"));
    }

    benchmark::RunSpecifiedBenchmarks();

    std::printf("a whole register's comparison (%d codes) by iteration count, as a sign-in runs it:\n", people);
    for (int iterations : {40000, 100000, 150000, 200000, 250000, 300000, 400000}) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) best = std::min(best, RegisterComparisonMs(people, iterations));
        std::printf("  %6d iterations: %.0f ms (best of 3)\n", iterations, best);
    }
    // One hash on one thread, best of several: the figure least disturbed by other work on the
    // machine; a register's comparison on an idle machine takes ceil(people / threads) of them.
    const std::size_t threads = std::min<std::size_t>(
        std::size_t(people),
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, SalesPerson::kHashThreads));
    const std::size_t rounds = (std::size_t(people) + threads - 1) / threads;
    for (int iterations : {40000, SalesPerson::kHashIterations, 100000}) {
        double best = 1e9;
        for (int run = 0; run < 20; ++run) {
            QElapsedTimer one;
            one.start();
            benchmark::DoNotOptimize(Crypto::Pbkdf2Sha256("123456", QByteArray(16, '\x22'), iterations, 32));
            best = std::min(best, Ms(one));
        }
        std::printf("one hash at %d iterations: %.1f ms (best of 20); %zu rounds of %zu threads: %.0f ms\n", iterations,
                    best, rounds, threads, best * double(rounds));
    }
    std::printf("aim: a sign-in under 300 ms\n");
    benchmark::Shutdown();
    return 0;
}
