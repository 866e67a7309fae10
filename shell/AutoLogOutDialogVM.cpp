/*
 * Refreshes a countdown notification once a second: each tick asks the callback for the seconds
 * left, rewrites the text and arms the timer again for the next tick. A null notification is
 * skipped, while the timer keeps going.
 */
#include "AutoLogOutDialogVM.h"

namespace {
constexpr int TickMs = 1000;
}

AutoLogOutDialogVM::AutoLogOutDialogVM(std::shared_ptr<NotificationVM> notificationVM, std::function<int()> remaining,
                                       QObject* parent)
    : BaseViewModel(parent), notificationVM_(std::move(notificationVM)), remaining_(std::move(remaining))
{
    _timerToUpdateValue = Time::Timers().Create();
    connect(_timerToUpdateValue.get(), &ITimer::Tick, this, &AutoLogOutDialogVM::UpdateValue);
    _timerToUpdateValue->Start(TickMs);
    if (notificationVM_) notificationVM_->Show();
}

AutoLogOutDialogVM::~AutoLogOutDialogVM() = default;

void AutoLogOutDialogVM::SetPrimaryButtonTitle(const QString& value)
{
    _primaryButtonTitle = value;
    OnPropertyChanged(QStringLiteral("PrimaryButtonTitle"));
}

void AutoLogOutDialogVM::UpdateValue()
{
    // Without a callback the count is 0, which still shows a text; only a negative count dismisses
    // the notification.
    const int remaining = remaining_ ? remaining_() : 0;
    if (notificationVM_) {
        if (remaining < 0) notificationVM_->Dismiss();
        notificationVM_->SetContent(QString(CountdownText).replace(QStringLiteral("{0}"), QString::number(remaining)));
    }
    _timerToUpdateValue->Start(TickMs);
}
