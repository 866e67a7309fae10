#pragma once
// Common base of the view models: change notification by property name.

#include <QObject>
#include <QString>

class BaseViewModel : public QObject {
    Q_OBJECT
public:
    explicit BaseViewModel(QObject* parent = nullptr) : QObject(parent) {}
    ~BaseViewModel() override = default;

Q_SIGNALS:
    // Raised with the exact name of the property that changed.
    void PropertyChanged(const QString& propertyName);

protected:
    // Raises PropertyChanged with `propertyName`, and the Qt NOTIFY signal of the property of that
    // name, or of its lowerCamel form ("Content" -> "content"), when it has one without arguments,
    // so that QML bindings follow. Without subscribers nothing happens.
    void OnPropertyChanged(const QString& propertyName);
};
