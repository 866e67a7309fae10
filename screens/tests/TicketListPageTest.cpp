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
    void Save(const char* name)
    {
        for (const auto& [w, h] : {std::pair{1366, 768}, std::pair{1920, 1080}}) {
            window->resize(w, h);
            qml.Settle(200);
            EXPECT_TRUE(window->grabWindow().save(
                QString(TILL_SCREENS_TEST_OUTPUT_DIR "/%1-%2x%3.png").arg(name).arg(w).arg(h)));
        }
        window->resize(1366, 768);
        qml.Settle(100);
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
    vm = std::make_shared<TicketLisPageVM>();
    QQuickItem* page = Show();
    ASSERT_NE(FindVisibleItem(page, "TicketListPage"), nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(FindVisibleItem(page, "TicketsDataGrid"), nullptr);
    Save("ticketlist-empty");
    Click(FindVisibleItem(page, "CreateTicketButton"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(TicketListPageTest, TheGridSelectsFiltersChoosesColumnsAndPrints)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    AddTicket("", QDateTime(QDate(2026, 3, 10), QTime(14, 5), Qt::LocalTime), false, 12.5);
    AddTicket("T000041", QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::LocalTime), true, 48.9);
    AddTicket("T000042", QDateTime(QDate(2026, 3, 10), QTime(11, 15), Qt::LocalTime), true, 7.2);
    vm = std::make_shared<TicketLisPageVM>();
    QQuickItem* page = Show();
    QQuickItem* grid = FindVisibleItem(page, "TicketsDataGrid");
    ASSERT_NE(grid, nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(FindVisibleItem(page, "DeleteTicketButton"), nullptr);

    // The open ticket selected: open and delete offered, not print.
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_0_0") != nullptr; }));
    Click(FindVisibleItem(grid, "cell_0_2"));
    EXPECT_FALSE(vm->SelectedTicketNo().isEmpty());
    qml.Settle(100);
    EXPECT_NE(FindVisibleItem(page, "DeleteTicketButton"), nullptr);
    EXPECT_EQ(FindVisibleItem(page, "btnPrintTicket"), nullptr);

    // The filters: every ticket of today, the validated ones selectable for printing.
    Click(FindVisibleItem(page, "btnDisplayFilters"));
    Click(FindVisibleItem(page, "ToggleValidated"));
    EXPECT_TRUE(vm->DisplayAllTicket());
    EXPECT_EQ(vm->Rows().rowCount(), 3);
    qml.Settle(200);
    Click(FindVisibleItem(grid, "cell_1_0"));
    EXPECT_EQ(vm->SelectedTicketNo(), "T000042");
    Save("ticketlist-filters");

    // The print options of the selected ticket, cancelled.
    Click(FindVisibleItem(page, "btnPrintTicket"));
    ASSERT_TRUE(WaitUntil([&] { return !host->OpenDialogs().empty(); }));
    qml.Settle(300);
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
    qml.Settle(300);
    EXPECT_EQ(FindVisibleItem(dialog, "tbTitle")->property("text").toString(), "Ticket T000042");
    EXPECT_EQ(FindVisibleItem(dialog, "lines")->property("count").toInt(), 1);
    Save("ticket-dialog");
    Click(FindVisibleItem(dialog, "btnClose"));
    RunTask(std::move(shown));

    // A number that no ticket has: an empty ticket, which closes the same way.
    auto empty = TicketDialog::Show("T999999");
    ASSERT_TRUE(WaitUntil([&] { return (dialog = Popup("ticketDialog")) != nullptr; }));
    qml.Settle(300);
    EXPECT_EQ(FindVisibleItem(dialog, "lines")->property("count").toInt(), 0);
    Click(FindVisibleItem(dialog, "btnClose"));
    RunTask(std::move(empty));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
