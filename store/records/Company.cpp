/*
 * Describes the company records, picks the name to show for them and reads or clears them in the
 * master file. Lookups by key go through the same display name rule as a loaded record.
 */
#include "Company.h"

#include "ORCRealmConfig.h"

const Store::ClassInfo& Company::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Company>("Company")
        .Key(&Company::Id, "Id", "id")
        .Field(&Company::SystemVersion, "SystemVersion", "systemVersion")
        .Field(&Company::Name, "Name", "name")
        .Field(&Company::DisplayName, "DisplayName", "displayName")
        .Field(&Company::BusinessProfileId, "BusinessProfileId", "businessProfileId")
        .Build();
    // clang-format on
    return info;
}

QString Company::CompanyName() const
{
    return DisplayName.isEmpty() ? Name : DisplayName;
}

// The removal opens its own write transaction on the master file.
void Company::DeleteAll()
{
    auto master = ORCRealmConfig::MasterRealm();
    master->Write([&] { master->RemoveAll<Company>(); });
}

std::optional<QString> Company::GetCompanyName(const QString& id, const std::shared_ptr<Store::Database>& master)
{
    const auto company = master->All<Company>().Where(Store::Field(&Company::Id) == id).First();
    // None means an unknown key; a known company without any name still gives a string, an empty
    // one.
    if (!company) return std::nullopt;
    return company->CompanyName();
}
