// The payment screen on the offscreen platform: it loads without warnings, a tap on a method
// records the amount the keypad proposes, and its pictures (cash, terminal wait, points) are
// saved into the build folder at the window sizes of the till and in the order screen's frame.
#include "PaymentTestSupport.h"

#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "TerminalSimulator.h"
#include "ToolsFormat.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Runs the payment screen in a QML window and checks the payments its buttons record, at several
// window sizes. A test prepares the ticket and the view model first, then Show binds that view
// model to a new window, clicks act on it, and the outcome is read from the stored payments, the
// view model and the texts on show. The window must be closed before its view model is replaced,
// so loops begin with CloseWindow. Card tests use a simulated terminal that stays silent, which
// holds the waiting dialog open until the test deals with it.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

class PaymentPageQmlTest : public PaymentTest {
protected:
    void SetUp() override
    {
        PaymentTest::SetUp();
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        // A fixed symbol, so that the amounts on the screen and the expected texts are formatted
        // alike.
        ctx->Provide(std::make_shared<Tools::CurrencySymbolSource>([]() -> std::optional<QString> { return "€"; }));
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }
    // Can be called with no window open: deleting null does nothing, and the pointer is reset so
    // that a later Show or TearDown does not delete it twice. The pause lets remaining events run
    // before the view model changes.
    void CloseWindow()
    {
        delete window;
        window = nullptr;
        qml.Settle(50);
    }
    // The order matters: the window goes first because it is bound to the view model, then the
    // dialog host is withdrawn, and the base fixture is taken down last.
    void TearDown() override
    {
        CloseWindow();
        ctx->Provide<IDialogHost>(nullptr);
        PaymentTest::TearDown();
    }
    // Binds whatever view model is current at the call, so Ticket, EnableLoyalty and MakeScreen
    // have to come before it. If loading fails, the assertion leaves this helper but not the test.
    void Show(int width, int height)
    {
        delete window;
        window = qml.Load(QUrl::fromLocalFile(TILL_SCREENS_TEST_QML_DIR "/PaymentTestWindow.qml"),
                          {{"paymentViewModel", QVariant::fromValue(vm.get())}, {"width", width}, {"height", height}});
        ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
        qml.Settle(200);
    }
    void Save(const QString& name)
    {
        qml.Settle(300);
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        ASSERT_NE(quickWindow, nullptr);
        EXPECT_TRUE(quickWindow->grabWindow().save(QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR "/") + name));
    }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    QmlTestHelper qml;
    // Owned by the fixture, which deletes it in Show or CloseWindow; null while no window is open.
    QObject* window = nullptr;
};

// The screens of a till, and the order screen's action frame on the two smaller ones.
const std::vector<std::pair<int, int>> kSizes{{1024, 768}, {1366, 768}, {1920, 1080}, {820, 690}, {540, 690}};

// Keeps the pictures of different sizes apart: {820, 690} gives "-820x690.png".
QString Suffix(const std::pair<int, int>& size)
{
    return QStringLiteral("-%1x%2.png").arg(size.first).arg(size.second);
}

} // namespace

TEST_F(PaymentPageQmlTest, ACashTapRecordsWhatTheKeypadProposes)
{
    for (const auto& size : kSizes) {
        CloseWindow(); // before its view model goes
        Ticket({{"A1", 12.5}, {"A3", 7.5}});
        Show(size.first, size.second);
        // 12.5 + 7.5: the keypad opens with the full amount due.
        EXPECT_EQ(FindItem(window, "txtAmount")->property("text").toString(), Tools::FormatToMonetary(20));
        // The first digit replaces the proposed 20 and is not appended to it, which is why 5 is
        // recorded below and leaves 15.
        Click(FindItem(window, "digit5"));
        Click(FindItem(window, "paymentMethod_ESP"));
        qml.Settle(100);
        EXPECT_EQ(Payments(), (std::vector<std::pair<QString, double>>{{kCash, 5}}));
        EXPECT_EQ(FindItem(window, "paymentAmountString")->property("text").toString(), Tools::FormatToMonetary(15));
        // Typing 20 against the 15 still due overpays by 5, so the change button has to appear.
        Click(FindItem(window, "digit2"));
        Click(FindItem(window, "digit0"));
        Click(FindItem(window, "paymentMethod_ESP"));
        qml.Settle(100);
        EXPECT_TRUE(FindItem(window, "btnRendreMonnaie")->isVisible());
        // A touch target of at least 48 by 48, checked at each window size because the layout
        // adapts. The second cash payment is what puts the change button on show for this check.
        for (const char* name : {"paymentMethod_ESP", "btnRendreMonnaie", "btnValidateTicket", "deletePayment0"}) {
            EXPECT_GE(FindItem(window, name)->height(), 48) << name;
            EXPECT_GE(FindItem(window, name)->width(), 48) << name;
        }
        Save(QStringLiteral("payment-cash") + Suffix(size));
        Click(FindItem(window, "btnRendreMonnaie"));
        qml.Settle(100);
        EXPECT_EQ(vm->LeftToPay(), 0);
    }
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(PaymentPageQmlTest, TheTerminalWaitAndThePointsButton)
{
    TerminalScript silent;
    silent.fault = TerminalScript::Fault::Silence;
    // The simulator must live until the end of the test, and its port has to be set before the
    // card button is tapped.
    auto sim = TerminalSimulator::StartTcp(silent);
    SetCardPort(sim->Port());
    for (const auto& size : kSizes) {
        CloseWindow();
        Ticket({{"A1", 20}, {"A3", 10}});
        EnableLoyalty(8);
        // Loyalty is switched on after Ticket, so the view model is built again to start with the
        // points method, and before Show so that the window gets the new one.
        MakeScreen();
        Show(size.first, size.second);
        EXPECT_TRUE(FindItem(window, "paymentMethod_FID") != nullptr);
        Save(QStringLiteral("payment-points") + Suffix(size));

        Click(FindItem(window, "paymentMethod_CB"));
        ASSERT_TRUE(WaitUntil([&] { return FindItem(window, "cancelTpeButton") != nullptr; }));
        ASSERT_TRUE(vm->TerminalBusy());
        Save(QStringLiteral("payment-terminal") + Suffix(size));
        // Cancel asks first; "Non" goes back to the wait.
        Click(FindItem(window, "cancelTpeButton"));
        // The button is looked up again at each attempt, since the question may not exist yet or
        // may exist without being visible.
        ASSERT_TRUE(WaitUntil([&] {
            auto* yes = FindItem(window, "primaryButton");
            return yes && yes->isVisible();
        }));
        Save(QStringLiteral("payment-terminal-cancel") + Suffix(size));
        Click(FindItem(window, "closeButton"));
        // The cancel button being there again shows that the terminal wait survived the refusal.
        ASSERT_TRUE(WaitUntil([&] { return FindItem(window, "cancelTpeButton") != nullptr; }));
        // Ends the wait left open by the silent terminal before the next size closes the window.
        for (const auto& dialog : host->OpenDialogs()) dialog->Hide();
        qml.Settle(200);
    }
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// The points method leaves the screen once the customer's points are spent: the other methods
// keep a button each, side by side, and the card can still be chosen.
TEST_F(PaymentPageQmlTest, AfterAPointsPaymentEveryOtherMethodKeepsItsButton)
{
    TerminalScript silent;
    silent.fault = TerminalScript::Fault::Silence;
    auto sim = TerminalSimulator::StartTcp(silent);
    SetCardPort(sim->Port());
    // With the cheque added, three methods remain once points are gone, enough to reveal buttons
    // that overlap.
    db->Write([&] { AddMethod("m-cheque", "CHQ", QStringLiteral("Chèque"), QString(), QString()); });
    Ticket({{"A1", 20}, {"A3", 10}});
    EnableLoyalty(8);
    MakeScreen();
    Show(820, 690);
    ASSERT_NE(FindItem(window, "paymentMethod_FID"), nullptr);
    Click(FindItem(window, "paymentMethod_FID"));
    qml.Settle(300);
    // The ticket comes to 30, but the customer has 8 in points, so a tap without typing records 8.
    ASSERT_EQ(Payments(), (std::vector<std::pair<QString, double>>{{kPoints, 8}}));
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    auto* root = quickWindow->contentItem();
    // Looks for a visible item, because a hidden button could still be present in the item tree.
    EXPECT_EQ(FindVisibleItem(root, "paymentMethod_FID"), nullptr);
    std::vector<QRectF> buttons;
    for (const char* code : {"paymentMethod_CB", "paymentMethod_CHQ", "paymentMethod_ESP"}) {
        QQuickItem* button = FindVisibleItem(root, code);
        ASSERT_NE(button, nullptr) << code;
        // Scene coordinates make buttons comparable even if they have different parents.
        const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_GE(rect.width(), 100) << code;
        // Compares with the buttons already collected, so each pair is tested once.
        for (const QRectF& other : buttons) EXPECT_FALSE(rect.intersects(other)) << code;
        buttons.push_back(rect);
    }
    qml.SavePictures(quickWindow, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QStringLiteral("payment-after-points"));
    Click(FindVisibleItem(root, "paymentMethod_CB"));
    // 22 is still due after the points, so the card payment must be able to start.
    EXPECT_TRUE(WaitUntil([&] { return vm->TerminalBusy(); }));
    for (const auto& dialog : host->OpenDialogs()) dialog->Hide();
    qml.Settle(200);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
