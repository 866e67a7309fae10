/*
 * Looks up VAT rates in the stored posting set-ups and works out the default posting, price and
 * discount groups of a document. The selected cash register supplies both the lists of permitted
 * codes and the settings that say where a default comes from. Each default getter reads its
 * setting and passes it to DefaultGroup, which takes the value from the given contact or from the
 * default contact. It calls back for the permitted codes only when the contact's own value has to
 * be checked against them.
 */
#include "PostingSetup.h"

#include "CashRegister.h"
#include "Contact.h"
#include "ORCRealmConfig.h"
#include "PriceListLine.h"
#include "Query.h"
#include "ReferenceTables.h"

#include <QStringList>

#include <algorithm>

// The helpers below reach the selected register through here and take null to mean that none is
// selected.
std::shared_ptr<CashRegister> SelectedRegisterNoRefresh(Store::Database& db)
{
    return CashRegister::GetCashRegisterSelectedNoRefresh(db);
}

// VatProdPostingGroup is the indexed column; the rate look-up filters on it together with the
// business group.
const Store::ClassInfo& VATPostingSetup::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<VATPostingSetup>("VATPostingSetup")
        .Key(&VATPostingSetup::Id, "Id", "id")
        .Field(&VATPostingSetup::VatBusPostingGroup, "VatBusPostingGroup", "vatBusPostingGroup")
        .Field(&VATPostingSetup::VatProdPostingGroup, "VatProdPostingGroup", "vatProdPostingGroup", Store::Indexed)
        .Field(&VATPostingSetup::VatPercentage, "VatPercentage", "vatPercentage")
        .Local(&VATPostingSetup::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& GeneralPostingSetup::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<GeneralPostingSetup>("GeneralPostingSetup")
        .Key(&GeneralPostingSetup::Id, "Id", "id")
        .Field(&GeneralPostingSetup::GenBusPostingGroup, "GenBusPostingGroup", "genBusPostingGroup")
        .Field(&GeneralPostingSetup::GenProdPostingGroup, "GenProdPostingGroup", "genProdPostingGroup")
        .Local(&GeneralPostingSetup::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

namespace {

// Collects the different values of one column in the order they first appear, so rows A, B, A give
// A, B. An empty table gives none, not an empty list.
template <class T>
std::optional<std::vector<QString>> DistinctGroups(Store::Database& db, QString T::*member)
{
    const auto all = db.All<T>().ToList();
    if (all.empty()) return std::nullopt;
    std::vector<QString> groups;
    for (const auto& setup : all) {
        // Qt's == calls a null and an empty text equal, which is why the test below compares
        // isNull() as well.
        const QString& group = (*setup).*member;
        // Exact comparison: null and "" are two groups.
        const bool seen = std::any_of(groups.begin(), groups.end(),
                                      [&](const QString& g) { return g.isNull() == group.isNull() && g == group; });
        if (!seen) groups.push_back(group);
    }
    return groups;
}

// The register's list of codes split at every '|', empty pieces kept (none counts as empty).
QStringList AllowedCodes(const QString& list)
{
    // "A||B" gives A, an empty piece and B. A null or empty list gives one empty piece, so it
    // permits a group whose code is empty and no other. Pieces are not trimmed: a space next to a
    // bar stays part of the code.
    return (list.isNull() ? QStringLiteral("") : list).split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

// Keeps the groups of `all` that the register's list names, in the order of `all`: stored groups
// A, B, C and the list "C|A" give A, C. Without a register the answer is none; with a register but
// no stored groups it is an empty list.
std::optional<std::vector<QString>> AllowedGroups(Store::Database& db, const std::optional<std::vector<QString>>& all,
                                                  QString CashRegister::*list)
{
    const auto reg = SelectedRegisterNoRefresh(db);
    if (!reg) return std::nullopt;
    const QStringList pieces = AllowedCodes((*reg).*list);
    std::vector<QString> allowed;
    if (!all) return allowed;
    // The null test is needed because contains() would match a null group with an empty piece. The
    // comparison respects case.
    for (const auto& group : *all)
        if (!group.isNull() && pieces.contains(group)) allowed.push_back(group);
    return allowed;
}

std::shared_ptr<Contact> ContactByKey(Store::Database& db, const QString& ContactId)
{
    // Only a null key skips the look-up; an empty one is still searched for.
    if (ContactId.isNull()) return nullptr;
    return db.Find<Contact>(ContactId);
}

// The default-group rule shared by the four groups of a document.
QString DefaultGroup(const std::shared_ptr<Store::Database>& db, const QString& setting, const QString& ContactId,
                     QString Contact::*field, const std::function<bool(const QString&)>& allowed)
{
    // The register's setting is compared with the description texts of the source codes, so a
    // setting must equal such a text exactly to select its rule. The statics fetch the two texts
    // once.
    static const QString contactElseDefault = GetDescription(DefaultSourceCodes::ContactElseDefaultContact);
    static const QString contactOnly = GetDescription(DefaultSourceCodes::Contact);
    const auto contact = ContactByKey(*db, ContactId);
    // This choice is final: the contact's value is returned even when it is empty or not on the
    // register's list, and a missing contact gives a null text instead of the default contact's
    // value.
    if (setting == contactOnly) return contact ? QString((*contact).*field) : QString();
    // The order of the tests matters: the contact is read only when there is one, and the
    // permitted codes are queried only for a value that is not empty. A contact in group C with
    // the list "A|B" fails the last test and falls through to the default contact.
    if (setting == contactElseDefault && contact && !((*contact).*field).isEmpty() && allowed((*contact).*field))
        return (*contact).*field;
    // Without a selected register there is no default contact either.
    const auto def = SelectedRegisterNoRefresh(*db) ? Contact::GetDefaultNoRefresh(db) : nullptr;
    // Also reached by a setting that is neither of the two texts. The default contact's value is
    // not checked against the register's list.
    return def ? QString((*def).*field) : QString();
}

QString SettingOf(Store::Database& db, QString CashRegister::*setting)
{
    const auto reg = SelectedRegisterNoRefresh(db);
    return reg ? (*reg).*setting : QString();
}

bool Contains(const std::optional<std::vector<QString>>& list, const QString& code)
{
    // A missing list permits nothing, so without a register the contact's own group is not
    // accepted.
    return list && std::find(list->begin(), list->end(), code) != list->end();
}

// Does for stored records what AllowedGroups does for plain texts: it filters them by Code against
// the register's list and returns the records themselves in store order. Without a register the
// answer is none.
template <class G>
std::optional<std::vector<std::shared_ptr<G>>> AllowedRecords(Store::Database& db, QString CashRegister::*list)
{
    const auto reg = SelectedRegisterNoRefresh(db);
    if (!reg) return std::nullopt;
    const QStringList pieces = AllowedCodes((*reg).*list);
    std::vector<std::shared_ptr<G>> allowed;
    for (const auto& group : db.All<G>().ToList())
        if (!group->Code.isNull() && pieces.contains(group->Code)) allowed.push_back(group);
    return allowed;
}

template <class G>
bool HasRecordCode(const std::optional<std::vector<std::shared_ptr<G>>>& list, const QString& code)
{
    // Null and empty codes would compare equal here, but AllowedRecords has left out null codes
    // and DefaultGroup asks only about codes that are not empty.
    return list && std::any_of(list->begin(), list->end(), [&](const auto& g) { return g->Code == code; });
}

} // namespace

double VATPostingSetup::GetVATPostingSetupFromPostingGroup(const QString& postingGroupCode,
                                                           const QString& VatProdPostingGroup,
                                                           const std::shared_ptr<Store::Database>& db)
{
    // Exact equality: a null group matches only a null one, never the empty text.
    auto prod = Store::Field(&VATPostingSetup::VatProdPostingGroup);
    auto bus = Store::Field(&VATPostingSetup::VatBusPostingGroup);
    const auto found = db->All<VATPostingSetup>()
                           .Where((VatProdPostingGroup.isNull() ? prod.IsNull() : prod == VatProdPostingGroup)
                                  && (postingGroupCode.isNull() ? bus.IsNull() : bus == postingGroupCode))
                           .ToList();
    // A pair of groups without a set-up gives 0, the same answer as a set-up whose rate is 0.
    if (found.empty()) return 0.0;
    double rate = found.front()->VatPercentage;
    // When several set-ups share the pair, the lowest rate wins: 20 and 5.5 give 5.5. The search
    // starts from the first record's rate because starting from 0 would hide every positive rate.
    for (const auto& setup : found) rate = std::min(rate, setup->VatPercentage);
    return rate;
}

double VATPostingSetup::GetVATPostingSetupFromPostingGroup(const Contact& contact, const QString& VatProdPostingGroup)
{
    return GetVATPostingSetupFromPostingGroup(contact.VATBusPostingGroup, VatProdPostingGroup);
}

std::optional<std::vector<QString>> VATPostingSetup::GetAllVatBusinessPostingGroups(
    const std::shared_ptr<Store::Database>& db)
{
    return DistinctGroups<VATPostingSetup>(*db, &VATPostingSetup::VatBusPostingGroup);
}

std::optional<std::vector<QString>> VATPostingSetup::GetVatBusinessPostingGroups(
    const std::shared_ptr<Store::Database>& db)
{
    // A group has to occur in a stored set-up as well as on the register's list; a listed code
    // that no set-up uses does not appear.
    return AllowedGroups(*db, GetAllVatBusinessPostingGroups(db), &CashRegister::vatBusinessPostingGroups);
}

std::optional<std::vector<QString>> GeneralPostingSetup::GetAllGeneralBusinessPostingGroups(
    const std::shared_ptr<Store::Database>& db)
{
    return DistinctGroups<GeneralPostingSetup>(*db, &GeneralPostingSetup::GenBusPostingGroup);
}

std::optional<std::vector<QString>> GeneralPostingSetup::GetGeneralBusinessPostingGroups(
    const std::shared_ptr<Store::Database>& db)
{
    return AllowedGroups(*db, GetAllGeneralBusinessPostingGroups(db), &CashRegister::generalBusinessPostingGroups);
}

QString VATPostingSetup::GetDefaultVatBusinessPostingGroupSource(const QString& ContactId,
                                                                 const std::shared_ptr<Store::Database>& db)
{
    // The callback holds `db` by reference, which is sound because DefaultGroup calls it before
    // returning and does not keep it.
    return DefaultGroup(db, SettingOf(*db, &CashRegister::defaultVatBusinessPostingGroupSource), ContactId,
                        &Contact::VATBusPostingGroup,
                        [&db](const QString& code) { return Contains(GetVatBusinessPostingGroups(db), code); });
}

QString GeneralPostingSetup::GetDefaultBusinessPostingGroupSource(const QString& ContactId,
                                                                  const std::shared_ptr<Store::Database>& db)
{
    // Follows the same rule as the VAT group but with its own setting, contact field and list, so
    // the two groups of one document can come from different contacts.
    return DefaultGroup(db, SettingOf(*db, &CashRegister::defaultBusinessPostingGroupSource), ContactId,
                        &Contact::GenBusinessPostingGroup,
                        [&db](const QString& code) { return Contains(GetGeneralBusinessPostingGroups(db), code); });
}

QString CustomerGroupDefaults::GetDefaultPriceSource(const QString& ContactId,
                                                     const std::shared_ptr<Store::Database>& db)
{
    // Price groups have records of their own, so the check goes by their Code: a code that the
    // register lists but no record carries is refused, and the default contact's group is used.
    return DefaultGroup(db, SettingOf(*db, &CashRegister::defaultPriceSource), ContactId, &Contact::CustomerPriceGroup,
                        [&db](const QString& code) { return HasRecordCode(GetCustomerPriceGroups(db), code); });
}

QString CustomerGroupDefaults::GetDefaultDiscountSource(const QString& ContactId,
                                                        const std::shared_ptr<Store::Database>& db)
{
    // The discount source is a setting apart from the price source; changing one leaves the other
    // as it was.
    return DefaultGroup(db, SettingOf(*db, &CashRegister::defaultDiscountSource), ContactId,
                        &Contact::CustomerDiscountGroup,
                        [&db](const QString& code) { return HasRecordCode(GetCustomerDiscountGroups(db), code); });
}

std::optional<std::vector<std::shared_ptr<CustomerPriceGroup>>> CustomerGroupDefaults::GetCustomerPriceGroups(
    const std::shared_ptr<Store::Database>& db)
{
    // A register whose list names no stored code gives an empty list, which differs from the none
    // returned without a register.
    return AllowedRecords<CustomerPriceGroup>(*db, &CashRegister::customerPriceGroups);
}

std::optional<std::vector<std::shared_ptr<CustomerDiscountGroup>>> CustomerGroupDefaults::GetCustomerDiscountGroups(
    const std::shared_ptr<Store::Database>& db)
{
    return AllowedRecords<CustomerDiscountGroup>(*db, &CashRegister::customerDiscountGroups);
}
