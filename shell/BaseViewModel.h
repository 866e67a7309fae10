#pragma once
// Common base of the view models: change notification by property name.

#include <QObject>
#include <QString>

class BaseViewModel : public QObject {
    Q_OBJECT
public:
    explicit BaseViewModel(QObject* parent = nullptr) : QObject(parent) {}
    ~BaseViewModel() override = default;

    // The logging category of a name that is no property of the view model ("till.viewmodel"):
    // the test main fails the running test on any warning of it.
    static const char* const UnknownPropertyCategory;

Q_SIGNALS:
    // Raised with the exact name of the property that changed.
    void PropertyChanged(const QString& propertyName);

protected:
    // Raises PropertyChanged with `propertyName`, and the Qt NOTIFY signal of the property of that
    // name, or of its lowerCamel form ("Content" -> "content"), when it has one without arguments,
    // so that QML bindings follow. Without subscribers nothing happens.
    // A name that is neither a property's name nor its lowerCamel form is a programming error:
    // a warning of UnknownPropertyCategory (nothing is notified), and fatal in a debug build.
    void OnPropertyChanged(const QString& propertyName);
};
