/*
 * Builds the register page from the rights of the signed-in salesperson and keeps one tab current.
 * The constructor creates the pages behind the tabs, links the movement pages to the log and ends
 * in selectTab, the same path a later tap takes. The list of tabs is fixed from then on, so a
 * change of salesperson needs a new page. Registration hands the content frame a factory that
 * makes a new page, with its own services, at each navigation.
 */
#include "CashRegisterPageVM.h"

#include "ContentFrame.h"
#include "DialogHost.h"
#include "Navigation.h"
#include "StoreServices.h"
#include "SalesPerson.h"

#include <QUrl>

CashRegisterControlPage::CashRegisterControlPage(std::shared_ptr<INumericKeypad> keypad, QObject* parent)
    : QObject(parent), cashRegisterControl(std::move(keypad))
{
}

CashRegisterPageVM::CashRegisterPageVM(std::optional<EntryTypeCodes> entryType, CashRegisterPageServices services,
                                       std::shared_ptr<INumericKeypad> keypad,
                                       std::function<QCoro::Task<void>(QString)> showTicket, QObject* parent)
    : BaseViewModel(parent), entryType_(entryType)
{
    // The session is dereferenced on the next line, so its absence has to end construction here.
    if (!services.session) throw MissingServiceError("The register page needs the signed-in session");
    const auto person = services.session->ConnectedPerson();
    // With nobody signed in both rights are refused, which leaves just the count and the log.
    const auto has = [&person](PermissionTypes right) { return person && person->HasPermission(right); };
    if (has(PermissionTypes::Withdrawal)) {
        withdrawalpage = std::make_shared<WithdrawalOrDepositPageVM>(EntryTypeCodes::Withdrawal, services);
        tabs_.push_back(CashRegisterTab::Withdrawal);
    }
    if (has(PermissionTypes::Deposit)) {
        depositpage = std::make_shared<WithdrawalOrDepositPageVM>(EntryTypeCodes::Deposit, services);
        tabs_.push_back(CashRegisterTab::Deposit);
    }
    // These two need no right, so the list is never empty and front() further down is valid.
    tabs_.push_back(CashRegisterTab::Count);
    tabs_.push_back(CashRegisterTab::Log);
    cashregistercontrolpage = std::make_shared<CashRegisterControlPage>(std::move(keypad));
    operationslogpage = std::make_shared<OperationsLogPageVM>(services, std::move(showTicket));
    // A movement recorded on one tab is in the log when it is shown.
    for (const auto& page : {withdrawalpage, depositpage})
        if (page)
            connect(page.get(), &WithdrawalOrDepositPageVM::recorded, operationslogpage.get(),
                    &OperationsLogPageVM::RefreshData);

    // The first tab, or the one of the caller's entry kind.
    CashRegisterTab first = tabs_.front();
    // An entry kind without its page keeps the first tab. With the deposit right alone the list is
    // Deposit, Count, Log: a Withdrawal parameter then still opens Deposit.
    if (entryType_ == EntryTypeCodes::Withdrawal && withdrawalpage) first = CashRegisterTab::Withdrawal;
    if (entryType_ == EntryTypeCodes::Deposit && depositpage) first = CashRegisterTab::Deposit;
    // Set before the call so that selectTab sees no change: it gives out the keyboard but neither
    // refreshes the log nor emits a signal during construction.
    current_ = first;
    selectTab(int(first));
}

CashRegisterPageVM::~CashRegisterPageVM() = default;

QString CashRegisterPageVM::TabTitle(CashRegisterTab tab)
{
    switch (tab) {
    case CashRegisterTab::Withdrawal: return QStringLiteral("Retrait");
    case CashRegisterTab::Deposit: return QStringLiteral("Dépôt");
    case CashRegisterTab::Count: return QStringLiteral("Comptage");
    case CashRegisterTab::Log: return QStringLiteral("Journal des opérations");
    }
    return {};
}

QVariantList CashRegisterPageVM::Tabs() const
{
    QVariantList ids;
    for (const auto tab : tabs_) ids << int(tab);
    return ids;
}

QStringList CashRegisterPageVM::TabTitles() const
{
    QStringList titles;
    for (const auto tab : tabs_) titles << TabTitle(tab);
    return titles;
}

bool CashRegisterPageVM::HasTab(CashRegisterTab tab) const
{
    return std::find(tabs_.begin(), tabs_.end(), tab) != tabs_.end();
}

void CashRegisterPageVM::selectTab(int tab)
{
    const auto wanted = CashRegisterTab(tab);
    if (!HasTab(wanted)) return;
    const bool changed = current_ != wanted;
    current_ = wanted;
    // Both pages are told at every selection, so at most one listens, and neither does on the
    // count or the log.
    if (withdrawalpage) withdrawalpage->SetListening(wanted == CashRegisterTab::Withdrawal);
    if (depositpage) depositpage->SetListening(wanted == CashRegisterTab::Deposit);
    // Choosing the log again while it is shown does not reload it.
    if (wanted == CashRegisterTab::Log && changed) operationslogpage->RefreshData();
    if (changed) Q_EMIT currentTabChanged();
}

void RegisterCashRegisterPage(Context& context)
{
    INavigation* navigation = &context.Get<INavigation>();
    const auto keypad = context.Shared<INumericKeypad>();
    // The factory runs long after this function returns and keeps a reference to the context and a
    // plain pointer to the navigation, so both must outlive the content frame's use of it.
    context.Get<ContentFrame>().RegisterPage(
        Pages::CashRegisterPage, QUrl(QStringLiteral("qrc:/Till/Register/CashRegisterPage.qml")),
        [navigation, keypad, &context](const std::any& parameter) -> std::shared_ptr<QObject> {
            std::optional<EntryTypeCodes> entryType;
            // The pointer form of any_cast gives null for an empty parameter or another type, so
            // such a navigation opens the page without a preferred tab instead of throwing.
            if (const auto* type = std::any_cast<EntryTypeCodes>(&parameter)) entryType = *type;
            // The window's dialog layer is there once the window is.
            CashRegisterPageServices services{navigation, context.Shared<IDialogHost>(), context.Get<StoreHandle>()(),
                                              std::make_shared<MainPageRegisterSession>()};
            std::function<QCoro::Task<void>(QString)> showTicket;
            // Without a registered ticket dialog the function stays empty, which the page accepts.
            if (const auto open = context.Find<OpenTicketDialog>())
                showTicket = [open](QString no) { return (*open)(std::move(no)); };
            return std::make_shared<CashRegisterPageVM>(entryType, std::move(services), keypad, std::move(showTicket));
        });
}
