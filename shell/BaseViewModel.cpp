#include "BaseViewModel.h"

#include <QMetaProperty>

void BaseViewModel::OnPropertyChanged(const QString& propertyName)
{
    Q_EMIT PropertyChanged(propertyName);
    const QMetaObject* meta = metaObject();
    const int index = meta->indexOfProperty(propertyName.toUtf8().constData());
    if (index < 0) return;
    const QMetaProperty property = meta->property(index);
    if (!property.hasNotifySignal()) return;
    const QMetaMethod signal = property.notifySignal();
    if (signal.parameterCount() == 0) signal.invoke(this, Qt::DirectConnection);
}
