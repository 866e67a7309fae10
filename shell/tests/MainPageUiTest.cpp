// The main page on the offscreen platform: its bar clicked through by objectNames, the pages it
// shows, the bars and the focus sink, with pictures at both screen sizes.
#include "MainPageFixture.h"

#include "QmlDialogHost.h"
#include "QmlTestHelper.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Several items can share an objectName, so a visible one is preferred. With none visible it falls
// back to the first match, which lets a test ask a hidden item for isVisible() and get false. The
// result is null only when the name is not in the tree at all.
QQuickItem* Find(QObject* root, const QString& name)
{
    for (auto* item : root->findChildren<QQuickItem*>(name))
        if (item->isVisible()) return item;
    return root->findChild<QQuickItem*>(name);
}

// The title of the page the content frame shows.
QString ShownTitle(QObject* window)
{
    // Goes from the frame to the object in its "item" property and searches the title inside that
    // page only. Each missing step gives an empty string instead of a crash, so this can be polled
    // while one page replaces another.
    auto* content = window->findChild<QQuickItem*>("ContentPage");
    if (!content) return {};
    auto* shown = content->property("item").value<QObject*>();
    auto* title = shown ? shown->findChild<QQuickItem*>("pageTitle") : nullptr;
    return title ? title->property("text").toString() : QString();
}

} // namespace

// Joins the page's view model, context and frame from the base fixture to a real QML window. A
// test first prepares its data, then calls MakePage, and only then Load, because Load hands the
// existing page to the window.
class MainPageUi : public MainPageTest {
protected:
    MainPageUi()
    {
        // The banners reach the window's dialog host as the QML singleton Dialogs.
        ctx->Provide<QmlDialogHost>(std::make_shared<QmlDialogHost>(nullptr));
        // Imports are resolved when a QML file is loaded, so the path has to be set before Load.
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }

    // Needs MakePage to have run, since the window gets a raw pointer to the page. Returns null
    // when loading fails or the root is no window, so callers assert on the result and print the
    // QML warnings as the reason.
    QQuickWindow* Load()
    {
        QObject* root = qml.Load(QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/MainPageWindow.qml"),
                                 {{"viewModel", QVariant::fromValue(page.get())}});
        qml.Settle(100);
        return qobject_cast<QQuickWindow*>(root);
    }

    // Lets the window settle before grabbing it, so that the picture shows the finished page. Only
    // the writing of the file is checked, not its pixels, and a failure does not stop the test.
    void Save(QQuickWindow* window, const QString& name)
    {
        qml.Settle(100);
        EXPECT_TRUE(window->grabWindow().save(QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR "/") + name + ".png"));
    }

    // A member of the derived fixture is destroyed before the inherited ones, so the QML engine is
    // gone before the page its window points to.
    QmlTestHelper qml;
};

TEST_F(MainPageUi, TheBarLeadsToEveryPageAtBothScreenSizes)
{
    // The signed-in user with the quote permission and the opening session are what make the whole
    // bar usable here. The next test has neither, and finds btnQuote hidden and btnOrder disabled.
    StoreService(true);
    AddRegister();
    MakePage();
    ASSERT_TRUE(WaitUntil([this] { return page->SettingsLoaded(); }));
    SignIn("Jean Dupont", {PermissionTypes::CreateQuote});
    AddSession(EntryTypeCodes::Opening, 0);
    page->CheckLastSession();
    QQuickWindow* window = Load();
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    // The button breaks the name at its space: "Jean Dupont" is shown on two lines.
    EXPECT_EQ(Find(window, "txtCurrentUser")->property("text").toString(), "Jean\nDupont");
    EXPECT_EQ(Find(window, "txtDate")->property("text").toString(), "12\n03");
    EXPECT_EQ(ShownTitle(window), "Accueil");

    // One click on the bar and what must follow: the frame's page name, the title drawn by the QML
    // page, and whether the top bar shows.
    struct Step {
        const char* button;
        QString page;
        QString title;
        bool topBar;
    };
    // The order matters. The two pages without a top bar are followed by one that has it, so its
    // return is checked as well. The list ends on home, so the second size starts from the same
    // page as the first and the picture taken after the loop shows home.
    const std::vector<Step> steps{
        {"btnOrder", Pages::TicketListPage, "Tickets", false},
        {"btnQuote", Pages::DraftListPage, "Devis", false},
        {"btnArticle", Pages::ArticleStockPage, "Articles", true},
        {"btnCustomers", Pages::CustomersList, "Clients", true},
        {"btnCashRegister", Pages::CashRegisterPage, "Caisse", true},
        {"btnSettings", Pages::SettingsPage, "Paramètres", true},
        {"btnHome", Pages::HomePage, "Accueil", true},
    };
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        window->resize(size);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.button);
            Click(Find(window, step.button));
            // The page name comes from the frame and the title from the loaded QML, so both must
            // agree before going on. The result of the wait is ignored on purpose: after a timeout
            // the expectations below tell which of the two was wrong.
            WaitUntil([&] { return frame->PageName() == step.page && ShownTitle(window) == step.title; });
            EXPECT_EQ(frame->PageName(), step.page);
            EXPECT_EQ(ShownTitle(window), step.title);
            EXPECT_EQ(Find(window, "TopBar")->isVisible(), step.topBar);
            // The content covers the top bar while it is hidden.
            EXPECT_EQ(window->findChild<QQuickItem*>("ContentPage")->y(), step.topBar ? 56 : 0);
            // White marks the button of the page being shown. A button whose page is not shown is
            // grey, as btnHome is in the next test once the sign-in page is open.
            EXPECT_EQ(Find(window, step.button)->property("foreground").toString(), "#ffffff");
            if (step.page == Pages::SettingsPage) {
                // Searched from the loaded page, as ShownTitle does, and not from the whole
                // window.
                auto* choose = window->findChild<QQuickItem*>("ContentPage")
                                   ->property("item")
                                   .value<QObject*>()
                                   ->findChild<QQuickItem*>("btnChooseCashRegister");
                ASSERT_NE(choose, nullptr);
                EXPECT_FALSE(choose->isEnabled()); // no register selection in this context
                Save(window, QStringLiteral("main-page-settings-%1").arg(size.width()));
            }
            if (step.page == Pages::TicketListPage)
                Save(window, QStringLiteral("main-page-tickets-%1").arg(size.width()));
        }
        Save(window, QStringLiteral("main-page-home-%1").arg(size.width()));
        // Every button is a touch target inside the window.
        for (const char* name : {"btnHome", "btnOrder", "btnQuote", "btnArticle", "btnCustomers", "btnCashRegister",
                                 "btnSettings", "btnIdentifiedPerson"}) {
            auto* button = Find(window, name);
            ASSERT_NE(button, nullptr) << name;
            // 48 is the least height accepted for a touch target. The next check maps the button's
            // lower edge to window coordinates, so at 1366x768 it may lie at 768 at most.
            EXPECT_GE(button->height(), 48) << name;
            EXPECT_LE(button->mapToScene(QPointF(0, button->height())).y(), size.height()) << name;
        }
    }

    // The scanner's focus sink takes the focus when the order screen asks for it.
    MainPage::FocusScanSink();
    // The call only asks for the focus, so the sink is polled until it really has it. The lambda
    // checks for null because the sink might not be found on an early try.
    WaitUntil([&] {
        auto* sink = Find(window, "scanHack");
        return sink && sink->hasActiveFocus();
    });
    EXPECT_TRUE(Find(window, "scanHack")->hasActiveFocus());
    // Read last, so that a QML warning from any of the clicks or resizes above fails the test.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(MainPageUi, NobodySignedInLeavesOnlyHomeSettingsAndSignInUsable)
{
    AddRegister();
    MakePage();
    ASSERT_TRUE(WaitUntil([this] { return page->SettingsLoaded(); }));
    // Both calls come before Load, so the window is built with the navigation and the home page
    // already asked for. The signed-in tests call CheckLastSession at this point instead.
    MainPage::ShowNavigation();
    MainPage::GoToHomePage();
    QQuickWindow* window = Load();
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(Find(window, "txtCurrentUser")->property("text").toString(), "Se connecter");
    // The quote button disappears altogether, while the four buttons below are checked for being
    // disabled. Find also returns hidden items, which is why this can be asked without a null
    // pointer.
    EXPECT_FALSE(Find(window, "btnQuote")->isVisible());
    for (const char* name : {"btnOrder", "btnArticle", "btnCustomers", "btnCashRegister"})
        EXPECT_FALSE(Find(window, name)->isEnabled()) << name;
    Click(Find(window, "btnIdentifiedPerson"));
    // The colour is part of the wait because it is drawn by the QML and need not change at the
    // same moment as the frame's page name.
    WaitUntil([&] {
        return frame->PageName() == Pages::AuthenticationPage
            && Find(window, "btnIdentifiedPerson")->property("foreground").toString() == "#ffffff";
    });
    EXPECT_EQ(frame->PageName(), Pages::AuthenticationPage);
    EXPECT_EQ(Find(window, "btnIdentifiedPerson")->property("foreground").toString(), "#ffffff");
    EXPECT_EQ(Find(window, "btnHome")->property("foreground").toString(), "#aaaaaa");
    Save(window, "main-page-signed-out-1366");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// A closing's lasting error, shown just before its flow replaces the page, is on screen over the
// page that follows, at each screen size; the salesperson's next navigation takes it away.
TEST_F(MainPageUi, ALastingErrorRaisedJustBeforeANavigationIsOnScreenAfterIt)
{
    StoreService(true);
    AddRegister();
    MakePage();
    ASSERT_TRUE(WaitUntil([this] { return page->SettingsLoaded(); }));
    SignIn("Jean Dupont", {});
    AddSession(EntryTypeCodes::Opening, 0);
    page->CheckLastSession();
    // The host made in the fixture's constructor is provided again under its interface, so that
    // code asking for IDialogHost and the window's QML share one host and one set of banners.
    const auto host = ctx->Shared<QmlDialogHost>();
    ctx->Provide<IDialogHost>(host);
    QQuickWindow* window = Load();
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    const QString text = QStringLiteral(
        "La clôture de caisse est enregistrée sur la caisse mais n'a pas pu être envoyée à Business Central. "
        "Le Z de caisse viendra avec la prochaine synchronisation.");
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // Starts from another page than home, so that GoToHomePage below is a real page change.
        // From the second size on, the item list is already there from the end of the previous
        // pass.
        MainPage::GoToItemListPage();
        qml.Settle();
        // A display time of 0 means that no timer ends the banner. No event runs between Show and
        // the navigation that follows, which is the case under test: that navigation must not take
        // away the error just raised.
        std::make_shared<NotificationVM>(text, NotificationTypes::error, QString(), "Fermer", 0, host)->Show();
        MainPage::GoToHomePage();
        WaitUntil([&] {
            auto* shown = Find(window, "mainBanner");
            return ShownTitle(window) == "Accueil" && shown && shown->isVisible();
        });
        EXPECT_EQ(ShownTitle(window), "Accueil");
        auto* banner = Find(window, "mainBanner");
        ASSERT_NE(banner, nullptr);
        EXPECT_TRUE(banner->isVisible());
        auto* content = Find(banner, "notificationContent");
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->property("text").toString(), text);
        // Maps the lower right corner to the window and checks its x only: the long text must wrap
        // or shrink and not push the banner past the right edge, for example past 1024 at the
        // smallest size.
        EXPECT_LE(banner->mapToScene(QPointF(banner->width(), banner->height())).x(), size.width());
        Save(window, QStringLiteral("main-page-lasting-error-%1").arg(size.width()));
        // The second navigation is the one that removes the error, so each size starts without a
        // banner.
        MainPage::GoToItemListPage();
        WaitUntil([&] { return !banner->isVisible(); });
        EXPECT_FALSE(banner->isVisible());
    }
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// A one-line message with its button, in the general banner, stays within the top bar's place at
// every screen size: the page's title below it stays in view.
TEST_F(MainPageUi, AOneLineBannerWithItsButtonLeavesThePageTitleInView)
{
    StoreService(true);
    AddRegister();
    MakePage();
    ASSERT_TRUE(WaitUntil([this] { return page->SettingsLoaded(); }));
    SignIn("Jean Dupont", {});
    AddSession(EntryTypeCodes::Opening, 0);
    page->CheckLastSession();
    const auto host = ctx->Shared<QmlDialogHost>();
    ctx->Provide<IDialogHost>(host);
    QQuickWindow* window = Load();
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    // The page is reached before the banner is raised, because a later navigation would take the
    // banner away, as the test above shows. The same banner then stays up through all three sizes.
    MainPage::GoToItemListPage();
    WaitUntil([&] { return ShownTitle(window) == "Articles"; });
    std::make_shared<NotificationVM>(QStringLiteral("Le fond de caisse recommandé devrait être entre 150 € et 400 €."),
                                     NotificationTypes::information, QString(), "Fermer", 0, host)
        ->Show();
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // Laid out at the new size, the banner and its button shown above the page.
        WaitUntil([&] {
            auto* shown = Find(window, "mainBanner");
            auto* button = shown ? Find(shown, "secondaryButton") : nullptr;
            // This local hides the fixture's frame of the same name: here it is the QML item,
            // needed for its position.
            auto* frame = FindItem(window, "ContentPage");
            // The width is compared first because a resize takes effect through events. Without
            // it, the layout left from the previous size, which already meets the other
            // conditions, would end the wait at once.
            return window->contentItem()->width() == size.width() && shown && shown->isVisible() && button
                && button->isVisible() && frame
                && shown->mapToScene(QPointF(0, shown->height())).y() <= frame->mapToScene(QPointF(0, 0)).y();
        });
        auto* banner = Find(window, "mainBanner");
        ASSERT_TRUE(banner && banner->isVisible());
        ASSERT_TRUE(Find(banner, "secondaryButton")->isVisible());
        auto* content = FindItem(window, "ContentPage");
        ASSERT_NE(content, nullptr);
        // Compares the banner's lower edge with the top edge of the content, both in window
        // coordinates. Touching is allowed, overlapping is not, so the title at the top of the
        // page stays uncovered.
        EXPECT_LE(banner->mapToScene(QPointF(0, banner->height())).y(), content->mapToScene(QPointF(0, 0)).y());
        EXPECT_GE(Find(banner, "secondaryButton")->height(), 48);
    }
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
