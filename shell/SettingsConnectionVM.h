#pragma once
// The connection section of the settings page: the kind of service (cloud or on premises), its
// environment or address, the directory tenant, the company and the device identifier, with a
// copy button for each (and for the version text of the about section), the tenant's and the
// environment's links into Business Central, and the change of service.

#include "BaseViewModel.h"
#include "SettingsCollaborators.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class SettingsConnectionVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(QString saaSModeConnexion READ SaaSModeConnexion NOTIFY changed)
    Q_PROPERTY(bool cloud READ Cloud NOTIFY changed)
    Q_PROPERTY(QString saaSEnv READ SaaSEnv NOTIFY changed)
    Q_PROPERTY(QString onPremiseURL READ OnPremiseURL NOTIFY changed)
    Q_PROPERTY(QString tenant READ Tenant NOTIFY changed)
    Q_PROPERTY(QString company READ CompanyText NOTIFY changed)
    Q_PROPERTY(QString deviceId READ DeviceId NOTIFY changed)
public:
    static inline const QString ChangeServiceQuestion = QStringLiteral(
        "Voulez-vous vraiment vous déconnecter du service ?");
    static inline const QString ChangeServiceTitle = QStringLiteral("Changer de service");

    // `versionText` answers the about section's version text (the fifth copy button).
    SettingsConnectionVM(const SettingsCollaborators& with, std::function<QString()> versionText,
                         QObject* parent = nullptr);

    // LoadSyncSettings, first part: the texts from the effective service settings.
    void Load();

    QString SaaSModeConnexion() const { return mode_; }
    bool Cloud() const { return cloud_; }
    QString SaaSEnv() const { return env_; }
    QString OnPremiseURL() const { return baseUrl_; }
    QString Tenant() const { return tenant_; }
    QString CompanyText() const { return company_; }
    QString DeviceId() const { return deviceId_; }

    // Copy_Click: "SaaSTenant", "SaaSEnv", "tbCompany", "tbDeviceId" or "tbCurrentVersion".
    Q_INVOKABLE void copy(const QString& parameter);
    // The taps on the tenant and on the environment.
    Q_INVOKABLE void openTenant();
    Q_INVOKABLE void openEnvironment();
    // ChangeService_Click.
    Q_INVOKABLE void changeService();
    QCoro::Task<void> ChangeService_Click();

    // The address a link opens: `pattern` with each placeholder replaced by its value
    // percent-encoded; none unless it is https (or http to this machine, for a test server).
    static std::optional<QUrl> LinkUrl(QString pattern, const QList<std::pair<QString, QString>>& values);

Q_SIGNALS:
    void changed();

private:
    void Open(const std::optional<QUrl>& url);

    SettingsCollaborators with_;
    std::function<QString()> versionText_;
    QString mode_, env_, baseUrl_, tenant_, company_, deviceId_;
    bool cloud_ = false;
};
