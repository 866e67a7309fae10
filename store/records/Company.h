#pragma once
// The companies of the service, downloaded into the master file at each service set-up.

#include "BatchRecords.h"
#include "Database.h"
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

    // Downloads every company of the service described by `serviceSettings` (stored or not)
    // into the master file, page by page. With a cancellation source a failure is thrown after
    // its telemetry event; without one it is returned in the result.
    static QCoro::Task<BaseResult> Read(ProgressReporter progress, ServiceSettings serviceSettings,
                                        std::shared_ptr<CancellationSource> cts);
    // Removes every company of the master file.
    static void DeleteAll();
    // The CompanyName of the company `id` (exact match), none when there is none.
    static std::optional<QString> GetCompanyName(const QString& id);
};
