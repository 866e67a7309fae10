// The item browser and the quote list on the offscreen platform with the window's dialog layer,
// driven through their objectNames: the tiles paged, searched and opened; the quote list empty
// and full, its selection, filter, waiting strip and commands. Pictures of both pages, with many
// items or quotes and with none, at the three screen sizes go into the build folder.
#include "QuoteListFixture.h"

#include "CashRegisterReceiptHeader.h"
#include "Config.h"

#include "ArticleStockPage.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

class ItemsQuotesPageTest : public QuoteListTest {
protected:
    ItemsQuotesPageTest()
    {
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        listDialogs = host;
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_SCREENS_TEST_QML_DIR "/TicketListWindow.qml")));
    }
    ~ItemsQuotesPageTest() override
    {
        ctx->Provide<IDialogHost>(nullptr);
    }

    void Show(const char* qmlFile, QObject* viewModel)
    {
        QMetaObject::invokeMethod(
            window, "showPage",
            Q_ARG(QVariant, QVariant(QUrl(QStringLiteral("qrc:/Till/Screens/") + QString::fromLatin1(qmlFile)))),
            Q_ARG(QVariant, QVariant::fromValue<QObject*>(viewModel)));
        qml.Settle(300);
    }
    // The content of the open popup `name`.
    QQuickItem* Popup(const char* name) { return WaitForPopup(window, QString::fromLatin1(name)); }
    // The item named `name` shown anywhere in the window, its popups included.
    QQuickItem* Find(const QString& name) const { return FindInWindow(window, name); }
    QQuickItem* WaitFor(const QString& name) { return WaitForItem(window, name); }
    bool Click(const QString& name)
    {
        const bool clicked = ::Click(WaitFor(name), ClickWhen::Enabled);
        qml.Settle(100);
        return clicked;
    }
    QString Text(const QString& name) const
    {
        QQuickItem* item = Find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    void Save(const char* name)
    {
        qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QString::fromLatin1(name));
        qml.Settle(200);
    }
    std::string Warnings() const { return qml.Warnings().join('\n').toStdString(); }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::shared_ptr<ArticleStockPage> page; // outlive the pages
    std::unique_ptr<DraftListPageVM> list;
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(ItemsQuotesPageTest, TheItemBrowserPagesSearchesAndOpensTheCard)
{
    ASSERT_NE(window, nullptr) << Warnings();
    AddItems(40);
    page = std::make_shared<ArticleStockPage>(db, ctx.launcher, *timers, std::make_shared<ArticleStockPageSize>());
    Show("ArticleStockPage.qml", page.get());
    ASSERT_NE(Find("ArticleStockPage"), nullptr) << Warnings();
    // The tiles follow the window: 8 × 4 at 1366 × 768, so two pages of 40 items.
    ASSERT_TRUE(WaitUntil([&] { return page->MaxPageNumber() == 2; })) << page->MaxPageNumber();
    EXPECT_EQ(Text("txtPageCount"), " / 2");
    EXPECT_EQ(Text("txtInformation"),
              QStringLiteral("Affichage des articles 1 à %1 sur 40.").arg(page->PageSize()));
    EXPECT_TRUE(Find("SearchInput")->hasActiveFocus());
    EXPECT_EQ(Find("EmptyPage"), nullptr);
    Save("articles-many");

    ASSERT_TRUE(Click("btnForward"));
    EXPECT_EQ(Text("txtPageNumber"), "2");
    EXPECT_FALSE(Find("btnForward")->isEnabled());
    ASSERT_TRUE(Click("tile0"));
    ASSERT_EQ(ctx.launcher->urls.size(), 1u);
    EXPECT_TRUE(ctx.launcher->urls[0]
                    .toString(QUrl::FullyEncoded)
                    .endsWith(QStringLiteral("%27%27") + page->SelectedArticle()->No + QStringLiteral("%27%27")));

    // A search that finds nothing, once the typing pauses.
    ASSERT_TRUE(Click("SearchInput"));
    for (const char c : {'z', 'z', 'z'}) QTest::keyClick(window, c);
    WaitUntil([&] { return page->SearchText() == "zzz"; });
    EXPECT_EQ(page->SearchText(), "zzz");
    EXPECT_EQ(page->Max(), 40);
    timers->Advance(Config::timertick_msec);
    WaitUntil([&] { return Find("EmptyPage") != nullptr; });
    EXPECT_NE(Find("EmptyPage"), nullptr);
    EXPECT_EQ(Text("txtInformation"), "Affichage de 0 articles sur 0.");
    EXPECT_EQ(Text("txtPageNumber"), "1");
    EXPECT_FALSE(Find("btnBack")->isEnabled());
    Save("articles-none");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << Warnings();
}

TEST_F(ItemsQuotesPageTest, AnEmptyQuoteListOffersTheNewQuote)
{
    ASSERT_NE(window, nullptr) << Warnings();
    list = MakeList();
    Show("DraftListPage.qml", list.get());
    ASSERT_NE(Find("DraftListPage"), nullptr) << Warnings();
    EXPECT_EQ(Find("TicketsDataGrid"), nullptr);
    EXPECT_EQ(Find("stkSync"), nullptr);
    EXPECT_EQ(Text("txtRegisterName"), "Caisse principale");
    EXPECT_EQ(list->FirstRowHeight(), "60");
    Save("quotes-empty");
    ASSERT_TRUE(Click("CreateTicketButton"));
    EXPECT_EQ(navigation.calls, QStringList({"OpenOrderWithTicket"}));
    EXPECT_NE(std::dynamic_pointer_cast<DraftReceipt>(navigation.lastDocument), nullptr);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << Warnings();
}

TEST_F(ItemsQuotesPageTest, TheQuoteListSelectsFiltersOpensDeletesAndMakesATicket)
{
    ASSERT_NE(window, nullptr) << Warnings();
    AddItems(1);
    for (int i = 1; i <= 12; ++i)
        AddQuote(At(1 + i % 12, 9 + i % 8), qPrintable(QStringLiteral("D%1").arg(i, 4, 10, QLatin1Char('0'))), false,
                 10.0 * i);
    const auto waiting = AddQuote(At(12, 14, 30), nullptr, true, 42);
    CashRegisterReceiptHeader::AddItem(waiting.get(), db->All<Item>().First(), 2, QString(), nullptr);
    waiting->UpdateAmounts();
    list = MakeList();
    Show("DraftListPage.qml", list.get());
    QQuickItem* grid = Find("TicketsDataGrid");
    ASSERT_NE(grid, nullptr) << Warnings();
    // A quote waits to be sent: the strip and the notification on arrival.
    EXPECT_NE(Find("stkSync"), nullptr);
    EXPECT_EQ(Text("notificationContent"), DraftListPageVM::WaitingNotification);
    EXPECT_EQ(Find("OpenTicketButton"), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_0_0") != nullptr; }));
    Save("quotes-many");

    // The newest, the waiting one, selected and opened.
    ASSERT_TRUE(::Click(FindVisibleItem(grid, "cell_0_2")));
    WaitUntil([&] { return list->SelectedTicketNo() == waiting->No; });
    EXPECT_EQ(list->SelectedTicketNo(), waiting->No);
    ASSERT_TRUE(Click("OpenTicketButton"));
    EXPECT_EQ(navigation.calls, QStringList({"OpenOrderWithTicket"}));
    EXPECT_EQ(navigation.lastDocument, waiting);

    // The filter: today's quotes only, then from the day before.
    ASSERT_TRUE(Click("btnDisplayFilters"));
    EXPECT_NE(Find("stkFilters"), nullptr);
    EXPECT_EQ(list->FirstRowHeight(), "150");
    EXPECT_EQ(Text("dpStart"), "12/03/2026");
    const int today = list->Rows().rowCount();
    ASSERT_TRUE(Click("dpStartPrevious"));
    EXPECT_EQ(Text("dpStart"), "11/03/2026");
    EXPECT_GT(list->Rows().rowCount(), today);
    Save("quotes-filters");

    // The oldest listed deleted after "Oui".
    const int before = list->Rows().rowCount();
    const QString last = list->Rows().Rows().back()->No;
    ASSERT_TRUE(::Click(FindVisibleItem(grid, QStringLiteral("cell_%1_0").arg(before - 1))));
    ASSERT_TRUE(WaitUntil([&] { return list->SelectedTicketNo() == last; }));
    ASSERT_TRUE(Click("DeleteTicketButton"));
    QQuickItem* question = Popup("confirmationDialog");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(FindVisibleItem(question, "content")->property("text").toString(),
              "Êtes-vous sûr de vouloir supprimer ce devis ?");
    ASSERT_TRUE(::Click(FindVisibleItem(question, "primaryButton"), ClickWhen::Enabled));
    ASSERT_TRUE(WaitUntil([&] { return list->Rows().rowCount() == before - 1; }));
    EXPECT_FALSE(db->All<DraftReceipt>().Where(Store::Field(&DraftReceipt::No) == last).First());

    // The waiting quote made a ticket: it opens on the order screen and leaves the list.
    ASSERT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); }));
    // The grid rebuilt after the deletion: the deleted last row is gone.
    WaitUntil([&] {
        return !FindVisibleItem(grid, QStringLiteral("cell_%1_0").arg(before - 1)) && FindVisibleItem(grid, "cell_0_2");
    });
    ASSERT_TRUE(::Click(FindVisibleItem(grid, "cell_0_2")));
    ASSERT_TRUE(WaitUntil([&] { return list->SelectedTicketNo() == waiting->No; }));
    ASSERT_TRUE(Click("btnMakeReceipt"));
    ASSERT_TRUE(WaitUntil([&] { return screens->opened.size() == 1; }));
    EXPECT_EQ(screens->opened[0]->SalesLines().size(), 1u);
    EXPECT_FALSE(db->Find<DraftReceipt>(waiting->Id));
    qml.Settle(200);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << Warnings();
}

TEST_F(ItemsQuotesPageTest, AQuoteIsNotPrintedWhileTheRegisterMustBeClosed)
{
    ASSERT_NE(window, nullptr) << Warnings();
    AddQuote(At(12, 9), "D0001");
    OpenedYesterday();
    list = MakeList();
    Show("DraftListPage.qml", list.get());
    QQuickItem* grid = Find("TicketsDataGrid");
    ASSERT_NE(grid, nullptr) << Warnings();
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_0_0") != nullptr; }));
    ASSERT_TRUE(::Click(FindVisibleItem(grid, "cell_0_0")));
    ASSERT_TRUE(WaitUntil([&] { return list->SelectedTicketNo() == "D0001"; }));
    ASSERT_TRUE(Click("PrintTicketButton"));
    EXPECT_EQ(Text("notificationContent"), "Veuillez clôturer votre caisse.");
    EXPECT_TRUE(screens->events.empty());
    EXPECT_TRUE(Find("PrintTicketButton") == nullptr || Find("PrintTicketButton")->isEnabled());
    EXPECT_TRUE(qml.Warnings().isEmpty()) << Warnings();
}
