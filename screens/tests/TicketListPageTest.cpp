// The ticket list page on the offscreen platform with the window's dialog layer: the empty list
// with its new-ticket button, the grid of tickets with a selection, the filter panel, the column
// chooser and the print options of a validated ticket. Pictures go into the build folder.
#include "TicketListFixture.h"

#include "ColumnDisplay.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "TicketDialog.h"
#include "TicketLisPageVM.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

class TicketListPageTest : public TicketListTest {
protected:
    TicketListPageTest()
    {
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_SCREENS_TEST_QML_DIR "/TicketListWindow.qml")));
    }
    ~TicketListPageTest() override { ctx->Provide<IDialogHost>(nullptr); }

    QQuickItem* Show()
    {
        QMetaObject::invokeMethod(window, "showPage",
                                  Q_ARG(QVariant, QVariant(QUrl("qrc:/Till/Screens/TicketListPage.qml"))),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(vm.get())));
        qml.Settle(300);
        return window->contentItem();
    }
    // The item of the open popup `name`.
    QQuickItem* Popup(const char* name)
    {
        for (QObject* popup : window->findChildren<QObject*>(QString::fromLatin1(name)))
            if (popup->property("opened").toBool())
                if (auto* content = popup->property("contentItem").value<QQuickItem*>()) return content->parentItem();
        return nullptr;
    }
    // Pictures at the three screen sizes.
    void Save(const char* name)
    {
        qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QString::fromLatin1(name));
    }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::shared_ptr<TicketLisPageVM> vm; // outlives the page
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(TicketListPageTest, AnEmptyListOffersTheNewTicketThatOpensTheOrderScreen)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    vm = std::make_shared<TicketLisPageVM>(navigation, posting);
    QQuickItem* page = Show();
    ASSERT_NE(FindVisibleItem(page, "TicketListPage"), nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(FindVisibleItem(page, "TicketsDataGrid"), nullptr);
    // The page covers the main window's top bar and has one of the same look: the register and
    // the day's turnover.
    QQuickItem* topBar = FindVisibleItem(page, "ticketListTopBar");
    ASSERT_NE(topBar, nullptr);
    EXPECT_EQ(topBar->mapToScene(QPointF(0, 0)), QPointF(0, 0));
    EXPECT_EQ(topBar->width(), window->width());
    EXPECT_EQ(FindVisibleItem(topBar, "txtRegisterName")->property("text").toString(), "Caisse C1");
    EXPECT_TRUE(FindVisibleItem(topBar, "caJour")->property("text").toString().startsWith("CA Jour : "));
    Save("ticketlist-empty");
    // The empty list says which tickets it would list: the open ones, or those of the period.
    EXPECT_EQ(FindVisibleItem(page, "NoTicketText")->property("text").toString(), "Aucun ticket en cours");
    vm->SetDisplayAllTicket(true);
    WaitUntil([&] {
        QQuickItem* text = FindVisibleItem(page, "NoTicketText");
        return FindVisibleItem(page, "NoTicket") && text
            && text->property("text").toString() == "Aucun ticket sur la période";
    });
    ASSERT_NE(FindVisibleItem(page, "NoTicket"), nullptr);
    EXPECT_EQ(FindVisibleItem(page, "NoTicketText")->property("text").toString(), "Aucun ticket sur la période");
    Click(FindVisibleItem(page, "CreateTicketButton"));
    EXPECT_EQ(navigation.calls, QStringList{"OpenOrderWithTicket"});
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(TicketListPageTest, TheGridSelectsFiltersChoosesColumnsAndPrints)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    AddTicket("", QDateTime(QDate(2026, 3, 10), QTime(14, 5), Qt::LocalTime), false, 12.5);
    AddTicket("T000041", QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::LocalTime), true, 48.9);
    AddTicket("T000042", QDateTime(QDate(2026, 3, 10), QTime(11, 15), Qt::LocalTime), true, 7.2);
    vm = std::make_shared<TicketLisPageVM>(navigation, posting);
    QQuickItem* page = Show();
    QQuickItem* grid = FindVisibleItem(page, "TicketsDataGrid");
    ASSERT_NE(grid, nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(FindVisibleItem(page, "DeleteTicketButton"), nullptr);

    // The open ticket selected: open and delete offered, not print.
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_0_0") != nullptr; }));
    Click(FindVisibleItem(grid, "cell_0_2"));
    EXPECT_FALSE(vm->SelectedTicketNo().isEmpty());
    WaitUntil([&] { return FindVisibleItem(page, "DeleteTicketButton") != nullptr; });
    EXPECT_NE(FindVisibleItem(page, "DeleteTicketButton"), nullptr);
    EXPECT_EQ(FindVisibleItem(page, "btnPrintTicket"), nullptr);

    // The filters: every ticket of today, the validated ones selectable for printing.
    Click(FindVisibleItem(page, "btnDisplayFilters"));
    Click(FindVisibleItem(page, "ToggleValidated"));
    EXPECT_TRUE(vm->DisplayAllTicket());
    EXPECT_EQ(vm->Rows().rowCount(), 3);
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_2_0") != nullptr; }));
    Click(FindVisibleItem(grid, "cell_1_0"));
    WaitUntil([&] { return vm->SelectedTicketNo() == "T000042"; });
    EXPECT_EQ(vm->SelectedTicketNo(), "T000042");
    Save("ticketlist-filters");

    // The print options of the selected ticket, cancelled.
    Click(FindVisibleItem(page, "btnPrintTicket"));
    ASSERT_TRUE(WaitUntil([&] { return !host->OpenDialogs().empty(); }));
    WaitUntil([&] { return !vm->GridEnabled(); });
    EXPECT_FALSE(vm->GridEnabled());
    Save("ticketlist-print");
    host->OpenDialogs().front()->Hide();
    ASSERT_TRUE(WaitUntil([&] { return vm->GridEnabled(); }));
    qml.Settle(300);

    // The column chooser: "Client" hidden.
    Click(FindVisibleItem(page, "btnColumnDisplay"));
    ASSERT_TRUE(WaitUntil([&] { return !host->OpenDialogs().empty(); }));
    qml.Settle(300);
    QQuickItem* overlay = Popup("columnsDisplayDialog");
    ASSERT_NE(overlay, nullptr);
    Click(FindVisibleItem(overlay, "visible2"));
    Save("ticketlist-columns");
    Click(FindVisibleItem(overlay, "btnValidate"));
    ASSERT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty(); }));
    EXPECT_FALSE(vm->Grid()->Column(2).visible);
    EXPECT_FALSE(ColumnDisplay::GetColumnDisplay(ColumnDisplayTypes::Receipt).front()->PK.isEmpty());
    qml.Settle(300);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// On the smallest screen the grid's columns are wider than the page: a scroll bar is shown
// and brings the last column ("Vendeur") into view.
TEST_F(TicketListPageTest, TheLastColumnIsReachedByScrollingOnASmallScreen)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    AddTicket("", QDateTime(QDate(2026, 3, 10), QTime(14, 5), Qt::LocalTime), false, 12.5);
    vm = std::make_shared<TicketLisPageVM>(navigation, posting);
    window->resize(1024, 768);
    QQuickItem* page = Show();
    QQuickItem* grid = FindVisibleItem(page, "TicketsDataGrid");
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_0_0") != nullptr; }));
    qml.Settle(200);
    QQuickItem* bar = FindVisibleItem(grid, "gridHorizontalScrollBar");
    ASSERT_NE(bar, nullptr);
    // In sight without touching the grid first: the style shows the handle of an "always on" bar.
    auto* handle = bar->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(handle, nullptr);
    EXPECT_GT(handle->opacity(), 0.5);
    EXPECT_GE(bar->height(), 16);
    const int last = vm->Grid()->ShownColumnCount() - 1;
    QQuickItem* header = FindVisibleItem(grid, QStringLiteral("header%1").arg(last));
    ASSERT_NE(header, nullptr);
    const auto rightEdge = [&] { return header->mapToItem(grid, QPointF(header->width(), 0)).x(); };
    EXPECT_GT(rightEdge(), grid->width()); // cut before scrolling

    bar->setProperty("position", 1.0 - bar->property("size").toDouble());
    qml.Settle(200);
    EXPECT_LE(rightEdge(), grid->width() + 1);
    EXPECT_TRUE(FindVisibleItem(grid, QStringLiteral("cell_0_%1").arg(last)) != nullptr);
    Save("ticketlist-scrolled");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(TicketListPageTest, TheTicketDialogShowsOneTicketReadOnly)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    auto ticket = AddTicket("T000042", QDateTime(QDate(2026, 3, 10), QTime(11, 15), Qt::LocalTime), true, 7.2);
    db->Write([&] {
        auto line = std::make_shared<CashRegisterReceiptLine>();
        line->Id = NewGuid();
        line->ReceiptNo = ticket->No;
        line->LineNo = 10000;
        line->Type = QStringLiteral("Item");
        line->Description = QStringLiteral("Baguette tradition");
        line->Quantity = 6;
        ticket->Lines.push_back(db->Add(line));
    });
    auto shown = TicketDialog::Show("T000042");
    QQuickItem* dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = Popup("ticketDialog")) != nullptr; }));
    WaitUntil([&] {
        QQuickItem* lines = FindVisibleItem(dialog, "lines");
        return lines && lines->property("count").toInt() == 1;
    });
    EXPECT_EQ(FindVisibleItem(dialog, "tbTitle")->property("text").toString(), "Ticket T000042");
    EXPECT_EQ(FindVisibleItem(dialog, "lines")->property("count").toInt(), 1);
    Save("ticket-dialog");
    Click(FindVisibleItem(dialog, "btnClose"));
    RunTask(std::move(shown));

    // A number that no ticket has: an empty ticket, which closes the same way.
    auto empty = TicketDialog::Show("T999999");
    ASSERT_TRUE(WaitUntil([&] { return (dialog = Popup("ticketDialog")) != nullptr; }));
    WaitUntil([&] {
        QQuickItem* lines = FindVisibleItem(dialog, "lines");
        return lines && lines->property("count").toInt() == 0;
    });
    EXPECT_EQ(FindVisibleItem(dialog, "lines")->property("count").toInt(), 0);
    Click(FindVisibleItem(dialog, "btnClose"));
    RunTask(std::move(empty));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
