#include "NotificationVM.h"

#include "Async.h"
#include "Config.h"
#include "Platform.h"
#include "ToolsDialogs.h"

#include <QUrl>

#include <map>

namespace {
struct Hooks {
    std::map<QString, NotificationVM::PrimaryAction> actions;
    std::function<QCoro::Task<void>()> post;
    std::function<void()> unregister;
    std::function<void()> restart;
};
Hooks& hooks()
{
    static Hooks h;
    return h;
}

bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Runs the registered action of `key`, if any. The action is copied first, so that it may
// replace its own registration.
QCoro::Task<void> RunAction(QString key, QVariant value)
{
    const auto it = hooks().actions.find(key);
    if (it == hooks().actions.end() || !it->second) co_return;
    const NotificationVM::PrimaryAction action = it->second;
    co_await action(std::move(value));
}

// The posting of the waiting records; its failures are its own to report, so the caller goes on.
QCoro::Task<void> PostWaitingRecords()
{
    const auto post = hooks().post;
    if (!post) co_return;
    std::exception_ptr failure;
    try {
        co_await post();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_await Config::LogDebug(QStringLiteral("NotificationVM.OnPrimary"), QString(), failure);
}
} // namespace

NotificationVM::NotificationVM(const QString& content, NotificationTypes notificationTypes,
                               const QString& primaryButtonTitle, const QString& secondaryButtonTitle, int duration)
    : Type(notificationTypes), Duration(duration), host_(Tools::DialogHost())
{
    SetContent(content);
    SetPrimaryButtonTitle(primaryButtonTitle);
    SetSecondaryButtonTitle(secondaryButtonTitle);
    onPrimaryCommand_ = new RelayCommand(
        [this](const QVariant&) { Async::Start(OnPrimary()); }, this);
    onSecondaryCommand_ = new RelayCommand([this](const QVariant&) {
        const auto self = Self(); // alive until the action has ended, even when dismissed
        OnSecondary();
    }, this);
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
    return QColor(Type == NotificationTypes::error ? QStringLiteral("#F9E8EA") : QStringLiteral("#FEFEFE"));
}

QColor NotificationVM::BorderColor() const
{
    return QColor(Type == NotificationTypes::error ? QStringLiteral("#CC2230") : QStringLiteral("#000000"));
}

NotificationBanner NotificationVM::Banner() const
{
    return Type == NotificationTypes::autoLogout ? NotificationBanner::AutoLogout : NotificationBanner::Main;
}

std::shared_ptr<NotificationVM> NotificationVM::Self()
{
    if (auto self = weak_from_this().lock()) return self;
    // Not owned by a shared pointer: the creator keeps it alive.
    return std::shared_ptr<NotificationVM>(std::shared_ptr<NotificationVM>(), this);
}

void NotificationVM::Show()
{
    if (const auto host = host_.lock()) host->ShowNotification(Self(), Banner(), Duration);
}

void NotificationVM::Dismiss()
{
    if (const auto host = host_.lock()) host->DismissNotification(Banner());
}

void NotificationVM::OnSecondary()
{
    if (SecondaryArguments && SecondaryArguments->Key == Config::InAppNotifAutoLogoutKey) {
        if (const auto restart = hooks().restart) restart();
    }
    Dismiss();
}

QCoro::Task<void> NotificationVM::OnPrimary()
{
    const auto self = Self();
    if (!PrimaryArguments) co_return;
    const QString key = PrimaryArguments->Key;
    const QVariant value = PrimaryArguments->Value;

    if (key == Config::downlaodlastversionKey) {
        // Only a secure web address is opened; anything else leaves the till running.
        const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
            co_await Config::LogDebug(QStringLiteral("NotificationVM.OnPrimary"),
                                      QStringLiteral("Lien de téléchargement refusé : ") + value.toString());
            co_return;
        }
        Platform::Launcher().OpenUrl(url);
        if (const auto unregister = hooks().unregister) unregister();
        Tools::ExitApplication();
        co_return;
    }
    if (key == Config::QuoteNotSync) {
        Tools::DisplaySync(Tools::Syncing, QString());
        co_await PostWaitingRecords();
        co_await RunAction(key, value); // the quote list refresh
        Tools::HideSync();
        co_return;
    }
    if (key == Config::ContactNotSynced) {
        Tools::DisplaySync(Tools::Syncing, QString());
        co_await PostWaitingRecords();
        Tools::HideSync();
        co_await RunAction(key, value); // back to the order page, or the customer list
        co_return;
    }
    if (key == Config::GoToWithdraw || key == Config::GoToDeposit || key == Config::GoToOpenCashRegister) {
        co_await RunAction(key, value);
        co_return;
    }
    Dismiss();
}

void NotificationVM::Refresh()
{
    for (const char* name : {"Content", "PrimaryButtonTitle", "SecondaryButtonTitle", "PrimaryButtonVisibility",
                             "SecondaryButtonVisibility", "FrameBackground", "BorderColor", "Type", "Duration",
                             "PrimaryArguments", "SecondaryArguments", "OnPrimaryCommand", "OnSecondaryCommand"})
        OnPropertyChanged(QString::fromLatin1(name));
}

void NotificationVM::SetPrimaryAction(const QString& key, PrimaryAction action)
{
    if (action) hooks().actions[key] = std::move(action);
    else hooks().actions.erase(key);
}

void NotificationVM::SetPostWaitingRecords(std::function<QCoro::Task<void>()> post)
{
    hooks().post = std::move(post);
}

void NotificationVM::SetUnregisterAllTasks(std::function<void()> unregister)
{
    hooks().unregister = std::move(unregister);
}

void NotificationVM::SetRestartAutoLogout(std::function<void()> restart)
{
    hooks().restart = std::move(restart);
}

void NotificationVM::ResetHooks()
{
    hooks() = Hooks{};
}
