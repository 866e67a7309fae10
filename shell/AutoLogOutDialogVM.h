#pragma once
// Keeps the countdown text of the automatic sign-out warning up to date, once a second.

#include "BaseViewModel.h"
#include "Clock.h"
#include "NotificationVM.h"

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AutoLogOutDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the automatic sign-out")
    Q_PROPERTY(
        QString primaryButtonTitle READ PrimaryButtonTitle WRITE SetPrimaryButtonTitle NOTIFY primaryButtonTitleChanged)
    Q_PROPERTY(NotificationVM* notificationVM READ notificationVMObject CONSTANT)
public:
    static inline const QString CountdownText = QStringLiteral("Déconnexion automatique dans {0} secondes");

    // `remaining` answers the warning length minus the whole seconds elapsed since the warning
    // began (both kept by the automatic sign-out). Starts the 1-second timer and shows the warning.
    AutoLogOutDialogVM(std::shared_ptr<NotificationVM> notificationVM, std::function<int()> remaining,
                       QObject* parent = nullptr);
    ~AutoLogOutDialogVM() override;

    QString PrimaryButtonTitle() const { return _primaryButtonTitle; }
    void SetPrimaryButtonTitle(const QString& value);
    const std::shared_ptr<NotificationVM>& notificationVM() const { return notificationVM_; }

    // The timer's tick.
    void UpdateValue();

Q_SIGNALS:
    void primaryButtonTitleChanged();

private:
    NotificationVM* notificationVMObject() const { return notificationVM_.get(); }

    std::unique_ptr<ITimer> _timerToUpdateValue;
    QString _primaryButtonTitle;
    std::shared_ptr<NotificationVM> notificationVM_;
    std::function<int()> remaining_;
};
