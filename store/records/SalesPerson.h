#pragma once
// The salespeople of each register and their rights, as the register download brings them.
// A salesperson's sign-in code is kept only as a salted PBKDF2-HMAC-SHA256 hash.

#include "Database.h"
#include "EnumDescription.h"
#include "ORCRealmConfig.h"

#include <QString>

#include <memory>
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

struct SalesPerson : Store::Object {
    QString Id;
    QString Code;
    QString Name;
    // The sign-in code as "pbkdf2-sha256$<iterations>$<salt>$<hash>" (Base64); never the code.
    // A download writes the clear code here first; HashIdentifier replaces it before storing.
    QString Identifier;
    QString CashRegisterCode;
    bool IsSelected = false;

    static const Store::ClassInfo& Class();

    // Replaces a clear Identifier by its salted hash (a fresh random salt); a null or empty code
    // stays as it is (nobody can sign in with it), a text that is already a hash is kept.
    void HashIdentifier();
    // HashIdentifier of many salespeople at once, spread over a few threads (no store access).
    static void HashIdentifiers(const std::vector<SalesPerson*>& people);
    // Whether `typedCode` is this salesperson's code (hash comparison in constant time).
    bool MatchesIdentifier(const QString& typedCode) const;

    // Whether this salesperson holds the right at the selected register: exactly one right
    // record with this Code, the register's Code and the right's description text (exact).
    bool HasPermission(PermissionTypes permission) const;

    // The salesperson of the selected register whose IsSelected is set; none without one.
    static std::shared_ptr<SalesPerson> GetConnectedSalesPerson(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The first salesperson of the selected register whose code is `typedCode`; none else.
    static std::shared_ptr<SalesPerson> GetPersonWithIdentifier(
        const QString& typedCode, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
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
