#pragma once
// The settings page: until its sections come, a titled page with the register selection. It also
// holds the server-version gate that the main window's start and the register change run before
// a register is used.

#include "Context.h"
#include "RelayCommand.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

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
    static QCoro::Task<bool> VerifyBCServerVersion();
};

class SettingsPageVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the content frame")
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(RelayCommand* chooseCashRegisterCommand READ ChooseCashRegisterCommand CONSTANT)
public:
    explicit SettingsPageVM(QObject* parent = nullptr);
    ~SettingsPageVM() override;

    QString Title() const { return QStringLiteral("Paramètres"); }
    RelayCommand* ChooseCashRegisterCommand() const { return choose_.get(); }

private:
    std::unique_ptr<RelayCommand> choose_;
};
