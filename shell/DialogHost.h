#pragma once
// The window's dialog layer as the dialog operations see it: the open content dialogs, the
// dialogs they show, the progress dialog and the two notification banners. QmlDialogHost is
// the window's one; FakeDialogHost scripts it for tests.
//
// Like the platform it stands for, a host has at most one content dialog open at a time: a
// request to show one while another is open is refused (the awaited result is None at once,
// OpenProgress answers nullptr) and nothing is shown.

#include "ContentDialogTypes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class DetailedErrorDialogVM;
class NotificationVM;

// One open content dialog.
class IDialogHandle {
public:
    virtual ~IDialogHandle() = default;
    // The kind in the dialog's tag; none for the progress dialog.
    virtual std::optional<ContentDialogTypes> Kind() const = 0;
    // Closes the dialog (its awaited result is None). Hiding a hidden dialog does nothing.
    virtual void Hide() = 0;
};

// The progress dialog with its page: a title, a busy indicator and a message.
class IProgressDialog : public IDialogHandle {
public:
    virtual void SetTitle(const QString& title) = 0;
    virtual void SetMessage(const QString& message) = 0;
    virtual QString Title() const = 0;
    virtual QString Message() const = 0;
    // The kind that the code rewriting the texts puts on the page (synchronization); the dialog
    // itself keeps no kind, so this does not protect it from HideSync.
    virtual void SetPageKind(std::optional<ContentDialogTypes> kind) = 0;
    virtual std::optional<ContentDialogTypes> PageKind() const = 0;
};

// What a confirmation dialog shows.
struct ConfirmationDialogSpec {
    QString title;
    QString content;
    QString primaryText;
    QString closeText;
    double cornerRadius = 0;
    ContentDialogTypes kind = ContentDialogTypes::check;
};

// Any other content dialog of the till (list, columns, company...): a QML file whose root is a
// Controls Dialog with an `answer` property (1 primary, 2 secondary, set by its buttons before
// they close it) and, when a view model is given, a `required property <Type> viewModel`.
struct ContentDialogRequest {
    QUrl source;
    std::optional<ContentDialogTypes> kind; // the kind its layout declares
    std::shared_ptr<QObject> viewModel;     // kept alive while the dialog is up
};

enum class NotificationBanner { Main, AutoLogout };

class IDialogHost {
public:
    virtual ~IDialogHost() = default;
    // The open content dialogs in the order the window lists them.
    virtual std::vector<std::shared_ptr<IDialogHandle>> OpenDialogs() const = 0;
    virtual QCoro::Task<ContentDialogResult> ShowConfirmation(ConfirmationDialogSpec spec) = 0;
    // The detailed error dialog (kind error) for `vm`; completes when it closes.
    virtual QCoro::Task<ContentDialogResult> ShowDetailedError(std::shared_ptr<DetailedErrorDialogVM> vm) = 0;
    virtual QCoro::Task<ContentDialogResult> ShowContentDialog(ContentDialogRequest request) = 0;
    // Opens the progress dialog without waiting for it; nullptr when it cannot be shown.
    virtual std::shared_ptr<IProgressDialog> OpenProgress(const QString& title, const QString& message) = 0;
    // Shows `notification` in `banner` for `durationMs` (0: until dismissed), replacing what the
    // banner showed. The host keeps the notification alive while it is shown.
    virtual void ShowNotification(std::shared_ptr<NotificationVM> notification, NotificationBanner banner,
                                  int durationMs) = 0;
    virtual void DismissNotification(NotificationBanner banner) = 0;
    // What `banner` shows now (null: nothing).
    virtual std::shared_ptr<NotificationVM> ShownNotification(NotificationBanner banner) const = 0;
};
