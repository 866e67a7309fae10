#pragma once
// The reference tables of the contacts, downloaded with the master data and never sent back:
// salutations (with the contact kind each implies), countries/regions, post codes with their
// cities, customer price groups and customer discount groups.

#include "Database.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

struct Salutation : Store::Object {
    QString Id;
    QString Code;
    QString Description;
    QString CustomerType; // "Person" or "Company"
    QString lastsync;

    static const Store::ClassInfo& Class();

    // The salutation with this code; else the blank one; none when neither is stored.
    static std::shared_ptr<Salutation> GetFromCode(
        const QString& SalutationCode, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // Every salutation, the blank one included, by description.
    static std::vector<std::shared_ptr<Salutation>> AllSalutations(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

struct CountryRegion : Store::Object {
    QString Id;
    QString Code;
    QString Name;
    QString lastsync;

    static const Store::ClassInfo& Class();

    // The first country whose code starts with `Code` (case ignored); none for an empty text.
    static std::shared_ptr<CountryRegion> GetFromCode(
        const QString& Code, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // Every country by name, the usual countries of the till's shops first.
    static std::vector<std::shared_ptr<CountryRegion>> AllCountryRegions(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

struct PostCode : Store::Object {
    QString Id;
    QString Code;
    QString City;
    QString CountryRegionCode;
    QString CountryId;
    QString lastsync;

    static const Store::ClassInfo& Class();

    // Code, one blank, city: the text of a suggestion.
    QString codecity() const { return Code + QStringLiteral(" ") + City; }

    // The post codes whose code (city) starts with the text, case ignored, in stored order;
    // none for an empty text or when nothing matches.
    static std::optional<std::vector<std::shared_ptr<PostCode>>> SearchFromCode(
        const QString& Code, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    static std::optional<std::vector<std::shared_ptr<PostCode>>> SearchFromCity(
        const QString& City, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

struct CustomerPriceGroup : Store::Object {
    QString Id;
    QString Code;
    QString Description;
    QString lastsync;

    static const Store::ClassInfo& Class();
};

struct CustomerDiscountGroup : Store::Object {
    QString Id;
    QString Code;
    QString Description;
    QString lastsync;

    static const Store::ClassInfo& Class();
};
