#pragma once
// The VAT posting setup (the VAT rate of each pair of business and product posting groups) and
// the general posting setup, their downloads, the rates and the allowed business posting
// groups; and the default customer-side groups that a document takes with its contact.

#include "ORCRealmConfig.h"
#include "Record.h"
#include "RecordSupport.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

struct Contact;
struct CustomerPriceGroup;
struct CustomerDiscountGroup;
class IReceipt;

struct VATPostingSetup : Store::Object {
    QString Id;
    QString VatBusPostingGroup;
    QString VatProdPostingGroup;
    double VatPercentage = 0;
    QString lastsync;

    static const Store::ClassInfo& Class();

    // The lowest rate stored for the pair (exact texts; none matches only none); 0 without one.
    static double GetVATPostingSetupFromPostingGroup(
        const QString& postingGroupCode, const QString& VatProdPostingGroup,
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The same with the contact's VAT business posting group.
    static double GetVATPostingSetupFromPostingGroup(const Contact& contact, const QString& VatProdPostingGroup);
    // The same with the document's VAT business posting group.
    static double GetVATPostingSetupFromPostingGroup(const IReceipt& receipt, const QString& VatProdPostingGroup);
    // The rate of an item of this product group for a sale: the current ticket's group, else
    // the contact's, else the selected register's own.
    static double GetVATPourc(const QString& VatProdPostingGroup, const std::shared_ptr<Contact>& contact);

    // The distinct business groups of the stored setups in store order; none when none stored.
    static std::optional<std::vector<QString>> GetAllVatBusinessPostingGroups(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // Those the selected register allows; none without a selected register.
    static std::optional<std::vector<QString>> GetVatBusinessPostingGroups(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The group a document takes with the contact `ContactId` (null: none); null for none.
    static QString GetDefaultVatBusinessPostingGroupSource(
        const QString& ContactId, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

struct GeneralPostingSetup : Store::Object {
    QString Id;
    QString GenBusPostingGroup;
    QString GenProdPostingGroup;
    QString lastsync;

    static const Store::ClassInfo& Class();

    static std::optional<std::vector<QString>> GetAllGeneralBusinessPostingGroups(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    static std::optional<std::vector<QString>> GetGeneralBusinessPostingGroups(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    static QString GetDefaultBusinessPostingGroupSource(
        const QString& ContactId, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

// The customer price and discount groups that a document takes with its contact, and those the
// selected register allows.
struct CustomerGroupDefaults {
    static QString GetDefaultPriceSource(const QString& ContactId,
                                         const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    static QString GetDefaultDiscountSource(const QString& ContactId,
                                            const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The stored groups whose code the register lists, in store order; none without a register.
    static std::optional<std::vector<std::shared_ptr<CustomerPriceGroup>>> GetCustomerPriceGroups(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    static std::optional<std::vector<std::shared_ptr<CustomerDiscountGroup>>> GetCustomerDiscountGroups(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

// The selected register on `db` without refreshing it (the lookups run often, also inside
// write transactions); none without one. Without a handle: the shared one.
std::shared_ptr<struct CashRegister> SelectedRegisterNoRefresh(Store::Database& db);
inline std::shared_ptr<struct CashRegister> SelectedRegisterNoRefresh()
{
    return SelectedRegisterNoRefresh(*ORCRealmConfig::realm());
}
