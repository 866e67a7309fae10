#include "ReferenceTables.h"

#include "ORCRealmConfig.h"
#include "Query.h"

const Store::ClassInfo& Salutation::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Salutation>("Salutation")
        .Key(&Salutation::Id, "Id", "id")
        .Field(&Salutation::Code, "Code", "code", Store::Indexed)
        .Field(&Salutation::Description, "Description", "description")
        .Field(&Salutation::CustomerType, "CustomerType", "customerTypeKST")
        .Local(&Salutation::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<Salutation> Salutation::GetFromCode(const QString& SalutationCode,
                                                    const std::shared_ptr<Store::Database>& db)
{
    if (auto found = db->All<Salutation>().Where(Store::Field(&Salutation::Code) == SalutationCode).First())
        return found;
    return db->All<Salutation>().Where(Store::Field(&Salutation::Code) == QStringLiteral("")).First();
}

std::vector<std::shared_ptr<Salutation>> Salutation::AllSalutations(const std::shared_ptr<Store::Database>& db)
{
    return db->All<Salutation>().OrderBy(&Salutation::Description).ToList();
}

const Store::ClassInfo& CountryRegion::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<CountryRegion>("CountryRegion")
        .Key(&CountryRegion::Id, "Id", "id")
        .Field(&CountryRegion::Code, "Code", "code", Store::Search)
        .Field(&CountryRegion::Name, "Name", "name")
        .Local(&CountryRegion::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<CountryRegion> CountryRegion::GetFromCode(const QString& Code,
                                                          const std::shared_ptr<Store::Database>& db)
{
    if (Code.isEmpty()) return nullptr;
    return db->All<CountryRegion>().Where(Store::Field(&CountryRegion::Code).StartsWith(Code)).First();
}

std::vector<std::shared_ptr<CountryRegion>> CountryRegion::AllCountryRegions(const std::shared_ptr<Store::Database>& db)
{
    auto list = db->All<CountryRegion>().OrderBy(&CountryRegion::Name).ToList();
    // Each one found moves to the head in turn: the list starts FR, DE, BE, ES, IT, LU, GB, CH.
    for (const char* code : {"CH", "GB", "LU", "IT", "ES", "BE", "DE", "FR"}) {
        auto found = GetFromCode(QString::fromLatin1(code));
        if (!found) continue;
        const auto it = std::find(list.begin(), list.end(), found);
        if (it != list.end()) list.erase(it);
        list.insert(list.begin(), found);
    }
    return list;
}

const Store::ClassInfo& PostCode::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<PostCode>("PostCode")
        .Key(&PostCode::Id, "Id", "id")
        .Field(&PostCode::Code, "Code", "code", Store::Search)
        .Field(&PostCode::City, "City", "city", Store::Search)
        .Field(&PostCode::CountryRegionCode, "CountryRegionCode", "countryCode")
        .Field(&PostCode::CountryId, "CountryId", "countryId")
        .Local(&PostCode::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

namespace {

std::optional<std::vector<std::shared_ptr<PostCode>>> SearchPostCodes(Store::Database& db, QString PostCode::*member,
                                                                      const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    auto found = db.All<PostCode>().Where(Store::Field(member).StartsWith(text)).ToList();
    if (found.empty()) return std::nullopt;
    return found;
}

} // namespace

std::optional<std::vector<std::shared_ptr<PostCode>>> PostCode::SearchFromCode(
    const QString& Code, const std::shared_ptr<Store::Database>& db)
{
    return SearchPostCodes(*db, &PostCode::Code, Code);
}

std::optional<std::vector<std::shared_ptr<PostCode>>> PostCode::SearchFromCity(
    const QString& City, const std::shared_ptr<Store::Database>& db)
{
    return SearchPostCodes(*db, &PostCode::City, City);
}

const Store::ClassInfo& CustomerPriceGroup::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<CustomerPriceGroup>("CustomerPriceGroup")
        .Key(&CustomerPriceGroup::Id, "Id", "id")
        .Field(&CustomerPriceGroup::Code, "Code", "code")
        .Field(&CustomerPriceGroup::Description, "Description", "description")
        .Local(&CustomerPriceGroup::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& CustomerDiscountGroup::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<CustomerDiscountGroup>("CustomerDiscountGroup")
        .Key(&CustomerDiscountGroup::Id, "Id", "id")
        .Field(&CustomerDiscountGroup::Code, "Code", "code")
        .Field(&CustomerDiscountGroup::Description, "Description", "description")
        .Local(&CustomerDiscountGroup::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}
