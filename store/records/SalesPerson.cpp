#include "SalesPerson.h"

#include "CashRegister.h"
#include "Context.h"
#include "CredentialStore.h"
#include "Crypto.h"
#include "ORCRealmConfig.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace {

// "hmac-pbkdf2-sha256": PBKDF2-HMAC-SHA256 of HMAC-SHA256(installation secret, code).
// "pbkdf2-sha256": PBKDF2-HMAC-SHA256 of the code alone, as stored before the secret; still
// verified, and replaced at the salesperson's next sign-in.
const QString kKeyedScheme = QStringLiteral("hmac-pbkdf2-sha256");
const QString kPlainScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kSecretBytes = 32;
// A stored count above this is not taken as a hash: a text that reads as one (the download keeps
// such a text as it came) must not hold a sign-in for minutes.
constexpr int kMaxIterations = 1000000;
// Where the installation's secret is kept in the credential store.
const QString kSecretKey = QStringLiteral("SalesPersonSignInSecret");

struct ParsedHash {
    bool keyed = false;
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<ParsedHash> ParseHash(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4) return std::nullopt;
    ParsedHash parsed;
    if (parts[0] == kKeyedScheme) parsed.keyed = true;
    else if (parts[0] != kPlainScheme) return std::nullopt;
    bool ok = false;
    parsed.iterations = parts[1].toInt(&ok);
    if (!ok || parsed.iterations <= 0 || parsed.iterations > kMaxIterations) return std::nullopt;
    parsed.salt = QByteArray::fromBase64(parts[2].toLatin1());
    parsed.hash = QByteArray::fromBase64(parts[3].toLatin1());
    if (parsed.salt.isEmpty() || parsed.hash.size() != kHashBytes) return std::nullopt;
    return parsed;
}

QString FormatHash(const QString& scheme, int iterations, const QByteArray& salt, const QByteArray& hash)
{
    return scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

QByteArray Derive(const ParsedHash& format, const QString& code, const QByteArray& secret)
{
    const QByteArray password = format.keyed ? Crypto::HmacSha256(secret, code.toUtf8()) : code.toUtf8();
    return Crypto::Pbkdf2Sha256(password, format.salt, format.iterations, kHashBytes);
}

// A fresh hash of `code`: a new salt, the installation's secret and today's count.
QString NewHash(const QString& code, const QByteArray& secret)
{
    ParsedHash format;
    format.keyed = true;
    format.iterations = SalesPerson::kHashIterations;
    format.salt = Crypto::RandomBytes(kSaltBytes);
    return FormatHash(kKeyedScheme, format.iterations, format.salt, Derive(format, code, secret));
}

bool Matches(const QString& stored, const QString& typedCode, const QByteArray& secret)
{
    if (typedCode.isEmpty()) return false;
    const auto parsed = ParseHash(stored);
    if (!parsed) return false;
    return Crypto::ConstantTimeEqual(Derive(*parsed, typedCode, secret), parsed->hash);
}

// A matched hash that is not made the way a new one would be: another scheme or count.
bool IsOutdated(const QString& stored)
{
    const auto parsed = ParseHash(stored);
    return parsed && (!parsed->keyed || parsed->iterations != SalesPerson::kHashIterations);
}

// The installation's secret, once read or created, and the read in progress.
struct SignInSecretState {
    QByteArray secret;
    std::optional<QFuture<void>> loading;
};

std::shared_ptr<SignInSecretState> SecretState()
{
    auto& context = Services::Current();
    context.Own<SignInSecretState>();
    return context.Find<SignInSecretState>();
}

QByteArray RequireSecret()
{
    const QByteArray secret = SecretState()->secret;
    if (secret.isEmpty()) throw SignInSecretError("The sign-in secret of this installation is not loaded");
    return secret;
}

QCoro::Task<QByteArray> ReadOrCreateSecret(std::shared_ptr<ICredentialStore> store)
{
    const QString key = kSecretKey;
    const std::optional<QString> stored = co_await store->Read(key);
    if (stored) {
        const QByteArray secret = QByteArray::fromBase64(stored->toLatin1());
        // A damaged secret is not replaced: the hashes made with it would all stop verifying.
        if (secret.size() < kSecretBytes) throw SignInSecretError("The sign-in secret of this installation is damaged");
        co_return secret;
    }
    const QByteArray secret = Crypto::RandomBytes(kSecretBytes);
    const QString text = QString::fromLatin1(secret.toBase64());
    co_await store->Write(key, text);
    co_return secret;
}

std::shared_ptr<Store::Database> Db()
{
    return ORCRealmConfig::realm();
}

// Runs work(0..count-1) on a few threads: each hash takes milliseconds on purpose.
void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work)
{
    const std::size_t workers = std::min<std::size_t>(
        count, std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, SalesPerson::kHashThreads));
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < workers; ++t)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) work(i);
        });
    for (auto& thread : threads) thread.join();
}

// What the comparison of a typed code against a register's candidates found: every match, in
// store order, and for each the hash that replaces an outdated one (empty: kept).
struct CodeLookup {
    std::vector<std::size_t> matches;
    std::vector<QString> newHashes;
    std::exception_ptr failure;
};

CodeLookup CompareCandidates(const QStringList& stored, const QString& typedCode, const QByteArray& secret)
{
    CodeLookup lookup;
    try {
        // Every candidate is checked, so the time does not tell which one matched.
        std::vector<char> matches(static_cast<std::size_t>(stored.size()), 0);
        ForEachInParallel(matches.size(), [&](std::size_t i) {
            matches[i] = Matches(stored[static_cast<qsizetype>(i)], typedCode, secret);
        });
        for (std::size_t i = 0; i < matches.size(); ++i) {
            if (!matches[i]) continue;
            lookup.matches.push_back(i);
            lookup.newHashes.push_back(IsOutdated(stored[static_cast<qsizetype>(i)]) ? NewHash(typedCode, secret)
                                                                                     : QString());
        }
    } catch (...) {
        lookup.failure = std::current_exception();
    }
    return lookup;
}

} // namespace

const Store::ClassInfo& SalesPerson::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<SalesPerson>("SalesPerson")
        .Key(&SalesPerson::Id, "Id", "id")
        .Field(&SalesPerson::Code, "Code", "code")
        .Field(&SalesPerson::Name, "Name", "name")
        .Field(&SalesPerson::Identifier, "Identifier", "shortPassword")
        .Field(&SalesPerson::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Local(&SalesPerson::IsSelected, "IsSelected")
        .Build();
    // clang-format on
    return info;
}

QCoro::Task<void> SalesPerson::LoadSignInSecret()
{
    const auto state = SecretState();
    const auto store = Services::Current().Shared<ICredentialStore>();
    while (state->secret.isEmpty()) {
        if (state->loading) {
            // One read at a time: two first uses must not create two secrets.
            QFuture<void> loading = *state->loading;
            co_await loading;
            continue;
        }
        auto promise = std::make_shared<QPromise<void>>();
        state->loading = promise->future();
        promise->start();
        std::exception_ptr failure;
        try {
            state->secret = co_await ReadOrCreateSecret(store);
        } catch (...) {
            failure = std::current_exception();
        }
        state->loading.reset();
        promise->finish();
        if (failure) std::rethrow_exception(failure);
    }
}

void SalesPerson::HashIdentifier()
{
    if (Identifier.isEmpty() || ParseHash(Identifier)) return;
    Identifier = NewHash(Identifier, RequireSecret());
}

void SalesPerson::HashIdentifiers(const std::vector<SalesPerson*>& people)
{
    const bool anyClear = std::any_of(people.begin(), people.end(), [](const SalesPerson* person) {
        return !person->Identifier.isEmpty() && !ParseHash(person->Identifier);
    });
    if (!anyClear) return;
    const QByteArray secret = RequireSecret();
    ForEachInParallel(people.size(), [&](std::size_t i) {
        QString& identifier = people[i]->Identifier;
        if (!identifier.isEmpty() && !ParseHash(identifier)) identifier = NewHash(identifier, secret);
    });
}

bool SalesPerson::MatchesIdentifier(const QString& typedCode) const
{
    const auto parsed = ParseHash(Identifier);
    if (typedCode.isEmpty() || !parsed) return false;
    return Matches(Identifier, typedCode, parsed->keyed ? RequireSecret() : QByteArray());
}

bool SalesPerson::HasPermission(PermissionTypes permission) const
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    if (!cashRegister) return false;
    using Store::Field;
    const auto count = Db()->All<CashRegisterSalespersonPermission>()
                           .Where(Field(&CashRegisterSalespersonPermission::Code) == Code
                                  && Field(&CashRegisterSalespersonPermission::CashRegisterCode) == cashRegister->Code
                                  && Field(&CashRegisterSalespersonPermission::PermissionType)
                                      == GetDescription(permission))
                           .Count();
    return count == 1;
}

std::shared_ptr<SalesPerson> SalesPerson::GetConnectedSalesPerson(const std::shared_ptr<Store::Database>& db)
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db);
    if (!cashRegister) return nullptr;
    using Store::Field;
    return db->All<SalesPerson>()
        .Where(Field(&SalesPerson::CashRegisterCode) == cashRegister->Code && Field(&SalesPerson::IsSelected) == true)
        .First();
}

QCoro::Task<std::shared_ptr<SalesPerson>> SalesPerson::GetPersonWithIdentifier(QString typedCode,
                                                                               std::shared_ptr<Store::Database> db)
{
    const auto people = co_await GetPeopleWithIdentifier(std::move(typedCode), std::move(db));
    if (people.empty()) co_return std::shared_ptr<SalesPerson>();
    co_return people.front();
}

QCoro::Task<std::vector<std::shared_ptr<SalesPerson>>> SalesPerson::GetPeopleWithIdentifier(
    QString typedCode, std::shared_ptr<Store::Database> db)
{
    std::vector<std::shared_ptr<SalesPerson>> found;
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db);
    if (!cashRegister) co_return found;
    co_await LoadSignInSecret();
    const QByteArray secret = RequireSecret();
    QStringList ids;
    QStringList stored;
    for (const auto& person :
         db->All<SalesPerson>().Where(Store::Field(&SalesPerson::CashRegisterCode) == cashRegister->Code).ToList()) {
        ids.push_back(person->Id);
        stored.push_back(person->Identifier);
    }
    if (ids.isEmpty()) co_return found;

    // The hashes are compared on worker threads: a whole register's candidates take a while.
    auto lookup = std::make_shared<CodeLookup>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    std::thread([stored, typedCode, secret, lookup, promise] {
        *lookup = CompareCandidates(stored, typedCode, secret);
        promise->finish();
    }).detach();
    co_await done;
    if (lookup->failure) std::rethrow_exception(lookup->failure);

    std::vector<std::pair<std::shared_ptr<SalesPerson>, QString>> rehashed;
    for (std::size_t i = 0; i < lookup->matches.size(); ++i) {
        const qsizetype index = static_cast<qsizetype>(lookup->matches[i]);
        auto person = db->Find<SalesPerson>(ids[index]);
        if (!person) continue;
        // A hash of an earlier scheme or count is replaced now that the code is known, unless a
        // download replaced it meanwhile.
        if (!lookup->newHashes[i].isEmpty() && person->Identifier == stored[index])
            rehashed.emplace_back(person, lookup->newHashes[i]);
        found.push_back(std::move(person));
    }
    if (!rehashed.empty())
        db->Write([&] {
            for (auto& [person, hash] : rehashed) person->Identifier = hash;
        });
    co_return found;
}

bool SalesPerson::IsAuthorized(const SalesPerson& person, const CashRegister& cashRegister,
                               const std::shared_ptr<Store::Database>& db)
{
    using Store::Field;
    return db->All<SalesPerson>()
               .Where(Field(&SalesPerson::Code) == person.Code
                      && Field(&SalesPerson::CashRegisterCode) == cashRegister.Code)
               .Count()
        == 1;
}

void SalesPerson::SetSelected(const QString& id)
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    if (!cashRegister) return;
    using Store::Field;
    auto db = Db();
    const auto person = db->All<SalesPerson>()
                            .Where(Field(&SalesPerson::Id) == id
                                   && Field(&SalesPerson::CashRegisterCode) == cashRegister->Code)
                            .First();
    if (!person) return;
    db->Write([&] { person->IsSelected = true; });
}

void SalesPerson::SignOutSalesPersons()
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    if (!cashRegister) return;
    using Store::Field;
    auto db = Db();
    const auto signedIn = db->All<SalesPerson>()
                              .Where(Field(&SalesPerson::CashRegisterCode) == cashRegister->Code
                                     && Field(&SalesPerson::IsSelected) == true)
                              .ToList();
    if (signedIn.empty()) return;
    db->Write([&] {
        for (const auto& person : signedIn) person->IsSelected = false;
    });
}

const Store::ClassInfo& CashRegisterSalespersonPermission::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<CashRegisterSalespersonPermission>(
                                             "CashRegisterSalespersonPermission")
        .Key(&CashRegisterSalespersonPermission::Id, "Id", "id")
        .Field(&CashRegisterSalespersonPermission::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Field(&CashRegisterSalespersonPermission::Code, "Code", "code")
        .Field(&CashRegisterSalespersonPermission::PermissionType, "PermissionType", "permissionType")
        .Local(&CashRegisterSalespersonPermission::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}
