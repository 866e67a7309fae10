/*
 * Describes the service records to the store, finds the effective one and brings passwords from
 * the master file to the credential store. GetPassword runs that move before it reads, while
 * SetPassword writes straight to the credential store. The record's Id links both places: it is
 * the key of the record and the name its password is filed under.
 */
#include "ServiceSettings.h"

#include "CredentialStore.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"

ServiceSettings::ServiceSettings() : Id(NewGuid()) {}

const Store::ClassInfo& ServiceSettings::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<ServiceSettings>("ServiceSettings")
        .Key(&ServiceSettings::Id, "Id")
        .Local(&ServiceSettings::BaseUrl, "BaseUrl")
        .Local(&ServiceSettings::CompanyUrl, "CompanyUrl")
        .Local(&ServiceSettings::OAuth, "OAuth")
        .Local(&ServiceSettings::Companyid, "Companyid")
        .Local(&ServiceSettings::EnvironmentName, "EnvironmentName")
        .Local(&ServiceSettings::MicrosoftAzureID, "MicrosoftAzureID")
        .Local(&ServiceSettings::Tenant, "Tenant")
        .Local(&ServiceSettings::Username, "Username")
        .Local(&ServiceSettings::Password, "Password")
        .Local(&ServiceSettings::LastModification, "LastModification")
        .Local(&ServiceSettings::ForceSync, "ForceSync")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<ServiceSettings> ServiceSettings::GetServiceSettings(const std::shared_ptr<Store::Database>& master)
{
    // With records modified on 1 and 3 March, the descending order puts the one of 3 March first.
    return master->All<ServiceSettings>().OrderByDescending(&ServiceSettings::LastModification).First();
}

QCoro::Task<void> ServiceSettings::MovePasswordsToCredentialStore()
{
    auto master = ORCRealmConfig::MasterRealm();
    // Null and empty passwords are both left out, so a record already cleared is not moved again.
    const auto withPassword = master->All<ServiceSettings>()
                                  .Where(Store::Field(&ServiceSettings::Password) != QStringLiteral(""))
                                  .Where(Store::Field(&ServiceSettings::Password).IsNotNull())
                                  .ToList();
    for (const auto& settings : withPassword) {
        const QString id = settings->Id;
        const QString password = settings->Password;
        // Stored first, cleared after: a failure of the credential store loses nothing.
        co_await Credentials::Store().Write(id, password);
        // The transaction opens after the awaited write has ended, so none stays open while the
        // coroutine is suspended.
        master->Write([&] {
            settings->Password = QStringLiteral("");
            master->AddOrUpdate(settings);
        });
    }
}

QCoro::Task<QString> ServiceSettings::GetPassword(QString id)
{
    // Must come before the read, so that a password still in the master file is found under its
    // Id.
    co_await MovePasswordsToCredentialStore();
    const auto secret = co_await Credentials::Store().Read(id);
    // No entry for this id gives a null string, not an error.
    co_return secret.value_or(QString());
}

QCoro::Task<void> ServiceSettings::SetPassword(QString id, QString password)
{
    co_await Credentials::Store().Write(id, password);
}
