#pragma once
// The Business Central service the till works with, kept in the master file. The file may hold
// several; the effective one is the one modified last.

#include "Database.h"
#include "ORCRealmConfig.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

struct ServiceSettings : Store::Object {
    QString Id;
    QString BaseUrl;
    QString CompanyUrl;
    bool OAuth = false;
    QString Companyid;
    QString EnvironmentName;
    QString MicrosoftAzureID;
    QString Tenant;
    QString Username;
    // Only files of earlier versions hold a password here; it is moved to the credential store.
    QString Password;
    QDateTime LastModification;
    bool ForceSync = false;

    ServiceSettings();
    static const Store::ClassInfo& Class();

    // The effective record (latest LastModification) of the master file, live on this thread's
    // master handle; nullptr when no service is set up.
    static std::shared_ptr<ServiceSettings> GetServiceSettings(
        const std::shared_ptr<Store::Database>& master = ORCRealmConfig::MasterRealm());

    // Moves the passwords that earlier versions kept in the master file into the credential
    // store (filed under the record's Id) and clears them there.
    static QCoro::Task<void> MovePasswordsToCredentialStore();
    // The on-premises password of the service `id`, from the credential store.
    static QCoro::Task<QString> GetPassword(QString id);
    // Files the password of a service in the credential store.
    static QCoro::Task<void> SetPassword(QString id, QString password);
};
