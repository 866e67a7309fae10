/*
 * Takes one cash movement from the keypad's validated amount to a stored journal entry. The
 * constructor connects the keypad's result to Confirm, loads the reasons of the operation and
 * settles whether the drawer button shows. Confirm runs its checks, stores the entry, empties the
 * form and then, where the selected register asks for it, pushes the data and signs out. busy_
 * covers the push and turns away a second validation meanwhile. The keyboard feeds the keypad
 * while the page listens and the comment box is without focus, a state to be applied again after
 * each Init of the keypad.
 */
#include "WithdrawalOrDepositPageVM.h"

#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterSession.h" // ReadCountedAmount
#include "Config.h"
#include "DataSync.h"
#include "DetailedErrorDialogVM.h"
#include "DialogHost.h"
#include "MainPage.h"
#include "Navigation.h"
#include "NotificationActions.h"
#include "NotificationVM.h"
#include "PaymentMethod.h"
#include "Query.h"
#include "RegisterComments.h"
#include "SalesPerson.h"
#include "ToolsDialogs.h"

#include <QPointer>

#include <stdexcept>

using Store::Field;

namespace {

PermissionTypes RightOf(EntryTypeCodes type)
{
    return type == EntryTypeCodes::Withdrawal ? PermissionTypes::Withdrawal : PermissionTypes::Deposit;
}

QCoro::Task<void> ShowRefusal(std::shared_ptr<IDialogHost> host)
{
    auto vm = std::make_shared<DetailedErrorDialogVM>(Config::noPermissionActionTitle, Config::noPermissionAction,
                                                      QString(), QString(), QString());
    // Holding the task in a local lets the host pointer be released between the call and the wait
    // for the answer.
    auto shown = host->ShowDetailedError(std::move(vm));
    host.reset(); // a dialog nobody answers must not keep the host alive
    co_await shown;
}

} // namespace

WithdrawalOrDepositPageVM::WithdrawalOrDepositPageVM(EntryTypeCodes CurrentEntryTypeCode,
                                                     CashRegisterPageServices services, QObject* parent)
    : BaseViewModel(parent), type_(CurrentEntryTypeCode), services_(std::move(services))
{
    if (!services_.navigation || !services_.dialogs || !services_.db || !services_.session)
        throw MissingServiceError("The withdrawal and deposit page needs its navigation, dialogs, store and session");
    const auto cashRegister = CashRegister::GetCashRegisterSelected(services_.db);
    if (!cashRegister) throw std::runtime_error("No cash register is selected");

    selector.Init(SelectorHosts::WithdrawalDeposit());
    connect(&selector, &Selector::onResult, this, [this](const std::optional<ResultEventArgs>& args) {
        // Closing the keypad arrives without a value and starts nothing.
        if (args) Async::Start(Confirm(args->Result));
    });
    // Init has just switched the typed characters on; as listening_ starts false, this switches
    // them off until SetListening.
    ApplyListening();

    // The reasons of this operation, in store order.
    for (const auto& category : services_.db->All<CashRegisterEntriesCategory>().ToList()) {
        // Any other entry type gets no reasons, and without one Confirm refuses to store.
        const bool offered = type_ == EntryTypeCodes::Withdrawal ? category->withdrawalAllowed
            : type_ == EntryTypeCodes::Deposit                   ? category->depositAllowed
                                                                 : false;
        if (offered) motifs_.push_back(category);
    }
    openDrawerVisible_ = PaymentMethod::AnyCashDrawerModule(services_.db);
}

WithdrawalOrDepositPageVM::~WithdrawalOrDepositPageVM() = default;

QStringList WithdrawalOrDepositPageVM::Motifs() const
{
    QStringList texts;
    for (const auto& motif : motifs_) texts << motif->description;
    return texts;
}

void WithdrawalOrDepositPageVM::SetMotifIndex(int index)
{
    // An index outside the list becomes -1, so that the code indexing motifs_ has only -1 to rule
    // out.
    if (index < -1 || index >= int(motifs_.size())) index = -1;
    if (motifIndex_ == index) return;
    motifIndex_ = index;
    Q_EMIT formChanged();
}

bool WithdrawalOrDepositPageVM::CommentMandatory() const
{
    return motifIndex_ >= 0 && motifs_[std::size_t(motifIndex_)]->descriptionMandatory;
}

void WithdrawalOrDepositPageVM::SetComment(const QString& comment)
{
    if (comment_ == comment) return;
    comment_ = comment;
    Q_EMIT formChanged();
}

void WithdrawalOrDepositPageVM::SetListening(bool listening)
{
    listening_ = listening;
    ApplyListening();
}

void WithdrawalOrDepositPageVM::commentFocused(bool focused)
{
    commentFocused_ = focused;
    ApplyListening();
}

void WithdrawalOrDepositPageVM::ApplyListening()
{
    // Typing a comment must not feed the amount.
    if (listening_ && !commentFocused_) selector.EnableCharacterReceived();
    else selector.DisableCharacterReceived();
}

void WithdrawalOrDepositPageVM::SetBusy(bool busy)
{
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

bool WithdrawalOrDepositPageVM::Refuse(const QString& text)
{
    auto notification = std::make_shared<NotificationVM>(text, NotificationTypes::error, QString(),
                                                         Config::BtnCloseTitle, 5000, services_.dialogs);
    notification->Show();
    return false;
}

void WithdrawalOrDepositPageVM::ResetForm()
{
    selector.Init(SelectorHosts::WithdrawalDeposit());
    // Must follow Init, which enables the typed characters whatever the tab shown or the focus.
    ApplyListening();
    // The fields are cleared directly rather than through their setters, so one formChanged covers
    // both.
    comment_.clear();
    motifIndex_ = -1;
    Q_EMIT formChanged();
}

QCoro::Task<void> WithdrawalOrDepositPageVM::Confirm(QString value)
{
    // Another validation during a push is dropped without a message.
    if (busy_) co_return;
    // Asked at each validation, not kept from the constructor, since the salesperson may have
    // changed.
    const auto person = services_.session->ConnectedPerson();
    if (!person || !person->HasPermission(RightOf(type_))) {
        // Started without waiting, so Confirm ends at once and does not hang on an unanswered
        // dialog.
        Async::Start(ShowRefusal(services_.dialogs));
        co_return;
    }
    if (CashRegisterEntries::ClosingRequired()) {
        Refuse(Config::ClosingMandatory);
        co_return;
    }
    if (!CashRegister::IsOpened()) {
        auto notification = std::make_shared<NotificationVM>(
            RegisterPageTexts::OpenRegisterFirst, NotificationTypes::information, Config::GoToOpenCashRegister,
            Config::BtnCloseTitle, 5000, services_.dialogs);
        notification->PrimaryAction = NotificationActions::OpenCashRegister(*services_.navigation);
        notification->Show();
        co_return;
    }
    if (motifIndex_ < 0) {
        Refuse(RegisterPageTexts::ChooseReason);
        co_return;
    }
    // A shared copy, so the reason's code is still at hand whatever happens to the selection.
    const auto motif = motifs_[std::size_t(motifIndex_)];
    if (motif->descriptionMandatory && comment_.trimmed().isEmpty()) {
        Refuse(RegisterPageTexts::CommentMandatory);
        co_return;
    }
    if (value.trimmed().isEmpty()) co_return;
    const auto amount = ReadCountedAmount(value);
    // Amounts are positive for withdrawals too; the entry type passed along with them carries the
    // direction.
    if (!amount || *amount <= 0) {
        Refuse(RegisterPageTexts::AmountAboveZero);
        co_return;
    }

    // A longer comment is cut to its first 100 characters, not refused.
    const QString description = comment_.left(DescriptionLength);
    CashRegisterEntries::AddWithdrawalOrDepositToCashRegister(description, *amount, type_, motif->code);
    // Reset comes after the store, so an exception there leaves the form filled in, and before
    // recorded, so listeners find it already empty.
    ResetForm();
    Q_EMIT recorded();

    // The register may have changed since the page was made.
    const auto cashRegister = CashRegister::GetCashRegisterSelected(services_.db);
    const bool realTime = cashRegister && cashRegister->realTimeSynchronization;
    const bool logout = cashRegister && cashRegister->logoutAfterTransaction;
    // Copied to a local because the sign-out below runs after keep is gone, when the page and its
    // services_ may no longer exist.
    INavigation* navigation = services_.navigation;
    if (realTime) {
        // The page may go while the posting runs (a sign-out): it stays alive until the end.
        const auto keep = weak_from_this().lock();
        // Without shared ownership keep is null and protects nothing, so the page has to be held
        // by a shared_ptr.
        SetBusy(true);
        Tools::DisplaySync(Tools::Syncing, QString());
        // C++ does not allow co_await inside a catch block, so the exception is kept and logged
        // after it. This also lets the sync display and the busy state end on both paths.
        std::exception_ptr failure;
        try {
            // A failure is the synchronisation's to report; the entry waits for the next push.
            co_await DataSync::UpdateOnlyDataToPost();
        } catch (...) {
            failure = std::current_exception();
        }
        Tools::HideSync();
        SetBusy(false);
        if (failure) co_await Config::LogDebug(QStringLiteral("WithdrawalOrDepositPageVM.Confirm"), QString(), failure);
    }
    // Reached after a failed push as well: the entry is already stored, so the sign-out does not
    // depend on it.
    if (logout) navigation->Disconect();
}

void WithdrawalOrDepositPageVM::openCashDrawer()
{
    try {
        // Checked again at the press, as openDrawerVisible_ dates from the page's creation.
        if (!PaymentMethod::AnyCashDrawerModule(services_.db)) return;
        PaymentMethod::GetPaymentWithCashDrawer(services_.db)->TryOpenCashDrawer(false);
    } catch (...) {
        // The caller is QML, which cannot handle a C++ exception, so a failure is reported here
        // and goes no further.
        Async::ReportFailure(std::current_exception());
    }
}
