#include "SettingsPage.h"

#include "Async.h"
#include "CashRegister.h"
#include "MainPage.h"
#include "ORCRealmConfig.h"
#include "ServiceSettings.h"
#include "ToolsDialogs.h"
#include "UpdateCheck.h"

#include <QUrl>

QCoro::Task<bool> SettingsPage::VerifyBCServerVersion()
{
    Tools::DisplaySync(QStringLiteral("Vérification en cours..."), QString());
    const bool allowed = co_await Config::AllowBCConnect();
    Tools::HideSync();
    if (allowed) co_return true;

    CashRegister::Unselect();
    MainPage::HideNavigation();
    MainPage::DisplaySettingsPage();
    const auto first = ORCRealmConfig::realm()->All<CashRegister>().First();
    const QString installed = first ? first->serverAppVersion : QStringLiteral("X.Y.Z");
    const AppVersion minimum = co_await Config::GetMinServerVersion();
    const QString message = QString(Config::minServerVersionRequired)
                                .replace("{0}", minimum.ToString())
                                .replace("{1}", installed);
    const auto settings = ServiceSettings::GetServiceSettings();
    QString link = Config::environmentsListUrl();
    // The tenant id goes into the path percent-encoded.
    const QString tenant = settings ? QString::fromLatin1(QUrl::toPercentEncoding(settings->MicrosoftAzureID))
                                    : QString();
    link.replace(QStringLiteral("TENANTID"), tenant);
    Tools::DetailedError(message, QString(), Config::minServerVersionRequiredTitle, link,
                         QStringLiteral("Accéder à l'Admin Center Business Central"));
    co_return false;
}

SettingsPageVM::SettingsPageVM(QObject* parent)
    : QObject(parent),
      choose_(std::make_unique<RelayCommand>(
          [](const QVariant&) {
              const auto& choose = Services::Get<ChooseCashRegister>();
              Async::Start(choose());
          },
          [](const QVariant&) { return Services::Find<ChooseCashRegister>() != nullptr; }))
{
}

SettingsPageVM::~SettingsPageVM() = default;
