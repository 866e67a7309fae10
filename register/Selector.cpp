/*
 * Turns key presses, from the on-screen keys or a physical keyboard, into one text value and hands
 * it to the host once it passes the checks. Init sets the options that the digit and separator
 * keys and the final check read. Both input routes end in SetValue, the one place where the text
 * changes, the selection ends and a change clears the error. Validation goes through RaiseResult,
 * which runs Check and then emits onResult with the value, while close emits it with none.
 */
#include "Selector.h"

#include <QLocale>
#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace SelectorHosts {

namespace {
SelectorOptions Options(QString title, bool DisableComma, bool showclosebtn, bool Money)
{
    SelectorOptions options;
    options.title = std::move(title);
    options.DisableComma = DisableComma;
    options.showclosebtn = showclosebtn;
    options.Money = Money;
    return options;
}
} // namespace

SelectorOptions SignIn()
{
    auto options = Options({}, true, false, false);
    options.HideValue = true;
    return options;
}

SelectorOptions CashCount()
{
    return Options({}, false, false, true);
}

SelectorOptions CashCountRow()
{
    return Options({}, true, true, false);
}

SelectorOptions WithdrawalDeposit()
{
    return Options({}, false, false, true);
}

SelectorOptions Payment()
{
    auto options = Options({}, false, false, true);
    // hideV removes the key from view only: Enter on a physical keyboard still reaches
    // RaiseResult, which answers false when nobody is connected to onResult.
    options.hideV = true;
    return options;
}

SelectorOptions UnitPrice()
{
    return Options(QStringLiteral("Prix unitaire"), false, true, true);
}

SelectorOptions Quantity()
{
    return Options(QStringLiteral("Modifier la quantité"), false, true, false);
}

SelectorOptions LineDiscount(bool amount)
{
    return Options(QStringLiteral("Remise ligne"), false, true, amount);
}

SelectorOptions DocumentDiscount(bool amount, bool negative)
{
    auto options = Options(amount ? QStringLiteral("Modifier le montant remise facture")
                                  : QStringLiteral("Modifier le % remise facture"),
                           false, true, amount);
    options.displayplusminus = negative;
    return options;
}

} // namespace SelectorHosts

Selector::Selector(QObject* parent) : BaseViewModel(parent), separator_(QLocale().decimalPoint()) {}

void Selector::Init(const SelectorOptions& options)
{
    // The pass-through data is emptied here, so a host must set it after Init, not before.
    CustomData = CustomData2 = CustomData3 = QVariant();
    options_ = options;
    separator_ = QLocale().decimalPoint();
    firstdisplay = true;
    initialvalue.clear();
    SetValue(QString());
    SetError({});
    characterReceivedEnabled = true;
    Q_EMIT optionsChanged();
}

void Selector::SetInitialValue(const QString& value)
{
    // firstdisplay is left as it is, so call this after Init and before any key: once a digit has
    // cleared the flag, the next one is appended to the new value.
    initialvalue = value;
    SetValue(value);
}

void Selector::SetSelectorValue(const QString& value)
{
    SetValue(value);
}

void Selector::SetFocus()
{
    if (selection_) return;
    selection_ = true;
    // textSelected notifies through valueChanged, hence the signal although the text is the same.
    Q_EMIT valueChanged();
}

int Selector::ZeroColumnSpan() const
{
    // The row has three cells and 0 fills what the other keys leave: with the sign key and the
    // separator it gets 1, with one of them 2, with neither 3.
    if (options_.displayplusminus) return options_.DisableComma ? 2 : 1;
    return options_.DisableComma ? 3 : 2;
}

QString Selector::ShownText() const
{
    return options_.HideValue ? QString(selectorvalue.size(), QChar(0x25CF)) : selectorvalue;
}

void Selector::SetValue(const QString& value)
{
    const bool changed = value != selectorvalue;
    selectorvalue = value;
    selection_ = false;
    // Emitted even for an unchanged text, because the selection may just have ended; the error and
    // OnValueChanged wait for a real change.
    Q_EMIT valueChanged();
    if (!changed) return;
    // Any change of the box's text clears the error and tells the host.
    SetError({});
    if (isSignalConnected(QMetaMethod::fromSignal(&Selector::OnValueChanged)))
        Q_EMIT OnValueChanged(ValueChangedEventArgs{selectorvalue});
}

void Selector::SetError(const QString& text)
{
    if (text == error_) return;
    error_ = text;
    Q_EMIT errorChanged();
}

int Selector::Decimals() const
{
    const auto at = selectorvalue.indexOf(separator_);
    // With a one-character separator, "12,50" gives 5 - 2 - 1 = 2, and "12," gives 0.
    return at < 0 ? 0 : int(selectorvalue.size() - at - separator_.size());
}

void Selector::digit(int digit)
{
    if (digit < 0 || digit > 9) return;
    const QString typed = QString::number(digit);
    // Comes before the length test, so that a digit can replace a selected text that is already
    // full.
    if (selection_) {
        firstdisplay = false;
        SetValue(typed);
        return;
    }
    // The separator and the sign count too: with a MaxLength of 9, "123456,78" takes no further
    // digit.
    if (selectorvalue.size() >= options_.MaxLength) return;
    if (firstdisplay) {
        firstdisplay = false;
        SetValue(typed);
        return;
    }
    // Tested after the replacing cases, so "12,50" refuses a third decimal but can still be
    // replaced as a whole.
    if (options_.Money && Decimals() >= 2) return;
    SetValue(selectorvalue + typed);
}

void Selector::comma()
{
    if (options_.DisableComma || selectorvalue.contains(separator_)) return;
    if (firstdisplay) {
        firstdisplay = false;
        // A separator typed first replaces the host's value and starts a fraction, as in "0,".
        SetValue(QStringLiteral("0") + separator_);
        return;
    }
    SetValue(selectorvalue + separator_);
}

void Selector::back()
{
    if (!selectorvalue.isEmpty()) SetValue(selectorvalue.left(selectorvalue.size() - 1));
}

void Selector::clearEntry()
{
    SetValue(QString());
}

void Selector::plusMinus()
{
    bool ok = false;
    const double number = QLocale().toDouble(selectorvalue, &ok);
    // An empty or unreadable text and zero stay as they are, so "0" never becomes "-0".
    if (!ok || number == 0) return;
    // The same digits with the other sign: reads back as the negated number.
    SetValue(selectorvalue.startsWith(QLatin1Char('-')) ? selectorvalue.mid(1) : QStringLiteral("-") + selectorvalue);
}

std::optional<QString> Selector::Check() const
{
    const QString value = selectorvalue.trimmed();
    // An empty text passes, so the host receives it as a result and must handle it itself.
    if (value.isEmpty()) return std::nullopt;
    QString digits = value;
    // One leading minus is allowed; a second one, or one further on, fails the digits test below.
    if (digits.startsWith(QLatin1Char('-'))) digits.remove(0, 1);
    const bool hasSeparator = digits.contains(separator_);
    digits.remove(separator_);
    const bool onlyDigits = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    if (!onlyDigits || (options_.DisableComma && hasSeparator)) return NotANumber;
    bool ok = false;
    if (options_.DisableComma) {
        // The text is known to hold digits here, so a failed conversion means that the number does
        // not fit an int, as with 3000000000.
        QLocale().toInt(value, &ok);
    } else {
        // A separator typed last ("12,") reads as the number before it.
        QString number = value;
        if (number.endsWith(separator_)) number.chop(separator_.size());
        const double read = QLocale().toDouble(number, &ok);
        ok = ok && std::isfinite(read);
    }
    if (!ok) return TooLarge;
    // digit() already stops at two decimals, but a value set by the host does not pass through it.
    if (options_.Money && Decimals() > 2) return TooManyDecimals;
    return std::nullopt;
}

bool Selector::RaiseResult()
{
    if (const auto error = Check()) {
        // The error stays until the text changes or a later Init, as SetValue clears it.
        SetError(*error);
        return false;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&Selector::onResult))) return false;
    Q_EMIT onResult(ResultEventArgs(selectorvalue, CustomData, CustomData2, CustomData3));
    return true;
}

void Selector::validate()
{
    RaiseResult();
}

void Selector::close()
{
    // The value is put back before the signal, so a listener that reads SelectorValue sees the
    // initial one.
    SetValue(initialvalue);
    Q_EMIT onResult(std::nullopt);
}

bool Selector::keyTyped(int key, const QString& text)
{
    if (key == Qt::Key_Backspace) return CharacterReceived(QChar(8));
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return CharacterReceived(QChar(13));
    // Keys that give no text, such as Shift alone, are left to others.
    if (text.size() != 1) return false;
    return CharacterReceived(text.at(0));
}

bool Selector::CharacterReceived(QChar character)
{
    // This blocks the physical keyboard only; the on-screen keys call their methods directly.
    if (!characterReceivedEnabled) return false;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // number.
    if (character.isDigit() && character.unicode() < 128) {
        digit(character.unicode() - '0');
        return true;
    }
    switch (character.unicode()) {
    case 8: SetValue(selectorvalue.isEmpty() ? QString() : selectorvalue.left(selectorvalue.size() - 1)); return true;
    case 13: return RaiseResult();
    case ',':
    case '.':
        // Comma and point both stand for the locale's separator, so either key of a numeric pad
        // works.
        if (options_.DisableComma || options_.HideValue) return false;
        comma();
        return true;
    default: return false;
    }
}
