#pragma once
// A command that binds a button to an action: QML calls execute/canExecute, C++ calls
// Execute/CanExecute.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <stdexcept>
#include <string>

// A required argument was absent; ParamName() names it.
class CommandArgumentNullException : public std::invalid_argument {
public:
    explicit CommandArgumentNullException(const std::string& paramName)
        : std::invalid_argument("Value cannot be null. (Parameter '" + paramName + "')"), paramName_(paramName)
    {
    }
    const std::string& ParamName() const { return paramName_; }
private:
    std::string paramName_;
};

class RelayCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Commands are created by their view models")
public:
    using Action = std::function<void(const QVariant&)>;
    using Predicate = std::function<bool(const QVariant&)>;

    // An empty `execute` throws CommandArgumentNullException("execute"), then an empty `canExecute`
    // CommandArgumentNullException("canExecute").
    explicit RelayCommand(Action execute, QObject* parent = nullptr);
    RelayCommand(Action execute, Predicate canExecute, QObject* parent = nullptr);

    bool CanExecute(const QVariant& parameter) const;
    void Execute(const QVariant& parameter);
    // Raises CanExecuteChanged, so that bound controls ask CanExecute again.
    void OnCanExecuteChanged();
    // Makes the command inert for good: CanExecute answers false, Execute does nothing.
    void Destroy();

    static bool DefaultCanExecute(const QVariant& parameter);

    // The entries of QML: a failure must not unwind through the QML engine, so it is reported
    // here (a failing predicate answers false).
    Q_INVOKABLE void execute(const QVariant& parameter = {});
    Q_INVOKABLE bool canExecute(const QVariant& parameter = {}) const;

Q_SIGNALS:
    void CanExecuteChanged();

private:
    Action execute_;
    Predicate canExecute_;
};
