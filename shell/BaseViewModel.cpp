#include "BaseViewModel.h"

#include <QLoggingCategory>
#include <QMetaProperty>

const char* const BaseViewModel::UnknownPropertyCategory = "till.viewmodel";

namespace {
Q_LOGGING_CATEGORY(lcViewModel, BaseViewModel::UnknownPropertyCategory)

// The Qt property of that name, or of its lowerCamel form (the name QML sees); -1 when none.
int PropertyIndex(const QMetaObject& meta, const QString& name)
{
    int index = meta.indexOfProperty(name.toUtf8().constData());
    if (index < 0 && !name.isEmpty()) {
        const QString lowerCamel = name.left(1).toLower() + name.mid(1);
        index = meta.indexOfProperty(lowerCamel.toUtf8().constData());
    }
    return index;
}
} // namespace

void BaseViewModel::OnPropertyChanged(const QString& propertyName)
{
    Q_EMIT PropertyChanged(propertyName);
    const QMetaObject* meta = metaObject();
    const int index = PropertyIndex(*meta, propertyName);
    if (index < 0) {
        // A misspelt or stale name notifies nothing: the screen would keep showing the old value.
        qCWarning(lcViewModel, "%s has no property named \"%s\": nothing is notified", meta->className(),
                  qUtf8Printable(propertyName));
#ifndef QT_NO_DEBUG
        qFatal("%s has no property named \"%s\"", meta->className(), qUtf8Printable(propertyName));
#endif
        return;
    }
    const QMetaProperty property = meta->property(index);
    if (!property.hasNotifySignal()) return;
    const QMetaMethod signal = property.notifySignal();
    if (signal.parameterCount() == 0) signal.invoke(this, Qt::DirectConnection);
}
