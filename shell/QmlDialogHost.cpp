#include "QmlDialogHost.h"

#include "Clock.h"
#include "DetailedErrorDialogVM.h"
#include "NotificationVM.h"

#include <QCoro/QCoroSignal>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {
// Holds a shared object for as long as its QObject parent lives.
class KeepAlive : public QObject {
public:
    KeepAlive(std::shared_ptr<QObject> kept, QObject* parent) : QObject(parent), kept_(std::move(kept)) {}
private:
    std::shared_ptr<QObject> kept_;
};

// Lets go of a timer or notification once the current event has been handled: the caller may be
// running inside the timer's tick or the notification's button action.
template <typename T>
void ReleaseLater(QObject* context, std::shared_ptr<T> object)
{
    if (object) QTimer::singleShot(0, context, [object]() {});
}
} // namespace

// ---- QmlDialog ----

QmlDialog::QmlDialog(QmlDialogHost* host, QObject* popup, std::optional<ContentDialogTypes> kind)
    : host_(host), popup_(popup), kind_(kind)
{
    connect(popup, SIGNAL(aboutToHide()), this, SLOT(OnAboutToHide()));
    connect(popup, SIGNAL(closed()), this, SLOT(OnClosed()));
    connect(popup, &QObject::destroyed, this, &QmlDialog::OnPopupDestroyed);
}

QmlDialog::~QmlDialog()
{
    if (popup_) popup_->deleteLater();
}

void QmlDialog::Finish(ContentDialogResult result)
{
    if (finished_) return;
    finished_ = true;
    if (host_) host_->Remove(this);
    Q_EMIT Finished(static_cast<int>(result));
}

void QmlDialog::Hide()
{
    if (finished_) return;
    Finish(ContentDialogResult::None);
    if (popup_) QMetaObject::invokeMethod(popup_, "close");
}

void QmlDialog::OnAboutToHide()
{
    // The dialog's buttons set "answer" before they close it; any other way of closing is None.
    const int answer = popup_ ? popup_->property("answer").toInt() : 0;
    Finish(answer == 1 ? ContentDialogResult::Primary
                       : answer == 2 ? ContentDialogResult::Secondary : ContentDialogResult::None);
}

void QmlDialog::OnClosed()
{
    Finish(ContentDialogResult::None);
    if (popup_) popup_->deleteLater();
}

void QmlDialog::OnPopupDestroyed()
{
    Finish(ContentDialogResult::None);
}

// ---- QmlProgressDialog ----

void QmlProgressDialog::SetTitle(const QString& title)
{
    if (auto* popup = dialog_->Popup()) popup->setProperty("titleText", title);
}

void QmlProgressDialog::SetMessage(const QString& message)
{
    if (auto* popup = dialog_->Popup()) popup->setProperty("messageText", message);
}

QString QmlProgressDialog::Title() const
{
    auto* popup = dialog_->Popup();
    return popup ? popup->property("titleText").toString() : QString();
}

QString QmlProgressDialog::Message() const
{
    auto* popup = dialog_->Popup();
    return popup ? popup->property("messageText").toString() : QString();
}

// ---- QmlDialogHost ----

QmlDialogHost::QmlDialogHost(QQuickItem* dialogLayer, QQuickItem* mainBanner, QQuickItem* autoLogoutBanner,
                             QObject* parent)
    : QObject(parent), layer_(dialogLayer)
{
    main_.item = mainBanner;
    autoLogout_.item = autoLogoutBanner;
}

QmlDialogHost::~QmlDialogHost()
{
    // Waiting requests end as if their dialogs had been closed.
    const auto open = open_;
    for (const auto& dialog : open) dialog->Hide();
    for (auto* slot : {&main_, &autoLogout_}) {
        if (slot->item) {
            slot->item->setProperty("shown", false);
            slot->item->setProperty("notification", QVariant::fromValue<QObject*>(nullptr));
        }
    }
}

std::vector<std::shared_ptr<IDialogHandle>> QmlDialogHost::OpenDialogs() const
{
    return {open_.begin(), open_.end()};
}

void QmlDialogHost::Remove(const QmlDialog* dialog)
{
    open_.erase(std::remove_if(open_.begin(), open_.end(), [dialog](const auto& d) { return d.get() == dialog; }),
                open_.end());
}

QObject* QmlDialogHost::Create(const char* componentProperty, const QVariantMap& properties)
{
    if (!layer_) return nullptr;
    auto* component = qvariant_cast<QQmlComponent*>(layer_->property(componentProperty));
    if (!component) {
        qWarning() << "DialogLayer has no component" << componentProperty;
        return nullptr;
    }
    return Create(component, properties);
}

QObject* QmlDialogHost::Create(QQmlComponent* component, const QVariantMap& properties)
{
    if (component->isError()) {
        qWarning() << component->errorString();
        return nullptr;
    }
    QQmlContext* context = component->creationContext() ? component->creationContext() : qmlContext(layer_);
    QObject* popup = component->beginCreate(context);
    if (!popup) {
        qWarning() << component->errorString();
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::CppOwnership);
    popup->setParent(layer_);
    popup->setProperty("parent", QVariant::fromValue<QQuickItem*>(layer_));
    for (auto it = properties.begin(); it != properties.end(); ++it)
        popup->setProperty(it.key().toUtf8().constData(), it.value());
    component->completeCreate();
    return popup;
}

QCoro::Task<ContentDialogResult> QmlDialogHost::Run(std::shared_ptr<QmlDialog> dialog)
{
    open_.push_back(dialog);
    QMetaObject::invokeMethod(dialog->Popup(), "open");
    const int result = co_await qCoro(dialog.get(), &QmlDialog::Finished);
    co_return static_cast<ContentDialogResult>(result);
}

QCoro::Task<ContentDialogResult> QmlDialogHost::ShowConfirmation(ConfirmationDialogSpec spec)
{
    if (!open_.empty()) return [] () -> QCoro::Task<ContentDialogResult> { co_return ContentDialogResult::None; }();
    QObject* popup = Create("confirmationDialog", {
        {QStringLiteral("title"), spec.title},
        {QStringLiteral("content"), spec.content},
        {QStringLiteral("primaryText"), spec.primaryText},
        {QStringLiteral("closeText"), spec.closeText},
        {QStringLiteral("cornerRadius"), spec.cornerRadius},
    });
    if (!popup) return [] () -> QCoro::Task<ContentDialogResult> { co_return ContentDialogResult::None; }();
    return Run(std::make_shared<QmlDialog>(this, popup, spec.kind));
}

QCoro::Task<ContentDialogResult> QmlDialogHost::ShowDetailedError(std::shared_ptr<DetailedErrorDialogVM> vm)
{
    if (!open_.empty() || !vm)
        return [] () -> QCoro::Task<ContentDialogResult> { co_return ContentDialogResult::None; }();
    QQmlEngine::setObjectOwnership(vm.get(), QQmlEngine::CppOwnership);
    QObject* popup = Create("detailedErrorDialog", {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(vm.get())}});
    if (!popup) return [] () -> QCoro::Task<ContentDialogResult> { co_return ContentDialogResult::None; }();
    new KeepAlive(vm, popup); // the view model lives as long as its dialog
    return Run(std::make_shared<QmlDialog>(this, popup, ContentDialogTypes::error));
}

QCoro::Task<ContentDialogResult> QmlDialogHost::ShowContentDialog(ContentDialogRequest request)
{
    QQmlEngine* engine = layer_ ? qmlEngine(layer_) : nullptr;
    if (!open_.empty() || !engine)
        return [] () -> QCoro::Task<ContentDialogResult> { co_return ContentDialogResult::None; }();
    QQmlComponent component(engine, request.source, QQmlComponent::PreferSynchronous);
    QVariantMap properties;
    if (request.viewModel) {
        QQmlEngine::setObjectOwnership(request.viewModel.get(), QQmlEngine::CppOwnership);
        properties.insert(QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(request.viewModel.get()));
    }
    QObject* popup = component.isLoading() ? nullptr : Create(&component, properties);
    if (popup && popup->metaObject()->indexOfSignal("aboutToHide()") < 0) {
        qWarning() << request.source << "is not a dialog";
        delete popup;
        popup = nullptr;
    }
    if (!popup) return [] () -> QCoro::Task<ContentDialogResult> { co_return ContentDialogResult::None; }();
    if (request.viewModel) new KeepAlive(request.viewModel, popup);
    return Run(std::make_shared<QmlDialog>(this, popup, request.kind));
}

std::shared_ptr<IProgressDialog> QmlDialogHost::OpenProgress(const QString& title, const QString& message)
{
    if (!open_.empty()) return nullptr;
    QObject* popup = Create("progressDialog", {{QStringLiteral("titleText"), title}, {QStringLiteral("messageText"), message}});
    if (!popup) return nullptr;
    auto dialog = std::make_shared<QmlDialog>(this, popup, std::nullopt);
    open_.push_back(dialog);
    QMetaObject::invokeMethod(popup, "open");
    return std::make_shared<QmlProgressDialog>(std::move(dialog));
}

void QmlDialogHost::ShowNotification(std::shared_ptr<NotificationVM> notification, NotificationBanner banner,
                                     int durationMs)
{
    BannerSlot& slot = Slot(banner);
    if (!slot.item || !notification) return;
    QQmlEngine::setObjectOwnership(notification.get(), QQmlEngine::CppOwnership);
    slot.item->setProperty("notification", QVariant::fromValue<QObject*>(notification.get()));
    slot.item->setProperty("shown", true);
    // The one shown before may be running a button action: let it go once that has returned.
    ReleaseLater(this, std::exchange(slot.notification, std::move(notification)));
    if (slot.timer) slot.timer->Stop();
    ReleaseLater(this, std::shared_ptr<ITimer>(std::move(slot.timer)));
    if (durationMs > 0) {
        slot.timer = Time::Timers().Create();
        slot.timer->SetSingleShot(true);
        connect(slot.timer.get(), &ITimer::Tick, this, [this, banner]() { DismissNotification(banner); });
        slot.timer->Start(durationMs);
    }
}

void QmlDialogHost::DismissNotification(NotificationBanner banner)
{
    BannerSlot& slot = Slot(banner);
    if (slot.item) {
        slot.item->setProperty("shown", false);
        slot.item->setProperty("notification", QVariant::fromValue<QObject*>(nullptr));
    }
    ReleaseLater(this, std::exchange(slot.notification, nullptr));
    if (slot.timer) slot.timer->Stop();
    ReleaseLater(this, std::shared_ptr<ITimer>(std::move(slot.timer)));
}
