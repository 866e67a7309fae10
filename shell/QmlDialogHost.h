#pragma once
// The window's dialog layer. The host lists the dialogs to show and the notification of each
// banner; the QML side (DialogLayer, NotificationBanner) reaches it as the singleton `Dialogs`
// and makes, opens and closes the dialogs it lists, reporting back how each one was closed. C++
// never touches the QML objects.
//
//   auto host = std::make_shared<QmlDialogHost>(nullptr);
//   context.Provide<IDialogHost>(host);
//   context.Provide<QmlDialogHost>(host); // what the QML singleton answers
//   engine.load(url);
//
// The host must outlive the QML engines that show it (the context outlives the window).

#include "DialogHost.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class ITimer;
class NotificationVM;
class ProgressDialogVM;
class QJSEngine;
class QQmlEngine;
class QmlDialogHost;

// A dialog that the layer shows: its form, its QML file for a content dialog, and its view model.
class QmlDialog : public QObject, public IDialogHandle {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Listed by the dialog host")
    Q_PROPERTY(Form form READ GetForm CONSTANT)
    Q_PROPERTY(QUrl source READ Source CONSTANT)
    Q_PROPERTY(QObject* viewModel READ ViewModel CONSTANT)
public:
    enum class Form { Confirmation, DetailedError, Progress, Content };
    Q_ENUM(Form)

    QmlDialog(QmlDialogHost* host, Form form, QUrl source, std::shared_ptr<QObject> viewModel,
              std::optional<ContentDialogTypes> kind);
    ~QmlDialog() override;

    std::optional<ContentDialogTypes> Kind() const override { return kind_; }
    void Hide() override;
    bool IsOpen() const { return !finished_; }
    // How it was closed (None while open).
    ContentDialogResult Result() const { return result_; }
    Form GetForm() const { return form_; }
    QUrl Source() const { return source_; }
    QObject* ViewModel() const { return viewModel_.get(); }

    // The layer's reports: the dialog is closing with `answer` (1 primary, 2 secondary, else
    // None); the dialog has closed and its QML object may go.
    Q_INVOKABLE void finish(int answer);
    Q_INVOKABLE void release();

Q_SIGNALS:
    // Asks the layer to close the dialog.
    void closeRequested();
    void Finished(int result);

private:
    QPointer<QmlDialogHost> host_;
    Form form_;
    QUrl source_;
    std::shared_ptr<QObject> viewModel_;
    std::optional<ContentDialogTypes> kind_;
    bool finished_ = false;
    ContentDialogResult result_ = ContentDialogResult::None;
};

class QmlProgressDialog : public IProgressDialog {
public:
    QmlProgressDialog(std::shared_ptr<QmlDialog> dialog, std::shared_ptr<ProgressDialogVM> page);
    std::optional<ContentDialogTypes> Kind() const override { return std::nullopt; }
    void Hide() override { dialog_->Hide(); }
    void SetTitle(const QString& title) override;
    void SetMessage(const QString& message) override;
    QString Title() const override;
    QString Message() const override;
    void SetPageKind(std::optional<ContentDialogTypes> kind) override { pageKind_ = kind; }
    std::optional<ContentDialogTypes> PageKind() const override { return pageKind_; }
    const std::shared_ptr<QmlDialog>& Dialog() const { return dialog_; }

private:
    std::shared_ptr<QmlDialog> dialog_;
    std::shared_ptr<ProgressDialogVM> page_;
    std::optional<ContentDialogTypes> pageKind_;
};

// The dialogs the layer shows, in the order they were opened; a closed dialog stays listed until
// its QML object has finished closing.
class QmlDialogList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { DialogRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void Append(std::shared_ptr<QmlDialog> dialog);
    void Remove(const QmlDialog* dialog);
    const std::vector<std::shared_ptr<QmlDialog>>& Items() const { return items_; }

private:
    std::vector<std::shared_ptr<QmlDialog>> items_;
};

class QmlDialogHost : public QObject, public IDialogHost {
    Q_OBJECT
    QML_NAMED_ELEMENT(Dialogs)
    QML_SINGLETON
    Q_PROPERTY(QAbstractListModel* dialogs READ Dialogs CONSTANT)
    Q_PROPERTY(NotificationVM* mainNotification READ MainNotification NOTIFY mainNotificationChanged)
    Q_PROPERTY(NotificationVM* autoLogoutNotification READ AutoLogoutNotification NOTIFY autoLogoutNotificationChanged)
public:
    // No default constructor: QML would then make a host of its own instead of calling create().
    explicit QmlDialogHost(QObject* parent);
    ~QmlDialogHost() override;

    // The QML singleton: the installed context's QmlDialogHost (null, with a warning, when there
    // is none).
    static QmlDialogHost* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QAbstractListModel* Dialogs() { return &list_; }
    NotificationVM* MainNotification() const { return main_.notification.get(); }
    NotificationVM* AutoLogoutNotification() const { return autoLogout_.notification.get(); }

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
        return banner == NotificationBanner::Main ? main_.notification : autoLogout_.notification;
    }

Q_SIGNALS:
    void mainNotificationChanged();
    void autoLogoutNotificationChanged();

private:
    friend class QmlDialog;
    struct BannerSlot {
        std::shared_ptr<NotificationVM> notification;
        std::unique_ptr<ITimer> timer;
    };
    BannerSlot& Slot(NotificationBanner banner) { return banner == NotificationBanner::Main ? main_ : autoLogout_; }
    void EmitBannerChanged(NotificationBanner banner);
    std::shared_ptr<QmlDialog> Open(QmlDialog::Form form, QUrl source, std::shared_ptr<QObject> viewModel,
                                    std::optional<ContentDialogTypes> kind);
    QCoro::Task<ContentDialogResult> Run(std::shared_ptr<QmlDialog> dialog);
    void Finished(const QmlDialog* dialog);
    void Released(const QmlDialog* dialog);

    std::vector<std::shared_ptr<QmlDialog>> open_;
    QmlDialogList list_;
    BannerSlot main_, autoLogout_;
};
