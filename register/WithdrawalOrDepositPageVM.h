#pragma once
// A withdrawal or a deposit of cash outside a sale, one tab of the register page each: the
// salesperson picks a reason of the register, types the amount on the keypad, writes a comment
// when the reason asks for one and validates. Each validation stores one journal entry (the
// withdrawal negated) that the push run posts once; the form is then empty again.
//
// Validation runs its checks in a fixed order: the right of the operation (a tab can outlive the
// sign-out of the salesperson it was shown to), the register needs no closing, the register is
// open, a reason is chosen, the reason's mandatory comment, then the amount (empty: nothing; zero,
// negative or not a number: refused).

#include "BaseViewModel.h"
#include "CashRegisterEntries.h"
#include "RegisterSession.h"
#include "Selector.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class IDialogHost;
class INavigation;
struct CashRegisterEntriesCategory;
struct SalesPerson;
namespace Store {
class Database;
}

// What the register page and its tabs work with.
struct CashRegisterPageServices {
    INavigation* navigation = nullptr;
    std::shared_ptr<IDialogHost> dialogs;
    std::shared_ptr<Store::Database> db;
    std::shared_ptr<IRegisterSession> session;
};

// What the register page and its tabs refuse or ask.
namespace RegisterPageTexts {
inline const QString ChooseReason = QStringLiteral("Veuillez sélectionner un motif d'opération.");
inline const QString CommentMandatory = QStringLiteral("Un commentaire est obligatoire avec ce motif d'opération.");
inline const QString OpenRegisterFirst = QStringLiteral(
    "Veuillez ouvrir la caisse pour pouvoir réaliser cette opération.");
// An amount of zero or below, or not a number.
inline const QString AmountAboveZero = QStringLiteral("Veuillez saisir un montant supérieur à zéro.");
} // namespace RegisterPageTexts

class WithdrawalOrDepositPageVM : public BaseViewModel, public std::enable_shared_from_this<WithdrawalOrDepositPageVM> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the register page")
    Q_PROPERTY(QString title READ CurrentEntryTypeCodeStr CONSTANT)
    Q_PROPERTY(bool withdrawal READ IsWithdrawal CONSTANT)
    Q_PROPERTY(Selector* selector READ GetSelector CONSTANT)
    // The reasons offered (their descriptions) and the one chosen (-1: none).
    Q_PROPERTY(QStringList motifs READ Motifs CONSTANT)
    Q_PROPERTY(int motifIndex READ MotifIndex WRITE SetMotifIndex NOTIFY formChanged)
    Q_PROPERTY(bool commentMandatory READ CommentMandatory NOTIFY formChanged)
    Q_PROPERTY(QString comment READ Comment WRITE SetComment NOTIFY formChanged)
    Q_PROPERTY(bool openDrawerVisible READ OpenDrawerVisible CONSTANT)
    Q_PROPERTY(bool busy READ Busy NOTIFY busyChanged)
public:
    static constexpr int DescriptionLength = 100;

    // `CurrentEntryTypeCode` is Withdrawal or Deposit; the selected register's reasons of that
    // operation are read now. `services` must give the navigation, the dialogs and the store.
    WithdrawalOrDepositPageVM(EntryTypeCodes CurrentEntryTypeCode, CashRegisterPageServices services,
                              QObject* parent = nullptr);
    ~WithdrawalOrDepositPageVM() override;

    EntryTypeCodes CurrentEntryTypeCode() const { return type_; }
    QString CurrentEntryTypeCodeStr() const { return GetDescription(type_); }
    bool IsWithdrawal() const { return type_ == EntryTypeCodes::Withdrawal; }
    Selector* GetSelector() { return &selector; }
    QStringList Motifs() const;
    int MotifIndex() const { return motifIndex_; }
    void SetMotifIndex(int index);
    bool CommentMandatory() const;
    QString Comment() const { return comment_; }
    void SetComment(const QString& comment);
    bool OpenDrawerVisible() const { return openDrawerVisible_; }
    bool Busy() const { return busy_; }

    // Whether the keypad takes the characters typed on the physical keyboard: the register page
    // gives it to the tab shown; the comment box takes it away while it has the focus.
    void SetListening(bool listening);
    bool Listening() const { return listening_; }
    Q_INVOKABLE void commentFocused(bool focused);

    // The keypad's validation, with its value.
    QCoro::Task<void> Confirm(QString value);
    // The open-drawer button: the first method with the cash-drawer module, without forcing.
    Q_INVOKABLE void openCashDrawer();

Q_SIGNALS:
    void formChanged();
    void busyChanged();
    // A movement was stored (the operations log reads again).
    void recorded();

private:
    bool Refuse(const QString& text);
    void ResetForm();
    void ApplyListening();
    void SetBusy(bool busy);

    EntryTypeCodes type_;
    CashRegisterPageServices services_;
    Selector selector;
    std::vector<std::shared_ptr<CashRegisterEntriesCategory>> motifs_;
    int motifIndex_ = -1;
    QString comment_;
    bool openDrawerVisible_ = false;
    bool listening_ = false;
    bool commentFocused_ = false;
    bool busy_ = false;
};
