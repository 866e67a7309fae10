// The home page on the offscreen platform, driven through its objectNames with real clicks: the
// signed-out welcome, a salesperson's day with both views and the revenue chart, a salesperson
// without rights, and a new till's first day. Pictures at the three screen sizes go into the build
// folder.
#include "HomeTestSupport.h"

#include "Config.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

// Shows the home page in a real window on top of the sales data of HomeTest, then reads and clicks
// its items by object name. Each test fills the register, grants rights and signs in as needed
// before Show() builds the view model and loads the window, since the page is made for the session
// as it stands. Layout and figures arrive later, so a test first waits for a known text or size
// and then checks it, which gives a readable message when the wait runs out. Clicks are checked
// through the recorded navigation calls or the dialog host, and each test ends by requiring that
// QML gave no warnings.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)

namespace {

// Owns the window, the QML engine and the view models, and has to take them down in that order
// because the QML items point into the view models.
class HomePageTest : public HomeTest {
protected:
    HomePageTest()
    {
        // One host is provided under both types, so a dialog opened through the interface appears
        // in the list that the tests read from host.
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }
    ~HomePageTest() override
    {
        // The window goes first, while the engine and the view models it is bound to still exist.
        // Settling then lets pending deletions run before the host is withdrawn from the context.
        delete window;
        qml.Settle(20);
        ctx->Provide<IDialogHost>(nullptr);
    }

    // The page for the session as it stands, in a window of 1366 x 768.
    std::shared_ptr<HomePageVM> Show()
    {
        // A second call replaces the window. The earlier view model stays in pages, so nothing
        // still bound to it is left dangling.
        delete window;
        window = nullptr;
        auto vm = Home();
        pages.push_back(vm);
        QObject* root = qml.Load(QUrl::fromLocalFile(TILL_REGISTER_TEST_QML_DIR "/PageWindow.qml"),
                                 {{"pageUrl", QUrl(QStringLiteral("qrc:/Till/Register/HomePage.qml"))},
                                  {"pageViewModel", QVariant::fromValue(static_cast<QObject*>(vm.get()))}});
        // The result is null when loading failed. The expectation below prints the QML warnings,
        // and the callers stop at their own ASSERT_NE.
        window = qobject_cast<QQuickWindow*>(root);
        EXPECT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
        // The page is in the window's content frame once it is laid out.
        EXPECT_TRUE(window && WaitUntil([&] {
            // The frame's item is the page it has loaded. A width above zero means it has been
            // laid out; before that, items could be missing or have no size to click.
            QQuickItem* frame = FindItem(window, QStringLiteral("contentFrame"));
            auto* shown = frame ? frame->property("item").value<QQuickItem*>() : nullptr;
            return shown && shown->isVisible() && shown->width() > 0;
        }));
        return vm;
    }
    // Returns null without failing, so it serves to check that an item is absent as well. The
    // second search starts one level higher to reach dialogs in the window's overlay.
    QQuickItem* Visible(const QString& name) const
    {
        QQuickItem* found = window ? FindVisibleItem(window->contentItem(), name) : nullptr;
        if (!found && window) found = FindVisibleItem(window->contentItem()->parentItem(), name);
        return found;
    }
    // Unlike Visible, a missing item is a failure here. That matters when the expected text is
    // empty, since the fallback is an empty string too.
    QString Text(const QString& name) const
    {
        QQuickItem* item = Visible(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item ? item->property("text").toString() : QString();
    }
    // Waits until the visible item `name` shows `text`.
    bool WaitForText(const QString& name, const QString& text)
    {
        // The item is looked up again on each try, as it may not exist yet or may be replaced
        // while the page loads.
        return WaitUntil([&] {
            QQuickItem* item = Visible(name);
            return item && item->property("text").toString() == text;
        });
    }
    void Save(const QString& name) { qml.SavePictures(window, QStringLiteral(TILL_REGISTER_TEST_OUTPUT_DIR), name); }
    // A salesperson's day: yesterday and today's tickets, and revenue since the summer.
    void ADayOfSales()
    {
        FillRegister();
        const QDateTime yesterday = kNow.addDays(-1);
        // Three tickets a minute apart with one item each, so yesterday counts 3 tickets and 3
        // items, for V1 and for the register.
        for (int i = 0; i < 3; ++i) Sell("V1", yesterday.addSecs(60 * i), {{"CAFE", 1, 20}});
        // Today V1 sells 2, then 3, then 1 + 2 items: 3 tickets and 8 items. V2's single ticket
        // counts only in the register's view, which then has 4.
        Sell("V1", kNow.addSecs(-5000), {{"CAFE", 2, 20}});
        Sell("V1", kNow.addSecs(-4000), {{"TASSE", 3, 5}});
        Sell("V2", kNow.addSecs(-3000), {{"TASSE", 4, 5}, {"CAFE", 1, 20}});
        Sell("V1", kNow.addSecs(-2000), {{"CAFE", 1, 20}, {"TASSE", 2, 5}});
        const double months[] = {1840.5, 2310, 1695.25, 2980, 3420.75, 0};
        // The months run from 6 to 11, with V1 on the even steps and V2 on the odd ones, so each
        // has a share of the register's revenue. The last month is zero.
        for (int m = 0; m < 6; ++m) Revenue(m % 2 ? "V2" : "V1", 2026, 6 + m, months[m]);
    }

    // Members are destroyed in reverse order, so qml and its engine go before the view models and
    // this host.
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::vector<std::shared_ptr<HomePageVM>> pages; // outlive the windows that show them
    QmlTestHelper qml;
    // A plain pointer that Show() and the destructor delete; it is null until the first Show().
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(HomePageTest, SignedOutTheWelcomeIsShown)
{
    FillRegister();
    Show();
    ASSERT_NE(window, nullptr);
    WaitForText("welcomeRegister", "Caisse C1");
    EXPECT_NE(Visible("gridNotLoggedContent"), nullptr);
    EXPECT_EQ(Visible("gridLoggedContent"), nullptr);
    EXPECT_EQ(Text("welcomeRegister"), "Caisse C1");
    // The register's button belongs to the signed-in content, so nobody can start an opening from
    // the welcome.
    EXPECT_EQ(Visible("btnOpening"), nullptr);
    Save("home-signed-out");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(HomePageTest, ASalespersonSeesTheDayAgainstYesterdayInBothViewsAndOpensTheRegister)
{
    ADayOfSales();
    Grant("V1", {"View My Statistics", "View Cash Register Statistics", "Open Cash Register"});
    SignIn("V1");
    // The state of the register decides which of the two buttons is shown: closed, it offers the
    // opening and hides the closing.
    session->opened = false;
    const auto home = Show();
    ASSERT_NE(window, nullptr);
    WaitForText("fig3", "8");
    // The chart gets its width after the figures do. Waiting for it keeps the picture from showing
    // a chart that is not laid out.
    WaitUntil([&] {
        QQuickItem* chart = Visible("chartCanvas");
        return chart && chart->width() > 300;
    });
    EXPECT_EQ(Visible("gridNotLoggedContent"), nullptr);
    EXPECT_EQ(Visible("btnClosing"), nullptr);
    // Own view: 3 -> 3 tickets, 3 -> 8 items.
    EXPECT_EQ(Text("fig2"), "3");
    // As many tickets as yesterday: no change gives an empty text, not a rate of zero.
    EXPECT_EQ(Text("figRates2"), "");
    EXPECT_EQ(Text("fig3"), "8");
    // (8 - 3) / 3 = 1.6667, shown as a rise of 166,67 %.
    EXPECT_EQ(Text("figRates3"), "▲166,67 %");
    EXPECT_EQ(Visible("fig2Caisse"), nullptr) << "the register's view is behind its pivot item";
    // The chart is laid out for its border.
    QQuickItem* canvas = Visible("chartCanvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_GT(canvas->width(), 300);
    EXPECT_GT(home->Chart()->Bars()->rowCount(), 0);
    Save("home-own-statistics");

    ASSERT_TRUE(Click(Visible("pviCRStats")));
    // The register's view is filled after the click on its pivot item, so its texts cannot be read
    // straight away.
    WaitForText("figRates2Caisse", "▲33,00 %");
    WaitUntil([&] { return Visible("chartCanvasCaisse") != nullptr; });
    EXPECT_EQ(home->CurrentPivot(), "register");
    EXPECT_EQ(Text("fig2Caisse"), "4");
    EXPECT_EQ(Text("figRates2Caisse"), "▲33,00 %");
    EXPECT_NE(Visible("chartCanvasCaisse"), nullptr);
    Save("home-register-statistics");

    ASSERT_TRUE(Click(Visible("btnOpening")));
    // The button asks the navigation for the opening and does nothing more; the recorder leaves
    // the home page in place.
    EXPECT_EQ(navigation.calls, QStringList{"ShowOpening"});
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(HomePageTest, WithoutTheRightsTheButtonAnswersActionNonAutorisee)
{
    ADayOfSales();
    // V2 has sales today but was granted nothing, so it is the missing right that hides the
    // figures and not a lack of data.
    SignIn("V2");
    session->opened = true;
    Show();
    ASSERT_NE(window, nullptr);
    WaitForText("MyStatsNoPermissionText", Config::noPermissionAction);
    EXPECT_EQ(Visible("pviMyStats"), nullptr);
    EXPECT_EQ(Visible("pviCRStats"), nullptr);
    EXPECT_EQ(Text("MyStatsNoPermissionText"), Config::noPermissionAction);
    // The closing button stays visible without the right. The refusal comes as a dialog after the
    // click, and no navigation is asked for.
    ASSERT_TRUE(Click(Visible("btnClosing")));
    ASSERT_TRUE(WaitUntil([this] { return !host->OpenDialogs().empty(); }));
    // The dialog is in the host's list before its popup is on screen. Without this wait the
    // picture could miss it.
    WaitUntil([this] { return AnyPopupShown(window); });
    EXPECT_TRUE(navigation.calls.isEmpty());
    Save("home-no-rights");
    // The dialog is hidden and its popup gone before the test ends, so the window is not deleted
    // with a dialog still open.
    host->OpenDialogs().front()->Hide();
    WaitUntil([this] { return !AnyPopupShown(window); });
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(HomePageTest, ANewTillsFirstDayShowsZerosAndTheBaseLine)
{
    FillRegister();
    Grant("V1", {"View My Statistics", "View Cash Register Statistics", "Close Cash Register"});
    SignIn("V1");
    session->opened = true;
    const auto home = Show();
    ASSERT_NE(window, nullptr);
    WaitForText("tbCRTotalAmount", "0,00 €");
    EXPECT_EQ(Text("fig1"), "0");
    EXPECT_EQ(Text("fig4"), "0,00 €");
    EXPECT_EQ(Text("tbCRTotalAmount"), "0,00 €");
    // Without revenue the chart still has its base line, and no bar for the empty months.
    EXPECT_EQ(home->Chart()->Lines()->rowCount(), 1);
    EXPECT_EQ(home->Chart()->Bars()->rowCount(), 0);
    Save("home-first-day");
    ASSERT_TRUE(Click(Visible("btnClosing")));
    EXPECT_EQ(navigation.calls, QStringList{"ShowClose"});
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// At 1024 x 768 a long item name in the month's best sales and the last ticket is shown whole,
// on two lines, not cut.
TEST_F(HomePageTest, ALongItemNameIsShownWholeOnTheSmallScreen)
{
    ADayOfSales();
    db->Write([&] { items.at("CAFE")->Description = QStringLiteral("Limonade artisanale aux agrumes 75cl"); });
    Grant("V1", {"View My Statistics"});
    SignIn("V1");
    Show();
    ASSERT_NE(window, nullptr);
    const QQuickItem* bestSelling = Visible(QStringLiteral("MonthBestSellingList"));
    // The width at the first size is kept so that the wait below can tell the new layout from the
    // old one.
    const qreal wideWidth = bestSelling ? bestSelling->width() : 0;
    window->resize(1024, 768);
    // Laid out again at the new width: every row title of both lists shown whole.
    WaitUntil([&] {
        // Until the width changes, the rows still have the wide layout, where the long name may
        // fit anyway and end the wait too early.
        if (!bestSelling || bestSelling->width() == wideWidth) return false;
        for (const char* list : {"MonthBestSellingList", "LastSoldItems"}) {
            QQuickItem* view = Visible(QString::fromLatin1(list));
            if (!view) return false;
            int rows = 0;
            // The titles sit at varying depths inside the rows, so the whole item tree is walked
            // with a list of items still to visit.
            std::vector<QQuickItem*> pending{view};
            while (!pending.empty()) {
                QQuickItem* item = pending.back();
                pending.pop_back();
                if (item->objectName() == QLatin1String("rowTitle") && item->isVisible()) {
                    if (item->property("truncated").toBool()) return false;
                    ++rows;
                }
                for (QQuickItem* child : item->childItems()) pending.push_back(child);
            }
            // A list without rows is not ready yet. Otherwise it would pass for one in which
            // nothing is cut.
            if (rows == 0) return false;
        }
        return true;
    });
    // The same walk again with expectations: when the wait ran out, this names the list and prints
    // the title that is cut.
    for (const char* list : {"MonthBestSellingList", "LastSoldItems"}) {
        SCOPED_TRACE(list);
        QQuickItem* view = Visible(QString::fromLatin1(list));
        ASSERT_NE(view, nullptr);
        int rows = 0;
        std::vector<QQuickItem*> pending{view};
        while (!pending.empty()) {
            QQuickItem* item = pending.back();
            pending.pop_back();
            if (item->objectName() == QLatin1String("rowTitle") && item->isVisible()) {
                ++rows;
                EXPECT_FALSE(item->property("truncated").toBool()) << item->property("text").toString().toStdString();
            }
            for (QQuickItem* child : item->childItems()) pending.push_back(child);
        }
        // Guards against a check that passes only because no title was found.
        EXPECT_GT(rows, 0);
    }
    Save("home-long-name");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
