// The receipt pane and the customer screen on the offscreen platform, over a real store, driven
// through their objectNames with real clicks; their pictures are saved into the build folder.
#include "PaneTestFixture.h"

#include "LineActions.h"
#include "NumericKeypad.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "TicketSecondPageVM.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Shows the receipt pane and the customer screen in real QML windows and checks that what is
// displayed agrees with the ticket. A test fills the ticket, builds a view model, and has Load
// hand it to a window as a property; it then finds parts by objectName, clicks them, and compares
// their texts with the ticket's lines and with totals read through a separate database handle. The
// dialog layer is the window's own, so a keypad action stays pending until its keys are clicked.
// The static QML plugins are imported here so that the engine can find their modules.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

class PaneUiTest : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp(); // then the window's dialog layer and keypad in place of the scripted ones
        // The same host is registered under its concrete type and under its interface, so both
        // lookups reach one set of open dialogs.
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        ctx->Provide<INumericKeypad>(std::make_shared<DialogNumericKeypad>());
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }
    // Withdraws the host from the interface while the context still exists, before the members of
    // this class are destroyed.
    ~PaneUiTest() override { ctx->Provide<IDialogHost>(nullptr); }

    // Returns null when the file fails to load or its root is not a window, so callers assert on
    // the result and print the QML warnings. The view model is passed as a bare pointer and must
    // outlive the window.
    QQuickWindow* Load(const char* file, const char* property, QObject* viewModel)
    {
        auto* root = qml.Load(QUrl::fromLocalFile(QStringLiteral(TILL_SCREENS_TEST_QML_DIR "/") + file),
                              {{QString::fromLatin1(property), QVariant::fromValue(viewModel)}});
        qml.Settle(200);
        return qobject_cast<QQuickWindow*>(root);
    }
    // A missing part records a failure with its name and still returns null, without ending the
    // test.
    QQuickItem* Part(QQuickWindow* window, const QString& name)
    {
        auto* part = FindItem(window->contentItem(), name); // the dialogs' overlay included
        EXPECT_NE(part, nullptr) << name.toStdString();
        return part;
    }
    QString Text(QQuickWindow* window, const QString& row, const char* label)
    {
        auto* rowItem = Part(window, row);
        auto* item = rowItem ? FindItem(rowItem, QString::fromLatin1(label)) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    void Save(QQuickWindow* window, const QString& name)
    {
        // Each picture is taken after a resize and a pause for the layout to follow. The window
        // then goes back to 1366 × 768, so later clicks meet the layout the test began with.
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            window->resize(size);
            qml.Settle(200);
            const QString file = QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR "/") + name + QStringLiteral("-")
                + QString::number(size.width()) + QStringLiteral(".png");
            EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
        }
        window->resize(1366, 768);
        qml.Settle(100);
    }
    // The rows shown match the stored lines, and the totals the stored ticket.
    void ExpectShownAsStored(QQuickWindow* window)
    {
        // Row names count from zero in the order of SalesLines, which leaves deleted lines out:
        // the filled ticket has five lines, shows line0 to line3, and must have no line4.
        const auto lines = ticket->SalesLines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QString row = QStringLiteral("line") + QString::number(i);
            EXPECT_EQ(Text(window, row, "description"), lines[i]->Description()) << i;
            // Comment lines are checked by description alone; items and sub-totals must also show
            // their amount.
            if (lines[i]->Type() != ReceiptLineTypeTexts::Comment) {
                EXPECT_EQ(Text(window, row, "amount"), Tools::FormatToMonetary(lines[i]->AmountInclVAT())) << i;
            }
        }
        EXPECT_EQ(FindItem(window->contentItem(), "line" + QString::number(lines.size())), nullptr); // no more
        // Read from the file and not from the ticket in memory, so a total that was displayed but
        // not stored is caught. Index 0 is the total with VAT and index 1 the one without.
        const auto totals = Totals();
        EXPECT_EQ(Part(window, "Price")->property("text").toString(), Tools::FormatToMonetary(totals[0]));
        EXPECT_EQ(Part(window, "HT")->property("text").toString(), Tools::FormatToMonetary(totals[1]));
    }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    // The view models outlive the windows that show them.
    std::unique_ptr<ReceiptPageVM> pane;
    std::unique_ptr<TicketSecondPageVM> screen;
    // Members are destroyed in reverse order, so the engine goes first, ahead of both view models
    // and the dialog host. Keep it last.
    QmlTestHelper qml;
};

} // namespace

TEST_F(PaneUiTest, TheLinesAreShownSelectedMovedAndChangedOnTheKeypadAsStored)
{
    FillTicket();
    pane = std::make_unique<ReceiptPageVM>(ticket, &order);
    auto* window = Load("PaneWindow.qml", "paneViewModel", pane.get());
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    ExpectShownAsStored(window);
    EXPECT_EQ(Text(window, "line2", "description"), "Sous-total");
    // No line is selected yet, so there is nothing to move.
    EXPECT_FALSE(Part(window, "btnMoveDownOneLine")->isEnabled());

    // Select the first line and move it under the comment.
    Click(Part(window, "line0"));
    EXPECT_EQ(pane->SelectedIndex(), 0);
    EXPECT_TRUE(pane->CommentRelatedKeysEnabled());
    ASSERT_TRUE(Part(window, "btnMoveDownOneLine")->isEnabled());
    Click(Part(window, "btnMoveDownOneLine"));
    qml.Settle(100);
    EXPECT_EQ(Descriptions(), (QStringList{"Bonjour", "Article 1000", "Sous-total", "Article 2000"}));
    // The selection follows the moved line from row 0 to row 1 and does not stay on the row
    // number.
    EXPECT_EQ(pane->SelectedIndex(), 1);
    ExpectShownAsStored(window);

    // A comment line allows no line-value key.
    Click(Part(window, "line0"));
    EXPECT_FALSE(pane->CommentRelatedKeysEnabled());

    // The last item's quantity typed on the keypad, as its key runs it.
    Click(Part(window, "line3"));
    auto quantity = std::make_shared<ActionSetLineQuantity>();
    // The action is started but not awaited: it needs an answer from the keypad, which the clicks
    // below give. Running it to its end at this point would wait for keys that have not been
    // pressed.
    auto pending = pane->ActionsPerformed({quantity}, nullptr);
    // The dialog opens while events are processed, so its keys can be looked up once it is listed
    // here.
    ASSERT_TRUE(WaitUntil([&] { return !host->OpenDialogs().empty(); }));
    qml.Settle(300);
    Save(window, QStringLiteral("receipt-pane-keypad"));
    for (const char* key : {"digit3", "V"}) Click(Part(window, QString::fromLatin1(key)));
    RunTask(std::move(pending));
    qml.Settle(200);
    EXPECT_DOUBLE_EQ(Line(3)->Quantity(), 3);
    EXPECT_EQ(pane->SelectedIndex(), 3);
    EXPECT_TRUE(Part(window, "line3")->property("selected").toBool()); // shown selected after the refresh
    EXPECT_FALSE(Part(window, "line0")->property("selected").toBool());
    ExpectShownAsStored(window);
    // 1 × 10 for item 1000 plus 3 × 4 for item 2000; the deleted 5 × 10 does not count.
    EXPECT_EQ(Part(window, "Price")->property("text").toString(), Tools::FormatToMonetary(22));
    Save(window, QStringLiteral("receipt-pane"));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(PaneUiTest, TheCustomerScreenWelcomesThenShowsTheTicket)
{
    FillTicket();
    // Built without a ticket, which is what brings up the welcome view.
    screen = std::make_unique<TicketSecondPageVM>();
    auto* window = Load("CustomerWindow.qml", "pageViewModel", screen.get());
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_TRUE(Part(window, "welcomeView")->isVisible());
    EXPECT_FALSE(Part(window, "ticketView")->isVisible());
    Save(window, QStringLiteral("customer-screen-welcome"));

    screen->SetTicket(*ticket);
    screen->RefreshSalesLineList(3);
    qml.Settle(100);
    EXPECT_FALSE(Part(window, "welcomeView")->isVisible());
    // 10 for item 1000 plus 4 for item 2000, with the deleted line's 50 left out.
    EXPECT_EQ(Part(window, "TotalAmountIncVAT")->property("text").toString(), Tools::FormatToMonetary(14));
    EXPECT_NE(Part(window, "customerLine3"), nullptr);
    EXPECT_EQ(FindItem(window->contentItem(), QStringLiteral("customerLine4")), nullptr); // the deleted line
    Save(window, QStringLiteral("customer-screen"));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
