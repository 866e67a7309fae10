#pragma once
// The companies of the service, downloaded into the master file at each service set-up.

#include "Database.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

struct ServiceSettings;

struct Company : Store::Object {
    QString Id;
    QString SystemVersion;
    QString Name;
    QString DisplayName;
    QString BusinessProfileId;

    static const Store::ClassInfo& Class();

    // DisplayName when it is neither null nor empty, else Name.
    QString CompanyName() const;

    // Removes every company of the master file.
    static void DeleteAll();
    // The CompanyName of the company `id` (exact match), none when there is none.
    static std::optional<QString> GetCompanyName(
        const QString& id, const std::shared_ptr<Store::Database>& master = ORCRealmConfig::MasterRealm());
};
