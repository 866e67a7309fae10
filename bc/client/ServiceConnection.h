#pragma once
// What the request client needs of the effective service settings. The store fills it from
// its ServiceSettings record; the on-premises password is not here: it lives in the credential
// store, filed under `Id`.

#include <QString>

struct ServiceConnection {
    QString Id;
    QString BaseUrl;
    QString CompanyUrl;
    bool OAuth = false;
    QString Companyid;
    QString EnvironmentName;
    QString MicrosoftAzureID;
    QString Tenant;
    QString Username;

    bool operator==(const ServiceConnection&) const = default;
};
