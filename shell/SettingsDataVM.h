#pragma once
// The register and data section of the settings page: the selected register's box with the
// editor of its last receipt number, the register change, the synchronisation of everything,
// the last synchronisation's line and the synchronisation log.
//
// The last receipt number only moves forward: a number below the one stored would make the till
// hand out receipt numbers it has already given. The register change and the synchronisation of
// everything take Config::taskRunning (refused while the background run holds it) and give it
// back on every path.

#include "BaseViewModel.h"
#include "SettingsCollaborators.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class SettingsDataVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(bool registerSelected READ RegisterSelected NOTIFY registerChanged)
    Q_PROPERTY(QString warning READ Warning CONSTANT)
    Q_PROPERTY(QString cashRegisterCode READ CashRegisterCode NOTIFY registerChanged)
    Q_PROPERTY(QString cashRegisterName READ CashRegisterName NOTIFY registerChanged)
    Q_PROPERTY(QString priceList READ PriceList NOTIFY registerChanged)
    Q_PROPERTY(QString vatBusinessPostingGroup READ VatBusinessPostingGroup NOTIFY registerChanged)
    Q_PROPERTY(QString lastTicketNo READ LastTicketNo NOTIFY registerChanged)
    Q_PROPERTY(bool editing READ Editing NOTIFY editingChanged)
    Q_PROPERTY(QString editedNo READ EditedNo WRITE SetEditedNo NOTIFY editedNoChanged)
    Q_PROPERTY(int editMaxLength READ EditMaxLength CONSTANT)
    Q_PROPERTY(bool canChangeRegister READ CanChangeRegister CONSTANT)
    Q_PROPERTY(QString lastSyncText READ LastSyncText NOTIFY lastSyncChanged)
    Q_PROPERTY(QColor lastSyncColor READ LastSyncColor NOTIFY lastSyncChanged)
public:
    static inline const QString NoRegisterWarning = QStringLiteral(
        "Aucune caisse n'est sélectionnée : choisissez la caisse de cet appareil.");
    static inline const QString NoFormat = QStringLiteral(
        "Le n° renseigné ne repecte pas le format suivant : n° entier de {0} caractères maximum.");
    static inline const QString NoBelowLast = QStringLiteral(
        "Le n° {0} est inférieur au dernier n° de ticket {1} : la caisse attribuerait à nouveau des n° de ticket "
        "déjà utilisés. Saisissez un n° égal ou supérieur à {1}.");
    static inline const QString SyncAllQuestion = QStringLiteral(
        "Cette opération va mettre à jour toutes les données.\nVoulez-vous continuer ?");

    // `reloadConnection` refreshes the connection section after a synchronisation of everything.
    SettingsDataVM(const SettingsCollaborators& with, std::function<void()> reloadConnection,
                   QObject* parent = nullptr);

    // LoadCashRegister.
    void LoadCashRegister();
    // LoadSyncSettings, second part: the last synchronisation's line.
    void LoadLastSync();

    bool RegisterSelected() const { return selected_; }
    QString Warning() const { return NoRegisterWarning; }
    QString CashRegisterCode() const { return code_; }
    QString CashRegisterName() const { return name_; }
    QString PriceList() const { return priceList_; }
    QString VatBusinessPostingGroup() const { return vbpg_; }
    QString LastTicketNo() const { return lastNo_; }
    bool Editing() const { return editing_; }
    QString EditedNo() const { return edited_; }
    void SetEditedNo(const QString& text);
    int EditMaxLength() const;
    bool CanChangeRegister() const { return static_cast<bool>(with_.chooseCashRegister); }
    QString LastSyncText() const { return lastSync_; }
    QColor LastSyncColor() const { return lastSyncColor_; }

    // The number of digits of the receipt-number pattern ("#" each; 6 without any) and the
    // pattern's fixed characters.
    static int SequenceWidth(const QString& receiptNoPrefix);
    static QString FixedPart(const QString& receiptNoPrefix);

    // btnEditLastReceiptNo_Click, btnCancelLastReceiptNo_Click, btnValidateLastReceiptNo_Click.
    Q_INVOKABLE void editLastReceiptNo();
    Q_INVOKABLE void cancelLastReceiptNo();
    Q_INVOKABLE void validateLastReceiptNo();
    // ChangeRegister_Click.
    Q_INVOKABLE void changeRegister();
    QCoro::Task<void> ChangeRegister_Click();
    // btnSyncAll_Click.
    Q_INVOKABLE void syncAll();
    QCoro::Task<void> btnSyncAll_Click();
    // btnSyncLog_Click.
    Q_INVOKABLE void showSyncLog();

Q_SIGNALS:
    void registerChanged();
    void editingChanged();
    void editedNoChanged();
    void lastSyncChanged();

private:
    void SetEditing(bool editing);
    bool RefuseWhileSignedIn();

    SettingsCollaborators with_;
    std::function<void()> reloadConnection_;
    bool selected_ = false;
    QString code_, name_, priceList_, vbpg_, lastNo_, prefix_;
    bool editing_ = false;
    QString edited_;
    QString lastSync_;
    QColor lastSyncColor_ = QColor(QStringLiteral("#000000"));
};
