/*
 * Keeps one list of open handles, open_, which decides whether a request is accepted. The three
 * content dialog methods wrap their argument in a FakeDialog and go through Run, which refuses it,
 * answers it from the queue or suspends until Closed is emitted. Progress dialogs share the list
 * but hand back a handle at once. Closing or hiding a handle takes it out of the list through
 * Remove.
 */
#include "FakeDialogHost.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>

#include <algorithm>

void FakeDialog::Close(ContentDialogResult result)
{
    // A second Close, or a Hide after it, changes nothing: the first result stands and Closed is
    // emitted once.
    if (!open_) return;
    open_ = false;
    result_ = result;
    // Leaves the list before the signal, so that code reacting to Closed can open the next dialog
    // without being refused.
    if (host) host->Remove(this);
    Q_EMIT Closed(static_cast<int>(result));
}

void FakeProgressDialog::Hide()
{
    if (!open_) return;
    open_ = false;
    if (host) host->Remove(this);
}

FakeDialogHost::~FakeDialogHost()
{
    // As the real host does, the dialogs still open end as if closed (None), so that no request
    // waits for ever; their waiting coroutines resume here rather than at some later turn of the
    // event loop, which a test may never give them.
    const auto open = std::move(open_);
    // The local list keeps each dialog alive until its waiting coroutine has run.
    for (const auto& d : open) {
        // Nothing awaits a popup; it only loses its host, so that a later Hide does not call into
        // a destroyed object.
        if (auto* popup = dynamic_cast<FakeProgressDialog*>(d.get())) popup->host = nullptr;
        auto* dialog = dynamic_cast<FakeDialog*>(d.get());
        if (!dialog) continue;
        dialog->host = nullptr;
        dialog->Close(ContentDialogResult::None);
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(dialog, QEvent::MetaCall);
    }
}

std::shared_ptr<FakeDialog> FakeDialogHost::PreOpen(std::optional<ContentDialogTypes> kind)
{
    auto dialog = std::make_shared<FakeDialog>(kind);
    dialog->host = this;
    // Skips the check made in Run, so several dialogs can be open this way; each blocks new
    // requests until it closes.
    open_.push_back(dialog);
    return dialog;
}

std::shared_ptr<NotificationVM> FakeDialogHost::Current(NotificationBanner banner) const
{
    return banner == NotificationBanner::Main ? main_ : autoLogout_;
}

int FakeDialogHost::OpenProgressCount() const
{
    return static_cast<int>(std::count_if(open_.begin(), open_.end(), [](const auto& d) {
        return dynamic_cast<FakeProgressDialog*>(d.get()) != nullptr;
    }));
}

std::vector<std::shared_ptr<IDialogHandle>> FakeDialogHost::OpenDialogs() const
{
    return open_;
}

void FakeDialogHost::Remove(const IDialogHandle* dialog)
{
    open_.erase(std::remove_if(open_.begin(), open_.end(), [dialog](const auto& d) { return d.get() == dialog; }),
                open_.end());
}

QCoro::Task<ContentDialogResult> FakeDialogHost::Run(std::shared_ptr<FakeDialog> dialog)
{
    // Any open handle blocks, a progress dialog included. The caller sees None, and the queued
    // answers stay for later requests.
    if (!open_.empty()) {
        ++refused;
        co_return ContentDialogResult::None;
    }
    dialog->host = this;
    open_.push_back(dialog);
    shown.push_back(dialog);
    if (!answers_.empty()) {
        // The dialog closes before anything waits on it, so the result is returned directly;
        // awaiting Closed after its emission would not end.
        const auto result = answers_.front();
        answers_.pop_front();
        dialog->Close(result);
        co_return result;
    }
    // The by-value parameter keeps the dialog alive in the coroutine frame during the wait.
    const int result = co_await qCoro(dialog.get(), &FakeDialog::Closed);
    co_return static_cast<ContentDialogResult>(result);
}

QCoro::Task<ContentDialogResult> FakeDialogHost::ShowConfirmation(ConfirmationDialogSpec spec)
{
    auto dialog = std::make_shared<FakeDialog>(spec.kind);
    dialog->confirmation = std::move(spec);
    return Run(std::move(dialog));
}

QCoro::Task<ContentDialogResult> FakeDialogHost::ShowDetailedError(std::shared_ptr<DetailedErrorDialogVM> vm)
{
    auto dialog = std::make_shared<FakeDialog>(ContentDialogTypes::error);
    dialog->error = std::move(vm);
    return Run(std::move(dialog));
}

QCoro::Task<ContentDialogResult> FakeDialogHost::ShowContentDialog(ContentDialogRequest request)
{
    auto dialog = std::make_shared<FakeDialog>(request.kind);
    dialog->request = std::move(request);
    return Run(std::move(dialog));
}

std::shared_ptr<IProgressDialog> FakeDialogHost::OpenProgress(const QString& title, const QString& message)
{
    // Unlike Run, a refusal here gives null, which callers have to test for.
    if (!open_.empty()) {
        ++refused;
        return nullptr;
    }
    auto popup = std::make_shared<FakeProgressDialog>();
    popup->host = this;
    popup->SetTitle(title);
    popup->SetMessage(message);
    open_.push_back(popup);
    progress.push_back(popup);
    return popup;
}

void FakeDialogHost::ShowNotification(std::shared_ptr<NotificationVM> notification, NotificationBanner banner,
                                      int durationMs)
{
    // Copies the pointer, since the next statement moves it into the banner's slot.
    notifications.push_back({notification, banner, durationMs});
    (banner == NotificationBanner::Main ? main_ : autoLogout_) = std::move(notification);
}

void FakeDialogHost::DismissNotification(NotificationBanner banner)
{
    dismissed.push_back(banner);
    (banner == NotificationBanner::Main ? main_ : autoLogout_).reset();
}
