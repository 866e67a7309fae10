/*
 * Keeps the text, kind and button actions of one banner message and turns button presses into
 * calls of those actions. Show hands the object itself to the dialog host with its banner and
 * duration, and Dismiss empties that banner through the same host. The buttons arrive through two
 * relay commands, and each run holds the notification, so that an action may dismiss it while
 * still running. The host is held weakly: once it is gone, Show and Dismiss do nothing.
 */
#include "NotificationVM.h"

#include "Async.h"

namespace {
bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}
} // namespace

NotificationVM::NotificationVM(const QString& content, NotificationTypes notificationTypes,
                               const QString& primaryButtonTitle, const QString& secondaryButtonTitle, int duration,
                               std::shared_ptr<IDialogHost> banners)
    : Type(notificationTypes), Duration(duration), host_(std::move(banners))
{
    SetContent(content);
    SetPrimaryButtonTitle(primaryButtonTitle);
    SetSecondaryButtonTitle(secondaryButtonTitle);
    // The command is a child of the notification, so the captured `this` lives as long as the
    // command does. OnPrimary takes its own Self(), because its task goes on after this lambda
    // returns when the action suspends.
    onPrimaryCommand_ = new RelayCommand([this](const QVariant&) { Async::Start(OnPrimary()); }, this);
    onSecondaryCommand_ = new RelayCommand(
        [this](const QVariant&) {
            const auto self = Self(); // alive until the action has ended, even when dismissed
            OnSecondary();
        },
        this);
}

NotificationVM::~NotificationVM() = default;

void NotificationVM::SetContent(const QString& value)
{
    _Content = value.isNull() ? QString(QLatin1String("")) : value;
    OnPropertyChanged(QStringLiteral("Content"));
}

void NotificationVM::SetPrimaryButtonTitle(const QString& value)
{
    _PrimaryButtonTitle = value.isNull() ? QString(QLatin1String("")) : value;
    OnPropertyChanged(QStringLiteral("PrimaryButtonTitle"));
}

void NotificationVM::SetSecondaryButtonTitle(const QString& value)
{
    _SecondaryButtonTitle = value.isNull() ? QString(QLatin1String("")) : value;
    OnPropertyChanged(QStringLiteral("SecondaryButtonTitle"));
}

bool NotificationVM::PrimaryButtonVisibility() const
{
    return !IsBlank(_PrimaryButtonTitle);
}

bool NotificationVM::SecondaryButtonVisibility() const
{
    return !IsBlank(_SecondaryButtonTitle);
}

QColor NotificationVM::FrameBackground() const
{
    // Only error has colours of its own; information and autoLogout share the other pair, here and
    // in BorderColor.
    return QColor(Type == NotificationTypes::error ? QStringLiteral("#F9E8EA") : QStringLiteral("#FEFEFE"));
}

QColor NotificationVM::BorderColor() const
{
    return QColor(Type == NotificationTypes::error ? QStringLiteral("#CC2230") : QStringLiteral("#000000"));
}

NotificationBanner NotificationVM::Banner() const
{
    // Information and error share the Main banner, so one replaces the other there. Dismiss works
    // this out again from Type, so Type must not change to or from autoLogout while the
    // notification shows.
    return Type == NotificationTypes::autoLogout ? NotificationBanner::AutoLogout : NotificationBanner::Main;
}

std::shared_ptr<NotificationVM> NotificationVM::Self()
{
    // The lock gives null when no shared pointer owns the object. The pointer built below then has
    // an address but no owner, so it neither counts references nor deletes.
    if (auto self = weak_from_this().lock()) return self;
    // Not owned by a shared pointer: the creator keeps it alive.
    return std::shared_ptr<NotificationVM>(std::shared_ptr<NotificationVM>(), this);
}

void NotificationVM::Show()
{
    const auto host = host_.lock();
    if (!host) return;
    // Set before the host is called, so that code reacting to the banner's change already reads
    // true. Qt drops the queued reset if the notification is destroyed first.
    notYetSeen_ = true;
    QMetaObject::invokeMethod(this, [this] { notYetSeen_ = false; }, Qt::QueuedConnection);
    host->ShowNotification(Self(), Banner(), Duration);
}

void NotificationVM::Dismiss()
{
    if (const auto host = host_.lock()) host->DismissNotification(Banner());
}

void NotificationVM::OnSecondary()
{
    if (SecondaryAction) {
        const SecondaryActionType action = SecondaryAction; // it may replace itself
        action();
    }
    // Comes after the action, so the banner still shows while the action runs, and an action that
    // throws leaves it up.
    Dismiss();
}

QCoro::Task<void> NotificationVM::OnPrimary()
{
    // This pointer and the action's copy live in the coroutine's frame until the awaited task
    // ends. A coroutine lambda reads its captures from the function object, so that copy must
    // outlast each suspension.
    const auto self = Self();
    if (!PrimaryAction) co_return;
    const PrimaryActionType action = PrimaryAction; // it may replace itself
    co_await action();
}

void NotificationVM::Refresh()
{
    // Type, Duration and the actions are plain values, and the commands constant: what shows Type
    // is FrameBackground and BorderColor.
    for (const char* name : {"Content", "PrimaryButtonTitle", "SecondaryButtonTitle", "PrimaryButtonVisibility",
                             "SecondaryButtonVisibility", "FrameBackground", "BorderColor"})
        OnPropertyChanged(QString::fromLatin1(name));
}
