#pragma once
// A scripted dialog layer for tests: it records what was shown, lets a test open dialogs of
// given kinds beforehand, and answers the shown dialogs with queued results. It keeps the
// platform's rule of one open content dialog at a time. Like the real host, when it goes it ends
// the dialogs still open as closed (None), so that no request is left waiting.
//
//   auto fake = std::make_shared<FakeDialogHost>();
//   ctx->Provide<IDialogHost>(fake);
//   fake->Answer(ContentDialogResult::Primary);
//   EXPECT_TRUE(RunTask(Tools::CheckYesNo("Sûr ?", "Confirmation")));

#include "DetailedErrorDialogVM.h"
#include "DialogHost.h"
#include "NotificationVM.h"

#include <QObject>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// A dialog of the fake: what it showed and how it ended.
class FakeDialog : public QObject, public IDialogHandle {
    Q_OBJECT
public:
    explicit FakeDialog(std::optional<ContentDialogTypes> kind) : kind_(kind) {}
    std::optional<ContentDialogTypes> Kind() const override { return kind_; }
    void Hide() override { Close(ContentDialogResult::None); }
    // Ends the dialog with `result` as if the user had closed it that way.
    void Close(ContentDialogResult result);
    bool IsOpen() const { return open_; }
    std::optional<ContentDialogResult> Result() const { return result_; }

    ConfirmationDialogSpec confirmation;          // for a confirmation dialog
    std::shared_ptr<DetailedErrorDialogVM> error; // for a detailed error dialog
    ContentDialogRequest request;                 // for another content dialog
    class FakeDialogHost* host = nullptr;

Q_SIGNALS:
    void Closed(int result);

private:
    std::optional<ContentDialogTypes> kind_;
    bool open_ = true;
    std::optional<ContentDialogResult> result_;
};

class FakeProgressDialog : public IProgressDialog {
public:
    std::optional<ContentDialogTypes> Kind() const override { return std::nullopt; }
    void Hide() override;
    void SetTitle(const QString& title) override { title_ = title; }
    void SetMessage(const QString& message) override { message_ = message; }
    QString Title() const override { return title_; }
    QString Message() const override { return message_; }
    void SetPageKind(std::optional<ContentDialogTypes> kind) override { pageKind_ = kind; }
    std::optional<ContentDialogTypes> PageKind() const override { return pageKind_; }
    bool IsOpen() const { return open_; }

    class FakeDialogHost* host = nullptr;
private:
    QString title_, message_;
    std::optional<ContentDialogTypes> pageKind_;
    bool open_ = true;
};

class FakeDialogHost : public IDialogHost {
public:
    ~FakeDialogHost() override;

    // ---- scripting ----
    // A dialog of another part, already open (kind none for a dialog without a tag).
    std::shared_ptr<FakeDialog> PreOpen(std::optional<ContentDialogTypes> kind);
    // The result of the next dialog shown; without a queued answer a dialog stays open until the
    // test closes it (FakeDialog::Close) or code hides it.
    void Answer(ContentDialogResult result) { answers_.push_back(result); }

    // ---- what happened ----
    std::vector<std::shared_ptr<FakeDialog>> shown;            // content dialogs shown (not the progress)
    std::vector<std::shared_ptr<FakeProgressDialog>> progress; // progress dialogs opened
    int refused = 0;                                           // requests refused: a dialog was open
    struct ShownNotification {
        std::shared_ptr<NotificationVM> notification;
        NotificationBanner banner;
        int durationMs;
    };
    std::vector<ShownNotification> notifications;
    std::vector<NotificationBanner> dismissed;
    // What each banner shows now.
    std::shared_ptr<NotificationVM> Current(NotificationBanner banner) const;
    // The progress dialogs still open.
    int OpenProgressCount() const;

    // ---- IDialogHost ----
    std::vector<std::shared_ptr<IDialogHandle>> OpenDialogs() const override;
    QCoro::Task<ContentDialogResult> ShowConfirmation(ConfirmationDialogSpec spec) override;
    QCoro::Task<ContentDialogResult> ShowDetailedError(std::shared_ptr<DetailedErrorDialogVM> vm) override;
    QCoro::Task<ContentDialogResult> ShowContentDialog(ContentDialogRequest request) override;
    std::shared_ptr<IProgressDialog> OpenProgress(const QString& title, const QString& message) override;
    void ShowNotification(std::shared_ptr<NotificationVM> notification, NotificationBanner banner,
                          int durationMs) override;
    void DismissNotification(NotificationBanner banner) override;
    std::shared_ptr<NotificationVM> ShownNotification(NotificationBanner banner) const override
    {
        return Current(banner);
    }

private:
    friend class FakeDialog;
    friend class FakeProgressDialog;
    void Remove(const IDialogHandle* dialog);
    QCoro::Task<ContentDialogResult> Run(std::shared_ptr<FakeDialog> dialog);

    std::vector<std::shared_ptr<IDialogHandle>> open_;
    std::deque<ContentDialogResult> answers_;
    std::shared_ptr<NotificationVM> main_, autoLogout_;
};
