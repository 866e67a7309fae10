#pragma once
// The window's dialog layer: shows the dialogs of the DialogLayer item and the notifications of
// the two NotificationBanner items that the main window places.
//
//   auto host = std::make_shared<QmlDialogHost>(layerItem, mainBanner, autoLogoutBanner);
//   context.Provide<IDialogHost>(host);

#include "DialogHost.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <vector>

class ITimer;
class QQmlComponent;
class QmlDialogHost;

// A content dialog created from one of the layer's components.
class QmlDialog : public QObject, public IDialogHandle {
    Q_OBJECT
public:
    QmlDialog(QmlDialogHost* host, QObject* popup, std::optional<ContentDialogTypes> kind);
    ~QmlDialog() override;
    std::optional<ContentDialogTypes> Kind() const override { return kind_; }
    void Hide() override;
    bool IsOpen() const { return !finished_; }
    QObject* Popup() const { return popup_; }

Q_SIGNALS:
    void Finished(int result);

private Q_SLOTS:
    void OnAboutToHide();
    void OnClosed();
    void OnPopupDestroyed();

private:
    friend class QmlDialogHost;
    void Finish(ContentDialogResult result);

    QPointer<QmlDialogHost> host_;
    QPointer<QObject> popup_;
    std::optional<ContentDialogTypes> kind_;
    bool finished_ = false;
};

class QmlProgressDialog : public IProgressDialog {
public:
    explicit QmlProgressDialog(std::shared_ptr<QmlDialog> dialog) : dialog_(std::move(dialog)) {}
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
    std::optional<ContentDialogTypes> pageKind_;
};

class QmlDialogHost : public QObject, public IDialogHost {
    Q_OBJECT
public:
    // `dialogLayer` is a DialogLayer item; the banners are NotificationBanner items (either may
    // be null: its notifications are then not shown).
    QmlDialogHost(QQuickItem* dialogLayer, QQuickItem* mainBanner, QQuickItem* autoLogoutBanner,
                  QObject* parent = nullptr);
    ~QmlDialogHost() override;

    std::vector<std::shared_ptr<IDialogHandle>> OpenDialogs() const override;
    QCoro::Task<ContentDialogResult> ShowConfirmation(ConfirmationDialogSpec spec) override;
    QCoro::Task<ContentDialogResult> ShowDetailedError(std::shared_ptr<DetailedErrorDialogVM> vm) override;
    QCoro::Task<ContentDialogResult> ShowContentDialog(ContentDialogRequest request) override;
    std::shared_ptr<IProgressDialog> OpenProgress(const QString& title, const QString& message) override;
    void ShowNotification(std::shared_ptr<NotificationVM> notification, NotificationBanner banner,
                          int durationMs) override;
    void DismissNotification(NotificationBanner banner) override;

private:
    friend class QmlDialog;
    struct BannerSlot {
        QPointer<QQuickItem> item;
        std::shared_ptr<NotificationVM> notification;
        std::unique_ptr<ITimer> timer;
    };
    BannerSlot& Slot(NotificationBanner banner) { return banner == NotificationBanner::Main ? main_ : autoLogout_; }
    // A dialog of the layer's component `componentProperty`, not yet open; nullptr when it failed.
    QObject* Create(const char* componentProperty, const QVariantMap& properties);
    QObject* Create(QQmlComponent* component, const QVariantMap& properties);
    QCoro::Task<ContentDialogResult> Run(std::shared_ptr<QmlDialog> dialog);
    void Remove(const QmlDialog* dialog);

    QPointer<QQuickItem> layer_;
    std::vector<std::shared_ptr<QmlDialog>> open_;
    BannerSlot main_, autoLogout_;
};
