#pragma once
// The settings page on a test context: a real per-service and master file in the test's
// folder, the scripted dialog layer, a recording navigation, launcher and clipboard, and
// collaborators that count what the page asked of the synchronisation, the register change, the
// automatic sign-out and the update check.

#include "ShellTestFixture.h"

#include "BackgroundTaskLog.h"
#include "CashRegister.h"
#include "Company.h"
#include "Config.h"
#include "ConfigPrinting.h"
#include "FakeNavigation.h"
#include "ORCRealmConfig.h"
#include "Preferences.h"
#include "ServiceSettings.h"
#include "SettingsPage.h"
#include "ShellServices.h"
#include "TestSupport.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// A picker that answers what the test queued (none: dismissed); `fail` throws instead.
class ScriptedPrinterPicker : public IPrinterPicker {
public:
    QCoro::Task<std::optional<QString>> PickPrinter() override
    {
        ++calls;
        if (fail) throw std::runtime_error("Le sélecteur de périphériques a échoué");
        const std::optional<QString> answer = next;
        co_return answer;
    }
    std::optional<QString> next;
    bool fail = false;
    int calls = 0;
};

class SettingsTest : public ShellTest {
protected:
    SettingsTest()
    {
        ctx->Provide<IBatchUi>(std::make_shared<DialogBatchUi>());
        Config::CreateLocks();
        Config::UniqueDeviceId = QStringLiteral("d0000000-0000-4000-8000-000000000042");
        Config::_Debug = false;
    }
    ~SettingsTest() override
    {
        Config::_Debug = false;
        Config::CreateLocks();
    }

    // The collaborators the page's maker gives, with the test's fakes.
    SettingsCollaborators With()
    {
        SettingsCollaborators with;
        with.navigation = &navigation;
        with.dialogs = WindowSettingsDialogs();
        with.launcher = launcher.get();
        with.clipboard = clipboard.get();
        with.store = ORCRealmConfig::realm();
        with.master = ORCRealmConfig::MasterRealm();
        with.updateAll = [this]() -> QCoro::Task<bool> {
            ++updates;
            lockHeldDuringUpdate = Config::taskRunning.IsHeld();
            if (duringUpdate) duringUpdate();
            if (updateGate) {
                // Held until the test closes the gate (a signal of our own: QCoro's signal
                // awaiter binds a Qt signal's private argument to null).
                QPointer<FakeDialog> gate = updateGate.get();
                co_await qCoro(gate.data(), &FakeDialog::Closed);
            }
            if (updateThrows) throw std::runtime_error("téléchargement interrompu");
            co_return true;
        };
        with.chooseCashRegister = [this]() -> QCoro::Task<void> {
            ++registerChanges;
            lockHeldDuringChange = Config::taskRunning.IsHeld();
            co_return;
        };
        with.stopAutoLogout = [this] { ++autoLogoutStops; };
        with.restartAutoLogout = [this] { ++autoLogoutRestarts; };
        with.someoneSignedIn = [this] { return signedIn; };
        with.checkForUpdates = [this](bool noUpdateNotice, bool updateNotice) -> QCoro::Task<std::optional<QString>> {
            updateChecks.push_back({noUpdateNotice, updateNotice});
            co_return std::optional<QString>(QStringLiteral("Aucune mise à jour disponible."));
        };
        with.openCustomerScreen = [this] { ++customerScreens; };
        with.printerPicker = picker;
        return with;
    }
    std::unique_ptr<SettingsPageVM> MakePage()
    {
        auto page = std::make_unique<SettingsPageVM>(With());
        // The printer and the version, started by the construction.
        WaitUntil([&] { return !page->Printer()->Busy() && !page->Preferences()->CurrentVersion().isEmpty(); });
        return page;
    }

    void StoreService(bool cloud, const QString& tenant = "a0000000-0000-4000-8000-000000000001",
                      const QString& environment = "Production")
    {
        auto master = ORCRealmConfig::MasterRealm();
        auto settings = std::make_shared<ServiceSettings>();
        settings->OAuth = cloud;
        settings->BaseUrl = cloud ? QString() : QStringLiteral("https://bc.example.test:7048/BC");
        settings->EnvironmentName = environment;
        settings->Companyid = "c0000000-0000-4000-8000-000000000001";
        settings->MicrosoftAzureID = tenant;
        settings->LastModification = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
        auto company = std::make_shared<Company>();
        company->Id = settings->Companyid;
        company->Name = "Boutique du Port";
        master->Write([&] {
            master->Add(settings);
            master->Add(company);
        });
    }

    std::shared_ptr<CashRegister> AddRegister(const QString& pattern = "TK-####", const QString& last = "TK-0042")
    {
        auto db = ORCRealmConfig::realm();
        auto cashRegister = std::make_shared<CashRegister>();
        cashRegister->Id = "00000000-0000-4000-8000-000000000001";
        cashRegister->Code = "CAISSE1";
        cashRegister->Name = "Caisse 1";
        cashRegister->priceList = "PV-MAG";
        cashRegister->defaultVatBusinessPostingGroup = "NATIONAL";
        cashRegister->receiptNoPrefix = pattern;
        cashRegister->LastReceiptNo = last;
        cashRegister->IsSelect = true;
        db->Write([&] { cashRegister = db->Add(cashRegister); });
        return cashRegister;
    }

    QString StoredLastReceiptNo() const
    {
        const auto selected = CashRegister::GetCashRegisterSelected();
        return selected ? selected->LastReceiptNo : QString();
    }

    bool ErrorShown(const QString& message) const
    {
        for (const auto& shown : fake->notifications)
            if (shown.notification->Content() == message) return true;
        return false;
    }
    QStringList Errors() const
    {
        QStringList texts;
        for (const auto& shown : fake->notifications) texts << shown.notification->Content();
        return texts;
    }

    FakeNavigation navigation;
    std::shared_ptr<ScriptedPrinterPicker> picker = std::make_shared<ScriptedPrinterPicker>();
    int updates = 0, registerChanges = 0, autoLogoutStops = 0, autoLogoutRestarts = 0, customerScreens = 0;
    bool lockHeldDuringUpdate = false, lockHeldDuringChange = false;
    bool updateThrows = false;
    // What the full synchronisation stores.
    std::function<void()> duringUpdate;
    bool signedIn = false;
    // When set, the full synchronisation waits until its name is changed.
    std::unique_ptr<FakeDialog> updateGate;
    std::vector<std::pair<bool, bool>> updateChecks;
};
