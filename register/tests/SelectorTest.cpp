// The keypad's view model: a table of key sequences on the hosts' settings, then what it raises
// on validate, close and the keyboard's Enter.
#include "Selector.h"

#include "TestContext.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Keys: digits, ',' the separator key, 'B' back, 'C' CE, 'S' the sign key, 'F' the box takes
// the focus (its text selected); lower-case 'k' before a character types it on the keyboard.
void Press(Selector& keypad, const QString& keys)
{
    // The index is also moved inside the loop, because 'k' uses up the character after it:
    // "k1k,k9" types 1, a comma and 9. A sequence must therefore not end with a lone 'k'.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar key = keys[i];
        // Tested before the other keys, so that "k1" goes through CharacterReceived and not
        // through digit(). A character that has no branch here presses nothing and raises no
        // failure.
        if (key == 'k') {
            keypad.CharacterReceived(keys[++i]);
        } else if (key.isDigit()) {
            keypad.digit(key.digitValue());
        } else if (key == ',') {
            keypad.comma();
        } else if (key == 'B') {
            keypad.back();
        } else if (key == 'C') {
            keypad.clearEntry();
        } else if (key == 'S') {
            keypad.plusMinus();
        } else if (key == 'F') {
            keypad.SetFocus();
        }
    }
}

// One row of the table: the host's options, the initial value and the keys go in, the value and
// the displayed text come out. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct KeyCase {
    const char* name;
    SelectorOptions options;
    QString initial;
    QString keys;
    QString value;
    QString shown; // empty: the value itself
};

// GoogleTest builds a new fixture for each row, so no row sees the context or the keypad of
// another.
class SelectorKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    TestContext ctx;
};

TEST_P(SelectorKeys, GiveTheValue)
{
    const KeyCase& c = GetParam();
    Selector keypad;
    keypad.Init(c.options);
    // With an empty initial text SetInitialValue is not called at all, so the row starts from the
    // keypad as Init leaves it.
    if (!c.initial.isEmpty()) keypad.SetInitialValue(c.initial);
    Press(keypad, c.keys);
    EXPECT_EQ(keypad.SelectorValue(), c.value);
    // A row gives the displayed text only where it differs from the value, as with the masked
    // keypad: the value "1234" shows as four dots.
    EXPECT_EQ(keypad.ShownText(), c.shown.isEmpty() ? c.value : c.shown);
}

// The expected values use a comma as decimal separator. Some rows hold only by contrast. On an
// untouched 120 the separator starts "0,", while after CE it gives a lone ",". In "1234567890,"
// the tenth digit is dropped but the separator still enters. In "3,45B6" the back key leaves
// "3,4", which makes room for the 6 and gives "3,46".
const KeyCase kKeyCases[] = {
    {"FirstDigitReplacesTheHostsValue", SelectorHosts::CashCount(), "120", "5", "5", ""},
    {"SeparatorFirstGivesZeroSeparator", SelectorHosts::CashCount(), "120", ",5", "0,5", ""},
    {"LaterDigitsAppend", SelectorHosts::CashCount(), "120", "52,3", "52,3", ""},
    {"TenthDigitRefusedSeparatorStillAdded", SelectorHosts::Quantity(), "", "1234567890,", "123456789,", ""},
    {"SecondSeparatorIgnored", SelectorHosts::Quantity(), "", "1,5,2,", "1,52", ""},
    {"KeyboardPointOrCommaAddsTheLocalesSeparator", SelectorHosts::Quantity(), "", "k1k.k5k,", "1,5", ""},
    {"QuantityKeepsItsDecimals", SelectorHosts::Quantity(), "", "1,2345", "1,2345", ""},
    {"MoneyTakesTwoDecimalsAtMost", SelectorHosts::UnitPrice(), "", "12,345", "12,34", ""},
    {"MoneyFromTheKeyboardToo", SelectorHosts::CashCount(), "", "k1k,k9k9k9", "1,99", ""},
    {"MoneyBackFreesADecimal", SelectorHosts::Payment(), "", "3,45B6", "3,46", ""},
    {"AmountDiscountIsMoney", SelectorHosts::LineDiscount(true), "", "5,555", "5,55", ""},
    {"PercentDiscountIsNot", SelectorHosts::LineDiscount(false), "", "5,555", "5,555", ""},
    {"IntegerKeypadIgnoresTheSeparator", SelectorHosts::CashCountRow(), "", "1,k.k,2", "12", ""},
    {"MaskedShowsDots", SelectorHosts::SignIn(), "", "1234", "1234", "●●●●"},
    {"MaskedIgnoresSeparatorsTyped", SelectorHosts::SignIn(), "", "k1k,k.k2", "12", "●●"},
    {"SignKeyNegates", SelectorHosts::DocumentDiscount(true, true), "12,5", "S", "-12,5", ""},
    {"SignKeyTwiceGivesItBack", SelectorHosts::DocumentDiscount(true, true), "-12,5", "SS", "-12,5", ""},
    {"SignKeyOnNothingDoesNothing", SelectorHosts::DocumentDiscount(true, true), "", "S", "", ""},
    {"BackAndCE", SelectorHosts::CashCount(), "", "123B", "12", ""},
    {"CEEmpties", SelectorHosts::CashCount(), "77", "C", "", ""},
    {"KeyboardBackspace", SelectorHosts::CashCount(), "", "12k\b", "1", ""},
    {"SelectedTextIsReplaced", SelectorHosts::CashCount(), "", "12F3", "3", ""},
    {"CEThenSeparatorGivesALoneSeparator", SelectorHosts::CashCount(), "", "1C,", ",", ""},
};

// The row's name replaces the default index, so a failure reads as
// Table/SelectorKeys.GiveTheValue/CEEmpties.
INSTANTIATE_TEST_SUITE_P(Table, SelectorKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SelectorEvents : public ::testing::Test {
protected:
    // Validates once and returns what onResult carried. The result is read straight after
    // validate(), so this relies on the signal being delivered during the call. A nullopt means
    // either that no signal came or that it came without a value.
    std::optional<ResultEventArgs> Validate(Selector& keypad)
    {
        std::optional<ResultEventArgs> got;
        auto connection = QObject::connect(&keypad, &Selector::onResult,
                                           [&](const std::optional<ResultEventArgs>& args) { got = args; });
        keypad.validate();
        // The slot writes into the local `got`, so the connection must end before the function
        // returns; a later validate() would otherwise write into a variable that is gone.
        QObject::disconnect(connection);
        return got;
    }

    TestContext ctx;
};

TEST_F(SelectorEvents, ValidateRaisesTheValueAndCloseRestoresTheHostsValue)
{
    Selector keypad;
    keypad.Init(SelectorHosts::UnitPrice());
    keypad.SetInitialValue("120");
    // Connected after SetInitialValue, so the host's 120 is not recorded as a change at the start.
    std::vector<QString> changes;
    QObject::connect(&keypad, &Selector::OnValueChanged,
                     [&](const ValueChangedEventArgs& args) { changes.push_back(args.NewValue); });
    std::vector<std::optional<ResultEventArgs>> results;
    QObject::connect(&keypad, &Selector::onResult,
                     [&](const std::optional<ResultEventArgs>& args) { results.push_back(args); });

    // The 4 replaces the untouched 120, then the separator and the 5 append, which gives three
    // changes. validate() raises "4,5" and leaves the text alone; close() puts 120 back, the
    // fourth change, and raises a result without a value.
    Press(keypad, "4,5");
    keypad.validate();
    keypad.close();
    EXPECT_EQ(keypad.SelectorValue(), "120");
    // Asserted, because the lines below index the vector and dereference its first element.
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->Result, "4,5");
    EXPECT_EQ(results[1], std::nullopt); // closed: no value
    EXPECT_EQ(changes, (std::vector<QString>{"4", "4,", "4,5", "120"}));

    // An empty value passes: the host decides.
    keypad.clearEntry();
    // The result holds an empty string, which a host can tell from the nullopt of close().
    const auto empty = Validate(keypad);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Result, "");
}

TEST_F(SelectorEvents, ValuesThatDoNotReadAreRefusedWithTheRedText)
{
    // The text is set directly and not typed, since the money keypad would stop "1,234" at two
    // decimals before validation could see it. 2147483648 is one more than the largest signed
    // 32-bit integer.
    struct Case {
        SelectorOptions options;
        QString value;
        QString error;
    };
    const Case cases[] = {
        {SelectorHosts::CashCountRow(), "2147483648", Selector::TooLarge},
        {SelectorHosts::CashCount(), ",", Selector::NotANumber},
        {SelectorHosts::CashCount(), "1,234", Selector::TooManyDecimals},
    };
    for (const Case& c : cases) {
        // A new keypad for each case, so an error text can only come from the value being tried.
        Selector keypad;
        keypad.Init(c.options);
        keypad.SetSelectorValue(c.value);
        EXPECT_EQ(Validate(keypad), std::nullopt) << c.value.toStdString();
        EXPECT_EQ(keypad.ErrorText(), c.error);
        keypad.back(); // a change of the text clears it
        EXPECT_EQ(keypad.ErrorText(), "");
    }
    // The largest integer and a separator typed last pass.
    Selector keypad;
    keypad.Init(SelectorHosts::CashCountRow());
    keypad.SetSelectorValue("2147483647");
    EXPECT_TRUE(Validate(keypad));
    // Init is called again on the same keypad to change hosts. The result "12," shows that nothing
    // of the earlier 2147483647 remains in the text.
    keypad.Init(SelectorHosts::CashCount());
    Press(keypad, "12,");
    // The text is handed over as typed, trailing separator included, so a host that reads it as a
    // number must accept "12,".
    EXPECT_EQ(Validate(keypad)->Result, "12,");
}

// keyTyped returns true when the keypad has used the key. A letter returns false even while
// listening, and after DisableCharacterReceived digits and Enter do too, so the value stays "42"
// and one result is recorded.
TEST_F(SelectorEvents, EnterOnTheKeyboardValidatesOnlyWhileListening)
{
    Selector keypad;
    keypad.Init(SelectorHosts::SignIn());
    std::vector<QString> results;
    QObject::connect(&keypad, &Selector::onResult, [&](const std::optional<ResultEventArgs>& args) {
        // A close would be recorded as "<closed>", so it would show up in the comparison instead
        // of passing for an empty value.
        results.push_back(args ? args->Result : QStringLiteral("<closed>"));
    });
    EXPECT_TRUE(keypad.keyTyped(Qt::Key_4, "4"));
    EXPECT_TRUE(keypad.keyTyped(Qt::Key_2, "2"));
    EXPECT_FALSE(keypad.keyTyped(Qt::Key_A, "a"));
    EXPECT_TRUE(keypad.keyTyped(Qt::Key_Return, "\r"));
    keypad.DisableCharacterReceived();
    EXPECT_FALSE(keypad.keyTyped(Qt::Key_7, "7"));
    EXPECT_FALSE(keypad.keyTyped(Qt::Key_Enter, "\r"));
    EXPECT_EQ(results, std::vector<QString>{"42"});
    EXPECT_EQ(keypad.SelectorValue(), "42");
}

} // namespace
