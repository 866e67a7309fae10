// The keypad dialog on the offscreen platform, in the window's dialog layer, driven through its
// objectNames with real clicks and keys; its pictures are saved into the build folder.
#include "NumericKeypad.h"

#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "ShellTestFixture.h"
#include "TestSupport.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Checks the number dialog from question to answer, with what it shows in between. AskNumber
// returns a pending task and the popup opens without that task being awaited, so a test keeps it,
// finds the popup with Open(), works the keys and only then hands the task to RunTask for the text
// or nullopt. Popups close with a transition, so a test waits for the window to be clear before it
// asks again or reads the QML warnings, which must be empty at its end.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)

namespace {

// How long a dialog's answer is waited for: a click that went astray fails the test at once
// instead of leaving it waiting for an answer that never comes.
constexpr int kAnswerMs = 5000;

// Finds an item of the dialog by its objectName. A name found nowhere is recorded as a failed
// expectation and gives null.
QQuickItem* Part(QObject* root, const char* name)
{
    auto* part = root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    // findChild follows QObject parents, which need not match the visual tree of a QML scene, so a
    // name it misses is looked for again with FindItem, starting from the item named Selector.
    if (!part && root)
        if (auto* pad = root->findChild<QQuickItem*>(QStringLiteral("Selector")))
            part = FindItem(pad, QString::fromLatin1(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
}

// Reads the box's "shown" property, the text as displayed: a masked box gives its dots, not the
// digits.
QString Shown(QObject* dialog, const char* box)
{
    return Part(dialog, box)->property("shown").toString();
}

class KeypadDialogTest : public ShellTest {
protected:
    KeypadDialogTest()
    {
        // The one host is provided under its own type and under the interface, so lookups by
        // either type reach the same object.
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        window = qml.Load(QUrl::fromLocalFile(TILL_REGISTER_TEST_QML_DIR "/TestWindow.qml"));
    }
    // Runs before the members are destroyed, so the context gives up the interface while the host
    // still exists.
    ~KeypadDialogTest() override { ctx->Provide<IDialogHost>(nullptr); }

    // The popup appears some time after AskNumber, hence the wait. If it never comes, the
    // expectation fails and null is returned, which the caller has to check.
    QObject* Open()
    {
        EXPECT_TRUE(WaitUntil([this] { return FindOpenPopup(window, "keypadDialog") != nullptr; }));
        return FindOpenPopup(window, "keypadDialog");
    }
    // The ASSERT leaves only this helper, not the test that called it. Saving does not create the
    // output folder, so it must already exist.
    void Save(const char* name)
    {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        ASSERT_NE(quickWindow, nullptr);
        EXPECT_TRUE(quickWindow->grabWindow().save(QStringLiteral(TILL_REGISTER_TEST_OUTPUT_DIR "/") + name));
    }

    // Declared before qml and so destroyed after it: the QML engine is gone before the test lets
    // go of the host.
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    QmlTestHelper qml;
    QObject* window = nullptr;
    DialogNumericKeypad keypad;
};

} // namespace

TEST_F(KeypadDialogTest, APriceIsTypedWithTwoDecimalsAndCloseGivesNone)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    KeypadRequest price;
    price.title = "Prix unitaire";
    price.InitialValue = "12,5";
    price.Money = true;
    auto pending = keypad.AskNumber(price);
    QObject* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Part(dialog, "Title")->property("text").toString(), "Prix unitaire");
    EXPECT_EQ(Shown(dialog, "Result"), "12,5");
    EXPECT_FALSE(Part(dialog, "ResultPwd")->isVisible());
    EXPECT_FALSE(Part(dialog, "btnplusminus")->isVisible());
    EXPECT_EQ(Part(dialog, "comma")->property("text").toString(), ",");
    for (const char* key : {"digit0", "digit1", "digit5", "digit9", "comma", "back", "CE", "V", "btnClose"}) {
        EXPECT_GE(Part(dialog, key)->height(), 48) << key;
        EXPECT_GE(Part(dialog, key)->width(), 48) << key;
    }
    EXPECT_EQ(Part(dialog, "digit7")->property("text").toString(), "7");

    // The first digit replaces the initial value instead of extending it: "12,5" becomes "1", then
    // "1,", "1,9" and "1,95", where the last 5 changes nothing.
    for (const char* key : {"digit1", "comma", "digit9", "digit5", "digit5"}) Click(Part(dialog, key));
    EXPECT_EQ(Shown(dialog, "Result"), "1,95"); // the third decimal refused
    Save("keypad-price.png");
    Click(Part(dialog, "V"));
    EXPECT_EQ(RunTask(std::move(pending), kAnswerMs), QString("1,95"));
// Both the host's list and the screen must be clear, so that the next Open() finds the second
// dialog and not the first one still closing.
EXPECT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); }));

    auto closed = keypad.AskNumber(price);
    QObject* again = Open();
    Click(Part(again, "digit3"));
    // Closing drops what was typed: the answer is nullopt, neither "3" nor the initial "12,5".
    Click(Part(again, "btnClose"));
    EXPECT_EQ(RunTask(std::move(closed), kAnswerMs), std::nullopt);
    ASSERT_TRUE(WaitUntil([this] { return !AnyPopupShown(window); }));

    // Escape closes it too, without a value.
    auto escaped = keypad.AskNumber(price);
    ASSERT_NE(Open(), nullptr);
    // The key is sent to the window, not to an item, so it also checks that the open dialog
    // receives the keyboard.
    QTest::keyClick(qobject_cast<QWindow*>(window), Qt::Key_Escape);
    EXPECT_EQ(RunTask(std::move(escaped), kAnswerMs), std::nullopt);
    // The closing transition ends before the warnings are read.
    ASSERT_TRUE(WaitUntil([this] { return !AnyPopupShown(window); }));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(KeypadDialogTest, AMaskedCodeIsTypedOnTheKeyboard)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    KeypadRequest code;
    code.HideValue = true;
    code.DisableComma = true;
    code.showclosebtn = false;
    auto pending = keypad.AskNumber(code);
    QObject* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Part(dialog, "Title")->isVisible());
    EXPECT_FALSE(Part(dialog, "Result")->isVisible());
    EXPECT_TRUE(Part(dialog, "ResultPwd")->isVisible());
    EXPECT_FALSE(Part(dialog, "comma")->isVisible());
    EXPECT_FALSE(Part(dialog, "btnClose")->isVisible());
    // The 0 key takes the whole bottom row.
    EXPECT_GT(Part(dialog, "digit0")->width(), 2 * Part(dialog, "digit1")->width());

    auto* quickWindow = qobject_cast<QWindow*>(window);
    // Six keys give four dots: with DisableComma both the comma and the point are ignored.
    for (const char c : std::string("12,.34")) QTest::keyClick(quickWindow, c);
    EXPECT_EQ(Shown(dialog, "ResultPwd"), "●●●●");
    Save("keypad-masked.png");
    // Backspace takes "1234" to "123", 5 makes it "1235", and Return confirms as V does. The
    // answer holds the real digits although the box shows dots.
    QTest::keyClick(quickWindow, Qt::Key_Backspace);
    QTest::keyClick(quickWindow, Qt::Key_5);
    QTest::keyClick(quickWindow, Qt::Key_Return);
    EXPECT_EQ(RunTask(std::move(pending), kAnswerMs), QString("1235"));
    // The closing transition ends before the warnings are read.
    ASSERT_TRUE(WaitUntil([this] { return !AnyPopupShown(window); }));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(KeypadDialogTest, TheSignKeyAndAnErrorAreShown)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    KeypadRequest discount;
    discount.title = "Modifier le montant remise facture";
    discount.displayplusminus = true;
    discount.InitialValue = "-5";
    discount.Money = true;
    auto pending = keypad.AskNumber(discount);
    QObject* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Part(dialog, "btnplusminus")->isVisible());
    // The sign key turns "-5" into "5" and does not count as the first key typed.
    Click(Part(dialog, "btnplusminus"));
    EXPECT_EQ(Shown(dialog, "Result"), "5");
    Click(Part(dialog, "digit7")); // still the first key to change it: replaces it
    EXPECT_EQ(Shown(dialog, "Result"), "7");
    Click(Part(dialog, "CE"));
    Click(Part(dialog, "comma"));
    // The refused V leaves the dialog open and the task pending, so the same question can still be
    // answered below.
    Click(Part(dialog, "V")); // a lone separator does not read
    EXPECT_TRUE(Part(dialog, "errorText")->isVisible());
    EXPECT_EQ(Part(dialog, "errorText")->property("text").toString(), Selector::NotANumber);
    Save("keypad-error.png");
    // CE removes the error message along with the lone comma, and typing starts again from empty.
    Click(Part(dialog, "CE"));
    EXPECT_FALSE(Part(dialog, "errorText")->isVisible());
    Click(Part(dialog, "digit8"));
    // Pressed after the digit, the sign key makes "8" into "-8", and the sign is part of the
    // answer.
    Click(Part(dialog, "btnplusminus"));
    Click(Part(dialog, "V"));
    EXPECT_EQ(RunTask(std::move(pending), kAnswerMs), QString("-8"));
    // The closing transition ends before the warnings are read.
    ASSERT_TRUE(WaitUntil([this] { return !AnyPopupShown(window); }));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
