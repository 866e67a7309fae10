#pragma once
// The till's numeric keypad: the typed value as text, shown plainly or masked, with the digit
// keys, the decimal separator of the current locale, the sign key, CE, back, validate and close,
// and the characters typed on a physical keyboard. Every screen that asks a number hosts this
// one keypad (SelectorPad.qml over this view model), set up by Init with one row of the host
// table below.
//
//   Selector keypad;
//   keypad.Init(SelectorHosts::CashCount());
//   connect(&keypad, &Selector::onResult, this, [](const std::optional<ResultEventArgs>& r) { ... });

#include "BaseViewModel.h"
#include "SharedRecords.h" // ValueChangedEventArgs

#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The value validated, with the host's pass-through data.
struct ResultEventArgs {
    ResultEventArgs() = default;
    ResultEventArgs(QString result, QVariant customdata, QVariant customdata2, QVariant customdata3)
        : Result(std::move(result)),
          CustomData(std::move(customdata)),
          CustomData2(std::move(customdata2)),
          CustomData3(std::move(customdata3))
    {
    }
    QString Result;
    QVariant CustomData, CustomData2, CustomData3;
    bool operator==(const ResultEventArgs&) const = default;
};

// How a host sets the keypad up (the arguments of Init).
struct SelectorOptions {
    QString title;                 // none: no title line
    bool HideValue = false;        // the value is masked
    bool DisableComma = false;     // integer entry: no separator key
    bool showclosebtn = false;     // the close key
    bool hideV = false;            // no validate key (the host reads OnValueChanged)
    int MaxLength = 9;             // characters that the digit keys may produce
    bool displayplusminus = false; // the sign key
    // An amount of money: two decimals at most, so that the local journal and Business Central
    // never differ by a rounding.
    bool Money = false;
};

// The keypad's hosts and their settings.
namespace SelectorHosts {
SelectorOptions SignIn();
SelectorOptions CashCount();    // opening and closing, counted as one amount
SelectorOptions CashCountRow(); // the number of notes or coins of one denomination
SelectorOptions WithdrawalDeposit();
SelectorOptions Payment();
SelectorOptions UnitPrice();
SelectorOptions Quantity();
// A line discount in percent or as an amount.
SelectorOptions LineDiscount(bool amount);
// The document discount in percent or as an amount; the sign key when the current value is
// below 0.
SelectorOptions DocumentDiscount(bool amount, bool negative);
} // namespace SelectorHosts

class Selector : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the screen that hosts the keypad")
    Q_PROPERTY(QString title READ Title NOTIFY optionsChanged)
    Q_PROPERTY(bool titleVisible READ TitleVisible NOTIFY optionsChanged)
    Q_PROPERTY(bool hideValue READ HideValue NOTIFY optionsChanged)
    Q_PROPERTY(bool separatorVisible READ SeparatorVisible NOTIFY optionsChanged)
    Q_PROPERTY(QString separator READ Separator NOTIFY optionsChanged)
    Q_PROPERTY(bool signVisible READ SignVisible NOTIFY optionsChanged)
    Q_PROPERTY(bool validateVisible READ ValidateVisible NOTIFY optionsChanged)
    Q_PROPERTY(bool closeVisible READ CloseVisible NOTIFY optionsChanged)
    // The bottom row's three cells: the 0 key's first cell and how many it spans.
    Q_PROPERTY(int zeroColumn READ ZeroColumn NOTIFY optionsChanged)
    Q_PROPERTY(int zeroColumnSpan READ ZeroColumnSpan NOTIFY optionsChanged)
    // What the value box shows: the value, or one dot per character when masked.
    Q_PROPERTY(QString shownText READ ShownText NOTIFY valueChanged)
    // The box's text is selected as a whole: the next digit replaces it.
    Q_PROPERTY(bool textSelected READ TextSelected NOTIFY valueChanged)
    Q_PROPERTY(QString errorText READ ErrorText NOTIFY errorChanged)
public:
    static inline const QString TooLarge = QStringLiteral("Erreur : la valeur entrée est trop grande");
    static inline const QString NotANumber = QStringLiteral("Erreur : la valeur entrée n'est pas un nombre");
    static inline const QString TooManyDecimals = QStringLiteral("Erreur : deux décimales au plus");

    explicit Selector(QObject* parent = nullptr);

    // Prepares the keypad: an empty value, the first digit replaces what the host sets next.
    void Init(const SelectorOptions& options);
    // The host's value: shown, restored by the close key; the first digit typed replaces it.
    void SetInitialValue(const QString& value);
    QString InitialValue() const { return initialvalue; }
    QString SelectorValue() const { return selectorvalue; }
    void SetSelectorValue(const QString& value);
    // The box takes the keyboard and its whole text is selected.
    Q_INVOKABLE void SetFocus();
    void EnableCharacterReceived() { characterReceivedEnabled = true; }
    void DisableCharacterReceived() { characterReceivedEnabled = false; }
    bool CharacterReceivedEnabled() const { return characterReceivedEnabled; }
    const SelectorOptions& Options() const { return options_; }

    QVariant CustomData, CustomData2, CustomData3;

    // The keys.
    Q_INVOKABLE void digit(int digit);
    Q_INVOKABLE void comma();
    Q_INVOKABLE void back();
    Q_INVOKABLE void clearEntry();
    Q_INVOKABLE void plusMinus();
    Q_INVOKABLE void validate();
    Q_INVOKABLE void close();
    // A key typed on the physical keyboard (Qt key and its text); answers whether it was used.
    Q_INVOKABLE bool keyTyped(int key, const QString& text);
    // The same with the character alone (8 backspace, 13 enter).
    bool CharacterReceived(QChar character);

    QString Title() const { return options_.title; }
    bool TitleVisible() const { return !options_.title.isEmpty(); }
    bool HideValue() const { return options_.HideValue; }
    bool SeparatorVisible() const { return !options_.DisableComma; }
    QString Separator() const { return separator_; }
    bool SignVisible() const { return options_.displayplusminus; }
    bool ValidateVisible() const { return !options_.hideV; }
    bool CloseVisible() const { return options_.showclosebtn; }
    int ZeroColumn() const { return options_.displayplusminus ? 1 : 0; }
    int ZeroColumnSpan() const;
    QString ShownText() const;
    bool TextSelected() const { return selection_; }
    QString ErrorText() const { return error_; }

Q_SIGNALS:
    // The value validated, or none when the keypad was closed.
    void onResult(const std::optional<ResultEventArgs>& args);
    void OnValueChanged(const ValueChangedEventArgs& args);
    void optionsChanged();
    void valueChanged();
    void errorChanged();

private:
    void SetValue(const QString& value);
    void SetError(const QString& text);
    // The overflow check: the error to show, or none when the value may be passed on.
    std::optional<QString> Check() const;
    // Raises onResult with the value when the check passes and someone listens.
    bool RaiseResult();
    int Decimals() const;

    SelectorOptions options_;
    QString separator_;
    QString selectorvalue;
    QString initialvalue;
    bool firstdisplay = true;
    bool characterReceivedEnabled = false;
    bool selection_ = false;
    QString error_;
};
