/*
 * Lists dialogs and banner notifications for the QML layer and turns the closing of a dialog into
 * the result its requester awaits. A request enters a QmlDialog in open_, which decides whether
 * another may open, and in list_, which the layer draws. The layer then calls finish, which
 * removes it from open_ and wakes the request, and release, which removes its row. New dialogs are
 * turned down while open_ holds one, though a closed one may still be listed. Each banner has one
 * slot, with a notification and an optional timer.
 */
#include "QmlDialogHost.h"

#include "Clock.h"
#include "Context.h"
#include "DetailedErrorDialogVM.h"
#include "DialogViewModels.h"
#include "NotificationVM.h"

#include <QCoro/QCoroSignal>
#include <QQmlEngine>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {
// Lets go of an object once the current event has been handled: the caller may be running
// inside the timer's tick, the notification's button action or the dialog's own signal.
template <typename T>
void ReleaseLater(QObject* context, std::shared_ptr<T> object)
{
    // The closure's copy keeps the object alive until the timer fires; its empty body has nothing
    // else to do. If `context` is destroyed first, the closure goes unrun and lets go of the
    // object then.
    if (object) QTimer::singleShot(0, context, [object]() {});
}

// QML reads the view models, it does not own them.
void KeepCppOwnership(QObject* object)
{
    // A parentless object that an invokable method returns to JavaScript would otherwise belong to
    // the engine, whose garbage collector could delete it while shared pointers still hold it.
    if (object) QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}

QCoro::Task<ContentDialogResult> Refused()
{
    // Gives the Show methods, which are not coroutines themselves, a finished task to return. The
    // requester cannot tell this None from that of a dialog closed without an answer.
    co_return ContentDialogResult::None;
}
} // namespace

// ---- QmlDialog ----

QmlDialog::QmlDialog(QmlDialogHost* host, Form form, QUrl source, std::shared_ptr<QObject> viewModel,
                     std::optional<ContentDialogTypes> kind)
    : host_(host), form_(form), source_(std::move(source)), viewModel_(std::move(viewModel)), kind_(kind)
{
    KeepCppOwnership(this);
    KeepCppOwnership(viewModel_.get());
}

QmlDialog::~QmlDialog() = default;

void QmlDialog::finish(int answer)
{
    // The first answer wins: the layer may report again while it closes a dialog that Hide has
    // already ended, and that report must not change the result or wake the request twice.
    if (finished_) return;
    finished_ = true;
    // Leaves open_ before the signal, because the request it wakes may ask for the next dialog at
    // once and would be refused while this one counted as open. The host's list still keeps this
    // object alive.
    if (host_) host_->Finished(this);
    result_ = answer == 1 ? ContentDialogResult::Primary
        : answer == 2     ? ContentDialogResult::Secondary
                          : ContentDialogResult::None;
    // Carries the number of the ContentDialogResult, not the layer's `answer`, since Run casts it
    // straight back. An answer of 7, for example, arrives as None.
    Q_EMIT Finished(static_cast<int>(result_));
}

void QmlDialog::release()
{
    // Ends the request with None if the layer lets the dialog go without having reported an
    // answer; after an earlier finish it does nothing.
    finish(0);
    if (host_) host_->Released(this);
}

void QmlDialog::Hide()
{
    if (finished_) return;
    finish(0);
    Q_EMIT closeRequested();
}

// ---- QmlProgressDialog ----

QmlProgressDialog::QmlProgressDialog(std::shared_ptr<QmlDialog> dialog, std::shared_ptr<ProgressDialogVM> page)
    : dialog_(std::move(dialog)), page_(std::move(page))
{
}

void QmlProgressDialog::SetTitle(const QString& title)
{
    // The dialog exposes this same page as its viewModel, so the layer reads the new title from
    // it.
    page_->SetTitle(title);
}

void QmlProgressDialog::SetMessage(const QString& message)
{
    page_->SetMessage(message);
}

QString QmlProgressDialog::Title() const
{
    return page_->Title();
}

QString QmlProgressDialog::Message() const
{
    return page_->Message();
}

// ---- QmlDialogList ----

int QmlDialogList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant QmlDialogList::data(const QModelIndex& index, int role) const
{
    // Rows count from 0, so with two dialogs listed, row 2 is already out of range and gives an
    // empty value.
    if (role != DialogRole || !index.isValid() || index.row() >= rowCount()) return {};
    return QVariant::fromValue<QObject*>(items_[static_cast<size_t>(index.row())].get());
}

QHash<int, QByteArray> QmlDialogList::roleNames() const
{
    return {{DialogRole, "dialog"}};
}

void QmlDialogList::Append(std::shared_ptr<QmlDialog> dialog)
{
    const int row = rowCount();
    // Qt's models must announce the range before the storage changes. With two dialogs listed, the
    // new one is row 2, both first and last of the range.
    beginInsertRows({}, row, row);
    items_.push_back(std::move(dialog));
    endInsertRows();
}

void QmlDialogList::Remove(const QmlDialog* dialog)
{
    // The pointer is only compared, not followed, because removal is queued and the dialog may
    // have gone by then. A dialog no longer listed changes nothing.
    const auto it = std::find_if(items_.begin(), items_.end(), [dialog](const auto& d) { return d.get() == dialog; });
    if (it == items_.end()) return;
    const int row = static_cast<int>(it - items_.begin());
    beginRemoveRows({}, row, row);
    // The layer's object of the row goes now; the dialog itself once the caller has returned.
    ReleaseLater(this, std::shared_ptr<QmlDialog>(*it));
    items_.erase(it);
    endRemoveRows();
}

// ---- QmlDialogHost ----

QmlDialogHost::QmlDialogHost(QObject* parent) : QObject(parent)
{
    KeepCppOwnership(this);
}

QmlDialogHost::~QmlDialogHost()
{
    // Waiting requests end as if their dialogs had been closed.
    const auto open = open_;
    // Goes over the copy because each Hide comes back to Finished, which erases from open_ and
    // would invalidate the loop's iterators.
    for (const auto& dialog : open) dialog->Hide();
}

QmlDialogHost* QmlDialogHost::create(QQmlEngine*, QJSEngine*)
{
    const auto host = Services::Find<QmlDialogHost>();
    if (!host) qWarning() << "Dialogs: the context has no QmlDialogHost";
    // The local shared pointer ends here, so the context's reference is what keeps the host alive
    // for QML.
    return host.get();
}

std::vector<std::shared_ptr<IDialogHandle>> QmlDialogHost::OpenDialogs() const
{
    return {open_.begin(), open_.end()};
}

void QmlDialogHost::Finished(const QmlDialog* dialog)
{
    // The row in list_ stays until Released, so that the layer can finish closing its QML object.
    open_.erase(std::remove_if(open_.begin(), open_.end(), [dialog](const auto& d) { return d.get() == dialog; }),
                open_.end());
}

void QmlDialogHost::Released(const QmlDialog* dialog)
{
    // The layer is inside the dialog's own signal: the row goes once it has returned.
    QPointer<QmlDialogHost> self(this);
    QTimer::singleShot(0, this, [self, dialog]() {
        if (self) self->list_.Remove(dialog);
    });
}

std::shared_ptr<QmlDialog> QmlDialogHost::Open(QmlDialog::Form form, QUrl source, std::shared_ptr<QObject> viewModel,
                                               std::optional<ContentDialogTypes> kind)
{
    auto dialog = std::make_shared<QmlDialog>(this, form, std::move(source), std::move(viewModel), kind);
    // Must come before Append: the layer may create the dialog, fail and finish it within that
    // call. Added afterwards, the ended dialog would stay in open_ and every later request would
    // be refused.
    open_.push_back(dialog);
    list_.Append(dialog);
    return dialog;
}

QCoro::Task<ContentDialogResult> QmlDialogHost::Run(std::shared_ptr<QmlDialog> dialog)
{
    // The layer makes the dialog as soon as it is listed: one it could not make has ended already.
    if (!dialog->IsOpen()) co_return dialog->Result();
    // Waiting is right only for a dialog still open, as Finished is emitted once. The shared
    // pointer parameter lives in the coroutine's frame and keeps the sender alive meanwhile.
    const int result = co_await qCoro(dialog.get(), &QmlDialog::Finished);
    co_return static_cast<ContentDialogResult>(result);
}

QCoro::Task<ContentDialogResult> QmlDialogHost::ShowConfirmation(ConfirmationDialogSpec spec)
{
    if (!open_.empty()) return Refused();
    // Read before `spec` is moved into the view model.
    const auto kind = spec.kind;
    auto vm = std::make_shared<ConfirmationDialogVM>(std::move(spec));
    return Run(Open(QmlDialog::Form::Confirmation, {}, std::move(vm), kind));
}

QCoro::Task<ContentDialogResult> QmlDialogHost::ShowDetailedError(std::shared_ptr<DetailedErrorDialogVM> vm)
{
    if (!open_.empty() || !vm) return Refused();
    return Run(Open(QmlDialog::Form::DetailedError, {}, std::move(vm), ContentDialogTypes::error));
}

QCoro::Task<ContentDialogResult> QmlDialogHost::ShowContentDialog(ContentDialogRequest request)
{
    if (!open_.empty() || request.source.isEmpty()) return Refused();
    return Run(Open(QmlDialog::Form::Content, request.source, std::move(request.viewModel), request.kind));
}

std::shared_ptr<IProgressDialog> QmlDialogHost::OpenProgress(const QString& title, const QString& message)
{
    // Null means that another dialog is open, so callers must test the result. Nothing awaits a
    // progress dialog; it stays open until Hide or until the layer closes it.
    if (!open_.empty()) return nullptr;
    auto page = std::make_shared<ProgressDialogVM>(title, message);
    auto dialog = Open(QmlDialog::Form::Progress, {}, page, std::nullopt);
    return std::make_shared<QmlProgressDialog>(std::move(dialog), std::move(page));
}

void QmlDialogHost::EmitBannerChanged(NotificationBanner banner)
{
    if (banner == NotificationBanner::Main) Q_EMIT mainNotificationChanged();
    else Q_EMIT autoLogoutNotificationChanged();
}

void QmlDialogHost::ShowNotification(std::shared_ptr<NotificationVM> notification, NotificationBanner banner,
                                     int durationMs)
{
    if (!notification) return;
    BannerSlot& slot = Slot(banner);
    // Has to precede the exchange below, which moves `notification` into the slot and leaves this
    // parameter null.
    KeepCppOwnership(notification.get());
    // The one shown before may be running a button action: let it go once that has returned.
    ReleaseLater(this, std::exchange(slot.notification, std::move(notification)));
    // Without this the old timer would cut the new notification short: with A shown for 5000 ms
    // and B replacing it after 3000, B would vanish 2000 ms later.
    if (slot.timer) slot.timer->Stop();
    ReleaseLater(this, std::shared_ptr<ITimer>(std::move(slot.timer)));
    // With zero or less no timer is made, and the notification stays until it is dismissed or
    // replaced.
    if (durationMs > 0) {
        slot.timer = Time::Timers().Create();
        slot.timer->SetSingleShot(true);
        connect(slot.timer.get(), &ITimer::Tick, this, [this, banner]() { DismissNotification(banner); });
        slot.timer->Start(durationMs);
    }
    EmitBannerChanged(banner);
}

void QmlDialogHost::DismissNotification(NotificationBanner banner)
{
    BannerSlot& slot = Slot(banner);
    ReleaseLater(this, std::exchange(slot.notification, nullptr));
    if (slot.timer) slot.timer->Stop();
    ReleaseLater(this, std::shared_ptr<ITimer>(std::move(slot.timer)));
    // Raised once the slot is empty, so QML reads null, while the queued release keeps the old
    // notification alive for bindings that still refer to it.
    EmitBannerChanged(banner);
}
