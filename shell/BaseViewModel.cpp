#include "BaseViewModel.h"

#include <QMetaProperty>

void BaseViewModel::OnPropertyChanged(const QString& propertyName)
{
    Q_EMIT PropertyChanged(propertyName);
    // The Qt property of that name, or of its lowerCamel form (the name QML sees).
    const QMetaObject* meta = metaObject();
    int index = meta->indexOfProperty(propertyName.toUtf8().constData());
    if (index < 0 && !propertyName.isEmpty()) {
        const QString lowerCamel = propertyName.left(1).toLower() + propertyName.mid(1);
        index = meta->indexOfProperty(lowerCamel.toUtf8().constData());
    }
    if (index < 0) return;
    const QMetaProperty property = meta->property(index);
    if (!property.hasNotifySignal()) return;
    const QMetaMethod signal = property.notifySignal();
    if (signal.parameterCount() == 0) signal.invoke(this, Qt::DirectConnection);
}
