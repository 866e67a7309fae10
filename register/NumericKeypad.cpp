/*
 * Shows the keypad in a dialog and hands the caller the typed text, or nothing when the dialog
 * ends without validation.
 */
#include "NumericKeypad.h"

#include "ToolsDialogs.h"

#include <QUrl>

KeypadDialogVM::KeypadDialogVM(const SelectorOptions& options, const QString& initialValue, QObject* parent)
    : BaseViewModel(parent)
{
    // The options are applied before the initial value, which is set only when there is one.
    selector_.Init(options);
    if (!initialValue.isEmpty()) selector_.SetInitialValue(initialValue);
    // The result is stored before done is emitted, so a handler of that signal can already read
    // it.
    connect(&selector_, &Selector::onResult, this, [this](const std::optional<ResultEventArgs>& args) {
        result_ = args ? std::optional<QString>(args->Result) : std::nullopt;
        Q_EMIT done(args ? 1 : 0);
    });
}

SelectorOptions KeypadOptions(const KeypadRequest& request)
{
    SelectorOptions options;
    options.title = request.title;
    options.HideValue = request.HideValue;
    options.DisableComma = request.DisableComma;
    options.showclosebtn = request.showclosebtn;
    options.hideV = request.hideV;
    options.MaxLength = request.MaxLength;
    options.displayplusminus = request.displayplusminus;
    options.Money = request.Money;
    return options;
}

QCoro::Task<std::optional<QString>> DialogNumericKeypad::AskNumber(KeypadRequest request)
{
    const auto host = Tools::DialogHost();
    // Without a dialog host the answer is the same as for a closed keypad.
    if (!host) co_return std::nullopt;
    // Shared with the dialog and kept by this coroutine, so the result can still be read after the
    // wait.
    auto vm = std::make_shared<KeypadDialogVM>(KeypadOptions(request), request.InitialValue);
    ContentDialogRequest dialog{QUrl(QStringLiteral("qrc:/Till/Register/KeypadDialog.qml")), std::nullopt, vm};
    const ContentDialogResult result = co_await host->ShowContentDialog(std::move(dialog));
    if (result != ContentDialogResult::Primary) co_return std::nullopt;
    co_return vm->Result();
}
