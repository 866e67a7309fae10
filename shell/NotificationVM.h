#pragma once
// An in-app notification: a message with its kind, up to two buttons, each with the action the
// code that creates the notification gives it, and how long it stays, shown in one of the main
// window's two banners.
//
// Notifications are created with std::make_shared: the banner keeps the one it shows alive, and
// a button's action keeps its notification alive until it ends.

#include "BaseViewModel.h"
#include "Context.h"
#include "DialogHost.h"
#include "RelayCommand.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

enum class NotificationTypes { information = 0, error = 1, autoLogout = 2 };

// The posting of the records waiting to be sent (the push run), a service of the context that the
// composition root provides: the step that the follow-ups of a save (NotificationActions::
// SyncSavedQuotes, SyncSavedContact) are given to post what was saved. It reports its own
// failures; a failure it throws is the follow-up's to log.
using PostWaitingRecords = ServiceFunction<struct PostWaitingRecordsTag, QCoro::Task<void>()>;

class NotificationVM : public BaseViewModel, public std::enable_shared_from_this<NotificationVM> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the code that notifies")
    Q_PROPERTY(QString content READ Content WRITE SetContent NOTIFY contentChanged)
    Q_PROPERTY(
        QString primaryButtonTitle READ PrimaryButtonTitle WRITE SetPrimaryButtonTitle NOTIFY primaryButtonTitleChanged)
    Q_PROPERTY(QString secondaryButtonTitle READ SecondaryButtonTitle WRITE SetSecondaryButtonTitle NOTIFY
                   secondaryButtonTitleChanged)
    Q_PROPERTY(bool primaryButtonVisibility READ PrimaryButtonVisibility NOTIFY primaryButtonTitleChanged)
    Q_PROPERTY(bool secondaryButtonVisibility READ SecondaryButtonVisibility NOTIFY secondaryButtonTitleChanged)
    Q_PROPERTY(QColor frameBackground READ FrameBackground NOTIFY typeChanged)
    Q_PROPERTY(QColor borderColor READ BorderColor NOTIFY typeChanged)
    // The two buttons' commands (OnPrimaryCommand, OnSecondaryCommand in C++).
    Q_PROPERTY(RelayCommand* primaryCommand READ OnPrimaryCommand CONSTANT)
    Q_PROPERTY(RelayCommand* secondaryCommand READ OnSecondaryCommand CONSTANT)
public:
    // `banners` is the window's dialog layer that shows it (none: Show and Dismiss do nothing,
    // as in a program without a window).
    NotificationVM(const QString& content, NotificationTypes notificationTypes, const QString& primaryButtonTitle,
                   const QString& secondaryButtonTitle, int duration, std::shared_ptr<IDialogHost> banners);
    ~NotificationVM() override;

    QString Content() const { return _Content; }
    void SetContent(const QString& value);
    QString PrimaryButtonTitle() const { return _PrimaryButtonTitle; }
    void SetPrimaryButtonTitle(const QString& value);
    QString SecondaryButtonTitle() const { return _SecondaryButtonTitle; }
    void SetSecondaryButtonTitle(const QString& value);
    // Hidden when the caption is empty or only white space.
    bool PrimaryButtonVisibility() const;
    bool SecondaryButtonVisibility() const;
    QColor FrameBackground() const;
    QColor BorderColor() const;
    RelayCommand* OnPrimaryCommand() const { return onPrimaryCommand_; }
    RelayCommand* OnSecondaryCommand() const { return onSecondaryCommand_; }

    // What the primary button does; without one it does nothing. The banner is not dismissed
    // by it: it goes at the end of its duration, or when the action dismisses it.
    using PrimaryActionType = std::function<QCoro::Task<void>()>;
    // What the secondary button does before it dismisses the banner; none: only the dismissal.
    using SecondaryActionType = std::function<void()>;

    // Plain values; changing them raises nothing (the colours follow Type on Refresh).
    NotificationTypes Type = NotificationTypes::information;
    int Duration = 0;
    PrimaryActionType PrimaryAction;
    SecondaryActionType SecondaryAction;

    // The banner of this notification's kind.
    NotificationBanner Banner() const;
    // Shows it in its banner. Until the event loop runs again the window has not drawn it: it
    // stays NotYetSeen, so that a navigation of the same flow leaves it (MainPage).
    void Show();
    bool NotYetSeen() const { return notYetSeen_; }
    void Dismiss();
    QCoro::Task<void> OnPrimary();
    void OnSecondary();
    // Raises a change for every property, by name.
    void Refresh();

Q_SIGNALS:
    void contentChanged();
    void primaryButtonTitleChanged();
    void secondaryButtonTitleChanged();
    void typeChanged();

private:
    std::shared_ptr<NotificationVM> Self();

    QString _Content;
    QString _PrimaryButtonTitle;
    QString _SecondaryButtonTitle;
    // The window's banners, given when the notification is created.
    std::weak_ptr<IDialogHost> host_;
    RelayCommand* onPrimaryCommand_ = nullptr;
    RelayCommand* onSecondaryCommand_ = nullptr;
    bool notYetSeen_ = false;
};
