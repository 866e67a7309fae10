#pragma once
// The register page behind the navigation bar's register button: four tabs on the selected
// register, the withdrawal, the deposit, a cash count used as a calculator and the operations
// log. The withdrawal and deposit tabs are there only for a salesperson with that right.
//
// Tabs are known by their identity (CashRegisterTabs), never by their place, which moves when a
// tab is left out: the caller's entry kind chooses its tab, and only the keypad of the tab shown
// takes the characters typed on the physical keyboard.

#include "BaseViewModel.h"
#include "CashRegisterControl.h"
#include "CashRegisterEntries.h"
#include "OperationsLogPageVM.h"
#include "WithdrawalOrDepositPageVM.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class CashRegisterTabs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An enumeration")
public:
    enum Tab { Withdrawal = 0, Deposit = 1, Count = 2, Log = 3 };
    Q_ENUM(Tab)
};
using CashRegisterTab = CashRegisterTabs::Tab;

// The cash count of the register page: the denomination list, recording nothing; it only adds
// up the notes and coins entered.
class CashRegisterControlPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the register page")
    Q_PROPERTY(CashRegisterControl* cashRegisterControl READ GetCashRegisterControl CONSTANT)
public:
    explicit CashRegisterControlPage(std::shared_ptr<INumericKeypad> keypad, QObject* parent = nullptr);
    CashRegisterControl* GetCashRegisterControl() { return &cashRegisterControl; }

private:
    CashRegisterControl cashRegisterControl;
};

class CashRegisterPageVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigation to the register page")
    // The tabs shown, in order: their identities and captions.
    Q_PROPERTY(QVariantList tabs READ Tabs CONSTANT)
    Q_PROPERTY(QStringList tabTitles READ TabTitles CONSTANT)
    Q_PROPERTY(int currentTab READ CurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(WithdrawalOrDepositPageVM* withdrawalpage READ Withdrawalpage CONSTANT)
    Q_PROPERTY(WithdrawalOrDepositPageVM* depositpage READ Depositpage CONSTANT)
    Q_PROPERTY(CashRegisterControlPage* cashregistercontrolpage READ Cashregistercontrolpage CONSTANT)
    Q_PROPERTY(OperationsLogPageVM* operationslogpage READ Operationslogpage CONSTANT)
public:
    // `entryType` (Withdrawal or Deposit) chooses its tab when the salesperson has it. `keypad`
    // asks the number of a denomination row; `showTicket` may be empty.
    CashRegisterPageVM(std::optional<EntryTypeCodes> entryType, CashRegisterPageServices services,
                       std::shared_ptr<INumericKeypad> keypad, std::function<QCoro::Task<void>(QString)> showTicket,
                       QObject* parent = nullptr);
    ~CashRegisterPageVM() override;

    QVariantList Tabs() const;
    QStringList TabTitles() const;
    bool HasTab(CashRegisterTab tab) const;
    int CurrentTab() const { return int(current_); }
    std::optional<EntryTypeCodes> CurrentEntryTypeCode() const { return entryType_; }
    // Shows `tab` (a tab left out changes nothing) and gives the keyboard to its keypad.
    Q_INVOKABLE void selectTab(int tab);

    WithdrawalOrDepositPageVM* Withdrawalpage() const { return withdrawalpage.get(); }
    WithdrawalOrDepositPageVM* Depositpage() const { return depositpage.get(); }
    CashRegisterControlPage* Cashregistercontrolpage() const { return cashregistercontrolpage.get(); }
    OperationsLogPageVM* Operationslogpage() const { return operationslogpage.get(); }

    static QString TabTitle(CashRegisterTab tab);

Q_SIGNALS:
    void currentTabChanged();

private:
    std::optional<EntryTypeCodes> entryType_;
    std::vector<CashRegisterTab> tabs_;
    CashRegisterTab current_ = CashRegisterTab::Count;
    // Null when the salesperson lacks the right.
    std::shared_ptr<WithdrawalOrDepositPageVM> withdrawalpage, depositpage;
    std::shared_ptr<CashRegisterControlPage> cashregistercontrolpage;
    std::shared_ptr<OperationsLogPageVM> operationslogpage;
};

// Registers the register page on the main page's content frame (Pages::CashRegisterPage; the
// navigation's parameter: an EntryTypeCodes, or none), its collaborators taken from `context`.
class Context;
void RegisterCashRegisterPage(Context& context);
