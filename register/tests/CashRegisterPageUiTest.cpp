// The register page on the offscreen platform against the stand-in server, driven through its
// objectNames: a deposit typed on the keyboard and a withdrawal tapped on the keypad, read in the
// operations log; the period chosen on the date picker; the tabs of a salesperson without the
// withdrawal and deposit rights. Pictures of each tab at the three screen sizes go into the build
// folder.
#include "NumericKeypad.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "RegisterPageTestSupport.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Runs the register page's real QML in an offscreen window and checks what is shown against what
// is stored. The fixture takes the store and server of the view model tests and puts the QML
// dialog host and keypad in place. Show comes first: it builds the view model, loads the page and
// waits for its layout, and the helpers then find items in that window by objectName. Clicks and
// keys only start work, so the tests wait for its result before reading it.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)

namespace {

class RegisterPageUiTest : public RegisterPageTest {
protected:
    // The base comes first, since it prepares the ctx used here. One host is provided under two
    // types, so that code asking for either gets the same dialogs.
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        ctx->Provide<INumericKeypad>(std::make_shared<DialogNumericKeypad>());
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }
    // The same kind of services as for the view model tests, but with the QML host for the
    // dialogs.
    CashRegisterPageServices UiServices()
    {
        return {&navigation, host, db, std::make_shared<MainPageRegisterSession>()};
    }

    // Loads the page for the asked entry kind and sets window. It returns a value, so it cannot
    // use ASSERT; a failed load is reported and leaves window null, which the tests check before
    // going on.
    std::shared_ptr<CashRegisterPageVM> Show(std::optional<EntryTypeCodes> entryType = std::nullopt)
    {
        auto vm = std::make_shared<CashRegisterPageVM>(entryType, UiServices(), ctx->Shared<INumericKeypad>(),
                                                       ShowTicket());
        // QML gets only a plain pointer to the view model, so the fixture keeps it alive even if
        // the test drops the returned one.
        pages.push_back(vm);
        QObject* root = qml.Load(QUrl::fromLocalFile(TILL_REGISTER_TEST_QML_DIR "/PageWindow.qml"),
                                 {{"pageUrl", QUrl(QStringLiteral("qrc:/Till/Register/CashRegisterPage.qml"))},
                                  {"pageViewModel", QVariant::fromValue<QObject*>(vm.get())}});
        window = qobject_cast<QQuickWindow*>(root);
        EXPECT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
        // The page is in the window's content frame once it is laid out.
        EXPECT_TRUE(window && WaitUntil([&] {
            // The frame can exist before its page does, so visible and wider than 0 is what counts
            // as laid out.
            QQuickItem* frame = FindItem(window, QStringLiteral("contentFrame"));
            auto* shown = frame ? frame->property("item").value<QQuickItem*>() : nullptr;
            return shown && shown->isVisible() && shown->width() > 0;
        }));
        return vm;
    }
    // Waits for the item to become visible, as a tab change or a dialog may take a few turns of
    // the event loop. A missing item fails the test and gives null, which Text turns into an empty
    // string.
    QQuickItem* Part(const QString& name)
    {
        QQuickItem* found = nullptr;
        if (window) WaitUntil([&] { return (found = FindVisibleItem(window->contentItem(), name)) != nullptr; });
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void Click(const QString& name)
    {
        ::Click(Part(name));
    }
    QString Text(const QString& name)
    {
        QQuickItem* item = Part(name);
        return item ? item->property("text").toString() : QString();
    }
    void Save(const QString& name) { qml.SavePictures(window, QStringLiteral(TILL_REGISTER_TEST_OUTPUT_DIR), name); }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::vector<std::shared_ptr<CashRegisterPageVM>> pages;
    // Declared after the view models and so destroyed before them: the QML engine goes while the
    // objects its page points to still exist.
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

// One pass through all four tabs with a single page, so that each step also shows the tab before
// left nothing behind.
TEST_F(RegisterPageUiTest, ADepositTypedOnTheKeyboardAndAWithdrawalOnTheKeypadAreInTheLog)
{
    Grant({"Withdrawal", "Deposit"});
    OpenToday();
    const auto page = Show(EntryTypeCodes::Deposit);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(page->CurrentTab(), int(CashRegisterTabs::Deposit));
    EXPECT_EQ(Text("Title"), "Dépôt");
    Click("motif1"); // "Fond de caisse"
    Save("register-deposit");
    // The deposit's keypad has the keyboard.
    for (const auto key : {Qt::Key_1, Qt::Key_2, Qt::Key_Comma, Qt::Key_5}) QTest::keyClick(window, key);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return Entries(EntryTypeCodes::Deposit).size() == 1; }));
    EXPECT_DOUBLE_EQ(Entries(EntryTypeCodes::Deposit)[0]->Amount, 12.5);

    Click("tabWithdrawal");
    // The result is not checked here, as the next line fails with the title it found.
    WaitUntil([&] { return Text("Title") == "Retrait"; });
    EXPECT_EQ(Text("Title"), "Retrait");
    Click("motif0"); // "Remise en banque"
    Click("OperationDescription");
    // The text ends in a digit on purpose: with the keypad still listening, the 1 would land in
    // the amount.
    for (const QChar c : QStringLiteral("Banque 1")) QTest::keyClick(window, c.toLatin1());
    EXPECT_EQ(page->Withdrawalpage()->Comment(), "Banque 1");
    EXPECT_EQ(page->Withdrawalpage()->GetSelector()->SelectorValue(), "") << "the comment does not feed the amount";
    for (const char* key : {"digit5", "digit0"}) Click(key);
    Save("register-withdrawal");
    Click("V");
    ASSERT_TRUE(WaitUntil([this] { return Entries(EntryTypeCodes::Withdrawal).size() == 1; }));
    EXPECT_EQ(Entries(EntryTypeCodes::Withdrawal)[0]->Description, "Banque 1");
    EXPECT_DOUBLE_EQ(Entries(EntryTypeCodes::Withdrawal)[0]->Amount, -50);

    Click("tabCount");
    Save("register-count");
    // Looked up directly, because Part would wait for the item and fail the test when it is
    // absent.
    EXPECT_EQ(FindVisibleItem(window->contentItem(), "btnConfirm"), nullptr) << "the count records nothing";

    Click("tabLog");
    // The opening, the deposit and the withdrawal.
    WaitUntil([&] { return Text("TotalEntries") == "3"; });
    EXPECT_EQ(Text("TotalEntries"), "3");
    // 12.5 - 50 = -37.5; the opening adds nothing.
    EXPECT_EQ(Text("TotalAmounts"), Tools::FormatToMonetary(-37.5));
    Save("register-log");

    // The period on the date picker: the start on the 20th of the month.
    Click("dpStartButton");
    ASSERT_TRUE(WaitUntil([this] { return FindVisibleItem(window->contentItem(), "day20"); }))
        << qml.Warnings().join('\n').toStdString();
    Save("register-log-calendar");
    Click("day20");
    ASSERT_TRUE(WaitUntil([&] { return page->Operationslogpage()->StartDay() == "2026-12-20"; }));
    EXPECT_EQ(Text("dpStartText"), "20/12/2026");
    // Steps the start on by one day, from the 20th to the 21st.
    Click("dpStartNext");
    WaitUntil([&] { return page->Operationslogpage()->StartDay() == "2026-12-21"; });
    EXPECT_EQ(page->Operationslogpage()->StartDay(), "2026-12-21");
    // The end already stands on today, the last day on offer.
    EXPECT_FALSE(Part("dpEndNext")->isEnabled()) << "no day after today";
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(RegisterPageUiTest, WithoutTheRightsOnlyTheCountAndTheLogAreOffered)
{
    const auto page = Show(EntryTypeCodes::Withdrawal);
    ASSERT_NE(window, nullptr);
    // FindItem also finds hidden items, so null means that the tab was not made at all, not just
    // hidden.
    EXPECT_EQ(FindItem(window->contentItem(), "tabWithdrawal"), nullptr);
    EXPECT_EQ(FindItem(window->contentItem(), "tabDeposit"), nullptr);
    EXPECT_NE(FindVisibleItem(window->contentItem(), "tabCount"), nullptr);
    EXPECT_NE(FindVisibleItem(window->contentItem(), "tabLog"), nullptr);
    // The withdrawal asked for is not allowed, so the page falls back to the first tab there is.
    EXPECT_EQ(page->CurrentTab(), int(CashRegisterTabs::Count));
    Save("register-no-rights");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
