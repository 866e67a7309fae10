#pragma once
// The choice of the register this till works for: the dialog that lists the registers this
// device may use (free, or already bound to it), and the sequence around it that binds the
// chosen register to this device in Business Central, selects it, signs everybody out and
// synchronises everything.
//
//   co_await RegisterSelection::ChooseCashRegister(navigation); // the settings page's "Choisir la caisse"

#include "BaseViewModel.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

struct CashRegister;

// The register chosen in the dialog.
struct ResultCashRegisterEventArgs {
    std::shared_ptr<CashRegister> Result;
};

// The rows of the dialog: the roles `code`, `name` and `current` (the register selected now).
class CashRegisterListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { CodeRole = Qt::UserRole + 1, NameRole, CurrentRole };
    explicit CashRegisterListModel(std::vector<std::shared_ptr<CashRegister>> rows, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<std::shared_ptr<CashRegister>>& Rows() const { return rows_; }

private:
    std::vector<std::shared_ptr<CashRegister>> rows_;
};

// The dialog's view model. A click on a row raises onResult with that register, the close button
// with none; once per dialog.
class CashRegisterSelection : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the register choice")
    Q_PROPERTY(QString selectTitle READ SelectTitle CONSTANT)
    Q_PROPERTY(QAbstractListModel* cashRegisters READ CashRegistersModel CONSTANT)
public:
    static inline const QString Title = QStringLiteral("Choisir la caisse");

    explicit CashRegisterSelection(std::vector<std::shared_ptr<CashRegister>> CashRegisters, QObject* parent = nullptr);

    QString SelectTitle() const { return Title; }
    QAbstractListModel* CashRegistersModel() { return &list_; }
    const std::vector<std::shared_ptr<CashRegister>>& CashRegisters() const { return list_.Rows(); }
    // The register chosen; none until a row is clicked.
    std::shared_ptr<CashRegister> Chosen() const { return chosen_; }

    // A row was clicked.
    Q_INVOKABLE void pick(int index);
    // The close button.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void onResult(const std::optional<ResultCashRegisterEventArgs>& args);

private:
    CashRegisterListModel list_;
    std::shared_ptr<CashRegister> chosen_;
    bool answered_ = false;
};

class INavigation;

namespace RegisterSelection {

// Shows the dialog with `cashRegisters` in the window's dialog layer and waits: the register
// chosen, none when the dialog was closed otherwise (or could not be shown).
QCoro::Task<std::shared_ptr<CashRegister>> ShowCashRegisterSelection(
    std::vector<std::shared_ptr<CashRegister>> cashRegisters);

// The whole choice, once the server-version gate let the register through: the registers free
// or bound to this device offered; on a choice, under the progress dialog "Synchronisation en
// cours...", the device bound to it in Business Central and, once that succeeded, the register
// selected, the navigation bar shown, everybody signed out and everything synchronised. The
// progress dialog is hidden whatever happens; a failed binding changes nothing and is recorded
// in the synchronisation log. `navigation` is the window's (the context's, which outlives the
// choice).
QCoro::Task<void> ChooseCashRegister(INavigation& navigation);

} // namespace RegisterSelection
