/*
 * Pairs an action with a predicate and offers both to C++ and to QML. Execute and CanExecute let
 * exceptions through, while execute and canExecute wrap them and pass failures to
 * Async::ReportFailure. Running the action does not consult the predicate, so asking first is up
 * to the caller.
 */
#include "RelayCommand.h"

#include "Async.h"

namespace {
// The shared inert action and predicate that Destroy installs.
const RelayCommand::Action& NoAction()
{
    static const RelayCommand::Action action = [](const QVariant&) {};
    return action;
}
const RelayCommand::Predicate& NeverExecutable()
{
    static const RelayCommand::Predicate predicate = [](const QVariant&) { return false; };
    return predicate;
}
} // namespace

RelayCommand::RelayCommand(Action execute, QObject* parent)
    : RelayCommand(std::move(execute), &RelayCommand::DefaultCanExecute, parent)
{
}

RelayCommand::RelayCommand(Action execute, Predicate canExecute, QObject* parent) : QObject(parent)
{
    if (!execute) throw CommandArgumentNullException("execute");
    if (!canExecute) throw CommandArgumentNullException("canExecute");
    execute_ = std::move(execute);
    canExecute_ = std::move(canExecute);
}

bool RelayCommand::CanExecute(const QVariant& parameter) const
{
    // Calling an empty std::function would throw, so a missing predicate answers false.
    return canExecute_ ? canExecute_(parameter) : false;
}

void RelayCommand::Execute(const QVariant& parameter)
{
    // A copy, so that an action which destroys or replaces the command does not run freed state.
    const Action action = execute_;
    if (action) action(parameter);
}

void RelayCommand::execute(const QVariant& parameter)
{
    try {
        Execute(parameter);
    } catch (...) {
        Async::ReportFailure(std::current_exception());
    }
}

bool RelayCommand::canExecute(const QVariant& parameter) const
{
    try {
        return CanExecute(parameter);
    } catch (...) {
        Async::ReportFailure(std::current_exception());
        return false;
    }
}

void RelayCommand::OnCanExecuteChanged()
{
    Q_EMIT CanExecuteChanged();
}

void RelayCommand::Destroy()
{
    // Raises no CanExecuteChanged; bound controls ask again only after OnCanExecuteChanged.
    canExecute_ = NeverExecutable();
    // An action may destroy its own command: Execute is running a copy, which this assignment
    // leaves untouched.
    execute_ = NoAction();
}

bool RelayCommand::DefaultCanExecute(const QVariant&)
{
    return true;
}
