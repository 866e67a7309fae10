#pragma once
// The salespeople of each register and their rights, as the register download brings them.
// A salesperson's sign-in code is kept only as a salted PBKDF2-HMAC-SHA256 hash, keyed with a
// secret of the installation that the credential store keeps, so that the database file alone
// is not enough to search the codes.

#include "Database.h"
#include "EnumDescription.h"
#include "ORCRealmConfig.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

// The rights of a salesperson at a register; stored and compared as the description texts.
enum class PermissionTypes {
    Deposit = 0,
    Withdrawal = 1,
    CloseCashRegister = 2,
    OpenCashRegister = 3,
    CreateReturn = 4,
    CancelReceipt = 5,
    PostPartiallyPaidReceipt = 6,
    SetReceiptDiscount = 7,
    SetLineDiscount = 8,
    SetLinePrice = 9,
    CreateContact = 10,
    UpdateContact = 11,
    CreateContactNote = 12,
    DeleteContactNote = 13,
    ViewCashRegisterStatistics = 14,
    ViewMyStatistics = 15,
    CreateQuote = 16,
    PostZeroValueReceipt = 17,
};

TILL_ENUM_MEMBERS(PermissionTypes,
    {PermissionTypes::Deposit, "Deposit", "Deposit"},
    {PermissionTypes::Withdrawal, "Withdrawal", "Withdrawal"},
    {PermissionTypes::CloseCashRegister, "CloseCashRegister", "Close Cash Register"},
    {PermissionTypes::OpenCashRegister, "OpenCashRegister", "Open Cash Register"},
    {PermissionTypes::CreateReturn, "CreateReturn", "Create Return"},
    {PermissionTypes::CancelReceipt, "CancelReceipt", "Cancel Receipt"},
    {PermissionTypes::PostPartiallyPaidReceipt, "PostPartiallyPaidReceipt", "Post Partially Paid Receipt"},
    {PermissionTypes::SetReceiptDiscount, "SetReceiptDiscount", "Set Receipt Discount"},
    {PermissionTypes::SetLineDiscount, "SetLineDiscount", "Set Line Discount"},
    {PermissionTypes::SetLinePrice, "SetLinePrice", "Set Line Price"},
    {PermissionTypes::CreateContact, "CreateContact", "Create Contact"},
    {PermissionTypes::UpdateContact, "UpdateContact", "Update Contact"},
    {PermissionTypes::CreateContactNote, "CreateContactNote", "Create Contact Note"},
    {PermissionTypes::DeleteContactNote, "DeleteContactNote", "Delete Contact Note"},
    {PermissionTypes::ViewCashRegisterStatistics, "ViewCashRegisterStatistics", "View Cash Register Statistics"},
    {PermissionTypes::ViewMyStatistics, "ViewMyStatistics", "View My Statistics"},
    {PermissionTypes::CreateQuote, "CreateQuote", "Create Quote"},
    {PermissionTypes::PostZeroValueReceipt, "PostZeroValueReceipt", "Post Zero Value Receipt"});

struct CashRegister;

// The installation's sign-in secret is missing, damaged or was not loaded.
class SignInSecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SalesPerson : Store::Object {
    QString Id;
    QString Code;
    QString Name;
    // The sign-in code as "<scheme>$<iterations>$<salt>$<hash>" (salt and hash in Base64), never
    // the code. New hashes are "hmac-pbkdf2-sha256" (keyed with the installation's secret);
    // "pbkdf2-sha256" (the code alone) is still verified. A download writes the clear code here
    // first; HashIdentifier replaces it before storing.
    QString Identifier;
    QString CashRegisterCode;
    bool IsSelected = false;

    // The iteration count of new hashes (each stored hash keeps its own), chosen so that a
    // sign-in comparing every salesperson of a large register (50) takes under about 300 ms
    // with kHashThreads threads: 13 rounds of about 19 ms (bench/signin measures it).
    static constexpr int kHashIterations = 60000;
    static constexpr std::size_t kHashThreads = 4;

    static const Store::ClassInfo& Class();

    // Reads the installation's sign-in secret from the credential store into the context,
    // creating it (random bytes) on first use. Needed before HashIdentifier(s) and
    // MatchesIdentifier; GetPersonWithIdentifier loads it itself. Throws the store's errors
    // and SignInSecretError for a damaged secret.
    static QCoro::Task<void> LoadSignInSecret();

    // Replaces a clear Identifier by its hash (a fresh random salt, the installation's secret,
    // kHashIterations); a null or empty code stays as it is (nobody can sign in with it), a
    // text that is already a hash is kept. SignInSecretError when the secret is not loaded.
    void HashIdentifier();
    // HashIdentifier of many salespeople at once, spread over a few threads (no store access).
    static void HashIdentifiers(const std::vector<SalesPerson*>& people);
    // Whether `typedCode` is this salesperson's code, checked with the scheme and count of the
    // stored hash (comparison in constant time).
    bool MatchesIdentifier(const QString& typedCode) const;

    // Whether this salesperson holds the right at the selected register: exactly one right
    // record with this Code, the register's Code and the right's description text (exact).
    bool HasPermission(PermissionTypes permission) const;

    // The salesperson of the selected register whose IsSelected is set; none without one.
    static std::shared_ptr<SalesPerson> GetConnectedSalesPerson(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The first salesperson of the selected register whose code is `typedCode`; none else.
    // Every candidate is compared, off the UI thread. A match whose hash is of an earlier
    // scheme or count gets a new hash (one write).
    static QCoro::Task<std::shared_ptr<SalesPerson>> GetPersonWithIdentifier(
        QString typedCode, std::shared_ptr<Store::Database> db = ORCRealmConfig::realm());
    // Every salesperson of the selected register whose code is `typedCode`, in store order: the
    // sign-in refuses a code that two salespeople share instead of taking the first.
    static QCoro::Task<std::vector<std::shared_ptr<SalesPerson>>> GetPeopleWithIdentifier(
        QString typedCode, std::shared_ptr<Store::Database> db = ORCRealmConfig::realm());
    // True when exactly one salesperson has the person's Code and the register's Code.
    static bool IsAuthorized(const SalesPerson& person, const CashRegister& cashRegister,
                             const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // Marks the salesperson `id` of the selected register signed in.
    static void SetSelected(const QString& id);
    // Clears the signed-in mark of every salesperson of the selected register.
    static void SignOutSalesPersons();
};

struct CashRegisterSalespersonPermission : Store::Object {
    QString Id;
    QString CashRegisterCode;
    QString Code;           // salesperson code
    QString PermissionType; // a PermissionTypes description text
    QString lastsync;       // local: stamp of the download run that brought it

    static const Store::ClassInfo& Class();
};
