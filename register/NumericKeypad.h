#pragma once
// The keypad in a modal dialog of the window's dialog layer: what the till actions await when
// they ask a number (INumericKeypad). The dialog closes on validate with the typed text, on the
// close key or Escape without one.

#include "ActionServices.h"
#include "BaseViewModel.h"
#include "Selector.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

// The dialog's view model: its keypad and, once validated, the text.
class KeypadDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the keypad dialog")
    Q_PROPERTY(Selector* selector READ GetSelector CONSTANT)
public:
    explicit KeypadDialogVM(const SelectorOptions& options, const QString& initialValue, QObject* parent = nullptr);
    Selector* GetSelector() { return &selector_; }
    // The text validated; none until then, and after a close.
    std::optional<QString> Result() const { return result_; }

Q_SIGNALS:
    // The dialog is to close: 1 validated, 0 closed without a value.
    void done(int answer);

private:
    Selector selector_;
    std::optional<QString> result_;
};

// The keypad's settings for a request of the till actions.
SelectorOptions KeypadOptions(const KeypadRequest& request);

class DialogNumericKeypad : public INumericKeypad {
public:
    QCoro::Task<std::optional<QString>> AskNumber(KeypadRequest request) override;
};
