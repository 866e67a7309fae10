#pragma once
// The settings page: how the till is connected (the connection section), the selected register
// with its last receipt number, the register change, the synchronisation of everything and its
// log (the "Données" tab), the receipt printer, and the till's preferences with the update check
// and the version. It checks no salesperson right, except that the commands that could rebind
// the till or move its receipt numbering wait until nobody is signed in. It also holds the
// server-version gate that the main window's start and the register change run before a
// register is used.

#include "Context.h"
#include "SettingsCollaborators.h"
#include "SettingsConnectionVM.h"
#include "SettingsDataVM.h"
#include "SettingsPreferencesVM.h"
#include "SettingsPrinterVM.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ContentFrame;

// The register selection sequence (the register's selection dialog, the binding of the device,
// the synchronisation that follows), given by the composition root from the register library.
// The settings page's "Choisir la caisse" is disabled without it.
using ChooseCashRegister = ServiceFunction<struct ChooseCashRegisterTag, QCoro::Task<void>()>;

class SettingsPage {
public:
    SettingsPage() = delete;
    // The server-version gate: "Vérification en cours..." while Config::AllowBCConnect decides.
    // On a refusal the register is unselected, the navigation bar collapsed, the settings page
    // shown, and the error names the minimum and the installed server version with a link to
    // the tenant's admin centre. Answers whether the till may work with the register.
    // `navigation` is the window's (the context's, which outlives the check).
    static QCoro::Task<bool> VerifyBCServerVersion(INavigation& navigation);
};

class SettingsPageVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the content frame")
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(SettingsConnectionVM* connection READ Connection CONSTANT)
    Q_PROPERTY(SettingsDataVM* data READ Data CONSTANT)
    Q_PROPERTY(SettingsPrinterVM* printer READ Printer CONSTANT)
    Q_PROPERTY(SettingsPreferencesVM* preferences READ Preferences CONSTANT)
    // The tab shown first: "Données" (1) on a till without a register, where it is chosen.
    Q_PROPERTY(int initialTab READ InitialTab CONSTANT)
public:
    // Loads every section: the connection and the last synchronisation, the register, the
    // preferences; the printer and the version are started without waiting.
    explicit SettingsPageVM(SettingsCollaborators with, QObject* parent = nullptr);
    ~SettingsPageVM() override;

    QString Title() const { return QStringLiteral("Paramètres"); }
    SettingsConnectionVM* Connection() const { return connection_.get(); }
    SettingsDataVM* Data() const { return data_.get(); }
    SettingsPrinterVM* Printer() const { return printer_.get(); }
    SettingsPreferencesVM* Preferences() const { return preferences_.get(); }
    int InitialTab() const { return data_->RegisterSelected() ? 0 : 1; }

private:
    std::unique_ptr<SettingsConnectionVM> connection_;
    std::unique_ptr<SettingsDataVM> data_;
    std::unique_ptr<SettingsPrinterVM> printer_;
    std::unique_ptr<SettingsPreferencesVM> preferences_;
};

// Registers the settings page on `frame`, its view model made with the installed context's
// collaborators.
void RegisterSettingsPage(ContentFrame& frame);
