#include "SalesPerson.h"

#include "CashRegister.h"
#include "ORCRealmConfig.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

const QString kHashScheme = QStringLiteral("pbkdf2-sha256");
// Sign-in codes are short: the work factor is what makes a stolen file expensive to search.
// The count is part of each stored hash, so it can grow without invalidating stored ones.
constexpr int kIterations = 40000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray Derive(const QString& code, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, kHashBytes);
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<ParsedHash> ParseHash(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kHashScheme) return std::nullopt;
    bool ok = false;
    ParsedHash parsed;
    parsed.iterations = parts[1].toInt(&ok);
    if (!ok || parsed.iterations <= 0) return std::nullopt;
    parsed.salt = QByteArray::fromBase64(parts[2].toLatin1());
    parsed.hash = QByteArray::fromBase64(parts[3].toLatin1());
    if (parsed.salt.isEmpty() || parsed.hash.size() != kHashBytes) return std::nullopt;
    return parsed;
}

std::shared_ptr<Store::Database> Db()
{
    return ORCRealmConfig::realm();
}

// Runs work(0..count-1) on a few threads: each hash takes tens of milliseconds on purpose.
void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work)
{
    const std::size_t workers = std::min<std::size_t>(
        count, std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4));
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

void SalesPerson::HashIdentifier()
{
    if (Identifier.isEmpty() || ParseHash(Identifier)) return;
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    const QByteArray hash = Derive(Identifier, salt, kIterations);
    Identifier = kHashScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

void SalesPerson::HashIdentifiers(const std::vector<SalesPerson*>& people)
{
    ForEachInParallel(people.size(), [&](std::size_t i) { people[i]->HashIdentifier(); });
}

bool SalesPerson::MatchesIdentifier(const QString& typedCode) const
{
    if (typedCode.isEmpty()) return false;
    const auto parsed = ParseHash(Identifier);
    if (!parsed) return false;
    return ConstantTimeEqual(Derive(typedCode, parsed->salt, parsed->iterations), parsed->hash);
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

std::shared_ptr<SalesPerson> SalesPerson::GetPersonWithIdentifier(const QString& typedCode,
                                                                  const std::shared_ptr<Store::Database>& db)
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db);
    if (!cashRegister) return nullptr;
    const auto people = db->All<SalesPerson>()
                            .Where(Store::Field(&SalesPerson::CashRegisterCode) == cashRegister->Code)
                            .ToList();
    // Every candidate is checked (in parallel), so the time does not tell which one matched.
    std::vector<char> matches(people.size(), 0);
    ForEachInParallel(people.size(), [&](std::size_t i) { matches[i] = people[i]->MatchesIdentifier(typedCode); });
    for (std::size_t i = 0; i < people.size(); ++i)
        if (matches[i]) return people[i];
    return nullptr;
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
