// The customers as a salesperson meets them, through the real main window and the composition
// root against the stand-in Business Central server: from the navigation bar, the directory
// searched, a customer created through the card and sent to the server once, then on the order
// screen the ticket pane's customer list, searched, gives the ticket its customer. A picture of
// every step goes into the build folder (TILL_TEST_WINDOW_SIZE, 1366 x 768 when unset).
#include "App.h"
#include "AssembledTill.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterSession.h"
#include "Config.h"
#include "Contact.h"
#include "ContactCreationPage.h"
#include "ContactListPageVM.h"
#include "ContactPages.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "DialogHost.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "ItemSets.h"
#include "LoyaltySets.h"
#include "MainPage.h"
#include "MainWindow.h"
#include "OrderPageVM.h"
#include "PriceSets.h"
#include "QmlTestHelper.h"
#include "Query.h"
#include "RecordingTaskRegistry.h"
#include "RegisterSets.h"
#include "RootFrame.h"
#include "SalesPerson.h"
#include "Services.h"
#include "TestContext.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Typed digit by digit on the sign-in keypad in OpenTheRegister, so it may hold digits alone:
// "482913" presses digit4, digit8, digit2 and so on.
constexpr const char* kSampleCode = "482913"; // every right at both registers

// Splits the variable at a lower-case "x": "1920x1080" gives 1920 by 1080. toInt returns 0 for
// text that is no number, so the test for values above zero turns down bad text as well as zero
// and negative sizes, and the default is used.
QSize WindowSize()
{
    const QByteArray wanted = qgetenv("TILL_TEST_WINDOW_SIZE");
    const QList<QByteArray> parts = wanted.split('x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) return {parts[0].toInt(), parts[1].toInt()};
    return {1366, 768};
}

// The constructor brings up the server, the till and the window; the helpers then act on visible
// items by object name, as a user would. Failures from background work do not stop a test by
// themselves: they gather in failures, which State prints and the test checks at its end.
class CustomerEndToEnd : public ::testing::Test {
protected:
    CustomerEndToEnd()
    {
        AssembleTill(ctx, tasks);
        ctx->Provide(std::make_shared<Async::FailureHandler>(
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }));
        // The sample parts are all added to one JSON document before it is loaded, and the entity
        // sets are registered before the server starts, so the till finds a complete company from
        // its first request.
        nlohmann::json fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture);
        fakebc::AddSampleItems(fixture);
        fakebc::AddSamplePrices(fixture);
        fakebc::AddSampleDocuments(fixture);
        fakebc::AddSampleLoyalty(fixture);
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        fakebc::RegisterLoyaltySets(server);
        server.Start();

        RunTask(App::Launch(
            *ctx, {QStringLiteral("NotRunning"), false},
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }, nullptr));
        RunTask(SalesPerson::LoadSignInSecret());
        window = LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx,
                                WindowMode::Windowed);
        // A gtest ASSERT returns from its function and so cannot be used in a constructor. A
        // window that failed to load stays null here, and OpenTheRegister reports it with its
        // first assertion.
        if (window) {
            ConnectMainWindow(*ctx, *window);
            window->resize(size);
        }
        qml.Settle(300);
    }
    ~CustomerEndToEnd() override
    {
        // The window goes first, while the QML engine, the context and the server it may still use
        // are alive. The dialog host is then taken out of the context, and the posted
        // DeferredDelete events are delivered by hand, because no event loop will run afterwards
        // to carry out pending deleteLater calls.
        delete window;
        qml.Settle(50);
        ctx->Provide<IDialogHost>(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }

    // Starts from the content item's parent when there is one, so that items lying beside the
    // content are found too. The window must not be null.
    QQuickItem* Find(const QString& name)
    {
        QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                               : window->contentItem();
        return FindVisibleItem(root, name);
    }
    // The predicate stores what it finds, so the item that ended the wait is the one returned.
    // After a timeout the result is null, which callers have to check.
    QQuickItem* WaitFor(const QString& name, int ms = 10000)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = Find(name)) != nullptr; }, ms);
        return found;
    }
    bool Click(QQuickItem* item)
    {
        // The leading :: is needed: the member overloads of Click hide the free function of the
        // same name.
        const bool clicked = ::Click(item, ClickWhen::Enabled);
        qml.Settle(100);
        return clicked;
    }
    bool Click(const QString& name) { return Click(WaitFor(name)); }
    // The keys go to the window and reach whichever item has the focus, hence the click in
    // TypeInto. Text has to stay within Latin-1, since toLatin1 turns other characters into 0.
    void Type(const QString& text)
    {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    // True means that the box was clicked and the keys were sent, not that the page has taken in
    // the text; callers wait for the effect they need.
    bool TypeInto(const QString& box, const QString& text)
    {
        if (!Click(box)) return false;
        Type(text);
        return true;
    }
    QString Page() const { return Services::Get<ContentFrame>().PageName(); }
    // The name carries the step and the size, for example
    // customers-01-directory-search-1366x768.png, so runs at different sizes do not overwrite each
    // other. A picture that cannot be saved fails the test without stopping it.
    void Picture(const QString& step)
    {
        qml.Settle(300);
        const QString file = QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/customers-%1-%2x%3.png")
                                 .arg(step)
                                 .arg(size.width())
                                 .arg(size.height());
        EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
    }
    // Streamed after assertions, so it is evaluated only when one fails. It also saves the window
    // under a fixed name, so after several failures the picture shows the last one.
    std::string State() const
    {
        QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n") + qml.Warnings().join('\n')
            + QStringLiteral("\nfailures:\n");
        for (const QString& f : failures) text += f + '\n';
        if (window) window->grabWindow().save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/customers-failure.png"));
        return text.toStdString();
    }
    // The set-up clicks the first row of the company list, and the server's records are looked up
    // under the first company here; the counts in the test rely on the two being the same.
    std::string CompanyId() const { return server.Companies()[0]["id"].get<std::string>(); }

    // From the first start to an opened register: the set-up against the stand-in server, the
    // register chosen, the sample code signed in, an earlier day's session closed, the register
    // opened.
    void OpenTheRegister()
    {
        ASSERT_NE(window, nullptr) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ServiceSetupPage; })) << State();
        ASSERT_TRUE(Click(QStringLiteral("lnkOnPremises"))) << State();
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUrlBasic"), QString::fromStdString(server.OnPremBaseUrl()) + "/"));
        ASSERT_TRUE(Click(QStringLiteral("chkMultitenant")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbTenant"), QStringLiteral("default")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUsername"), QStringLiteral("DEMO")));
        // Taken from the server itself, so the sign-in matches whatever credentials it was given.
        ASSERT_TRUE(TypeInto(QStringLiteral("tbPassword"), QString::fromStdString(server.GetCredentials().password)));
        ASSERT_TRUE(Click(QStringLiteral("btnValidate")));
        QQuickItem* company = WaitFor(QStringLiteral("lvCompaniesRow0"), 20000);
        ASSERT_NE(company, nullptr) << State();
        ASSERT_TRUE(Click(company));
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; }, 60000)) << State();
        ASSERT_TRUE(Click(QStringLiteral("btnChooseCashRegister"))) << State();
        QQuickItem* row = WaitFor(QStringLiteral("cashRegisterRow0"), 20000);
        ASSERT_NE(row, nullptr) << State();
        ASSERT_TRUE(Click(row));
        ASSERT_TRUE(WaitUntil([] { return CashRegister::GetCashRegisterSelected() != nullptr; }, 20000)) << State();
        // The selection can be set before its dialog has gone, and the next click is on the page
        // beneath, so both are waited for.
        ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();

        ASSERT_TRUE(Click(QStringLiteral("btnIdentifiedPerson"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::AuthenticationPage; })) << State();
        ASSERT_NE(WaitFor(QStringLiteral("digit4")), nullptr);
        for (const char c : std::string(kSampleCode)) ASSERT_TRUE(Click(QStringLiteral("digit") + QChar(c)));
        ASSERT_TRUE(Click(QStringLiteral("V")));
        ASSERT_TRUE(WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }, 20000)) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterSession; }, 20000)) << State();
        // Asks the frame afresh at each call, because the steps below leave the session page and
        // come back to a new one; a kept pointer could outlive its page.
        const auto session = [] { return Services::Get<ContentFrame>().CurrentPage<CashRegisterSession>(); };
        // Copes with a confirmation that may or may not appear. The first wait ends when the goal
        // is reached or a primary button shows; the button is clicked only if the goal is still
        // open, and the last wait gives the verdict. It answers one dialog, not a chain of them.
        const auto confirm = [&](const std::function<bool()>& done) {
            WaitUntil([&] { return done() || Find(QStringLiteral("primaryButton")); }, 30000);
            if (QQuickItem* yes = done() ? nullptr : Find(QStringLiteral("primaryButton")))
                if (!Click(yes)) return false;
            return WaitUntil(done, 30000);
        };
        ASSERT_NE(session(), nullptr) << State();
        // When an earlier session is still open, the page offers its closing instead of an
        // opening, so that is done first and the page is reached again from the dashboard.
        if (!session()->Opening()) {
            ASSERT_NE(WaitFor(QStringLiteral("Titre")), nullptr) << State();
            ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
            // The closing leads to the dashboard, whose button opens the register again.
            ASSERT_TRUE(confirm([this] { return Page() == Pages::HomePage; })) << State();
            ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();
            ASSERT_TRUE(Click(QStringLiteral("btnOpening"))) << State();
            ASSERT_TRUE(WaitUntil([&] { return session() && session()->Opening(); })) << State();
        }
        ASSERT_NE(WaitFor(QStringLiteral("Titre")), nullptr) << State();
        // Enters 150 as the opening amount, one key at a time.
        for (const char* key : {"digit1", "digit5", "digit0"}) ASSERT_TRUE(Click(QString::fromLatin1(key)));
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
        ASSERT_TRUE(confirm([this] { return Page() != Pages::CashRegisterSession; })) << State();
        // The test goes on with the customers button of the navigation bar, so the register is not
        // taken as ready until that entry is enabled.
        ASSERT_TRUE(WaitUntil([] { return MainPage::IsEnabled(MainPage::Customers); })) << State();
    }

    // Declared first and therefore destroyed last, after the server and the QML helper below.
    TestContext ctx;
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    fakebc::FakeBc server;
    QmlTestHelper qml;
    // Owned by the fixture and deleted in its destructor.
    QQuickWindow* window = nullptr;
    QSize size = WindowSize();
    // Filled by both handlers set in the constructor, the context's and the one given to
    // App::Launch.
    std::vector<QString> failures;
};

} // namespace

TEST_F(CustomerEndToEnd, ASalespersonFindsCreatesAndPutsACustomerOnTheTicket)
{
    // A fatal assertion leaves only the function it stands in; without this wrapper the test would
    // carry on with a register that was not opened.
    ASSERT_NO_FATAL_FAILURE(OpenTheRegister());
    const auto db = ORCRealmConfig::realm();
    // Picked from the local store instead of being named here, so the test does not depend on one
    // sample customer. The surname must not be blank, as it is typed into the search box next.
    const auto known = db->All<Contact>()
                           .Where(Store::Field(&Contact::Surname) != QString()
                                  && Store::Field(&Contact::Blocked) == false)
                           .First();
    ASSERT_NE(known, nullptr);

    // The directory, from the navigation bar, searched by surname.
    ASSERT_TRUE(Click(QStringLiteral("btnCustomers"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CustomersList; })) << State();
    const auto directory = [] { return Services::Get<ContentFrame>().CurrentPage<ContactListPageVM>(); };
    ASSERT_TRUE(TypeInto(QStringLiteral("SearchBox"), known->Surname)) << State();
    ASSERT_TRUE(WaitUntil([&] { return directory() && directory()->SearchString() == known->Surname; })) << State();
    // At least one, since other customers may share the surname.
    EXPECT_GE(directory()->ContactCount(), 1);
    Picture("01-directory-search");

    // A known customer's card, its tabs looked at, then back to the directory.
    qml.Settle(300); // the grid lays out its rows
    // The first number is the row, so this opens the first customer found.
    ASSERT_TRUE(Click(QStringLiteral("cell_0_4"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == ContactPageNames::ContactCreationPage; })) << State();
    Picture("01b-known-card");
    // The history tab is optional and is looked for once without waiting, whereas a missing notes
    // tab fails the test.
    if (QQuickItem* history = Find(QStringLiteral("tabHistory"))) {
        ASSERT_TRUE(Click(history)) << State();
        Picture("01c-known-card-history");
    }
    ASSERT_TRUE(Click(QStringLiteral("tabNotes"))) << State();
    Picture("01d-known-card-notes");
    ASSERT_TRUE(Click(QStringLiteral("CancelButton"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CustomersList; })) << State();

    // A new customer through the card.
    ASSERT_TRUE(Click(QStringLiteral("CreateContactButton"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == ContactPageNames::ContactCreationPage; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("SalutationComboBox"))) << State();
    const auto card = [] { return Services::Get<ContentFrame>().CurrentPage<ContactCreationPage>(); };
    // The entries of the open list are named by their index, so the index is looked up: at
    // position 1 the name would be SalutationComboBox_1. indexOf gives -1 when the title is
    // missing, and the assertion then prints the titles on offer.
    const int mister = int(card()->Salutations().indexOf(QStringLiteral("Monsieur")));
    ASSERT_GE(mister, 0) << card()->Salutations().join(',').toStdString();
    ASSERT_TRUE(Click(QStringLiteral("SalutationComboBox_%1").arg(mister))) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("FirstNameTextBox"), QStringLiteral("Octave"))) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("SurnameTextBox"), QStringLiteral("Zarkovic"))) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("MobilePhoneNoTextBox"), QStringLiteral("06 11 22 33 44"))) << State();
    Picture("02-card-filled");
    ASSERT_TRUE(Click(QStringLiteral("ConfirmButton"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CustomersList; })) << State();
    // Queries the store at each call, so the same lambda serves before and after the
    // synchronisation; it gives null while no such customer exists.
    const auto created = [&] {
        return db->All<Contact>().Where(Store::Field(&Contact::Surname) == QStringLiteral("Zarkovic")).First();
    };
    ASSERT_NE(created(), nullptr);
    // Confirming the card has saved the customer locally and left it marked as still to be sent.
    EXPECT_TRUE(created()->toPost);

    // Its card opened from the directory, synchronised now: sent to the server once.
    server.ClearRequests();
    // Part of the name in lower case, which must still find "Zarkovic".
    ASSERT_TRUE(TypeInto(QStringLiteral("SearchBox"), QStringLiteral("zarko"))) << State();
    // Exactly one result makes sure that row 0, clicked next, is the new customer.
    ASSERT_TRUE(WaitUntil([&] { return directory() && directory()->ContactCount() == 1; })) << State();
    qml.Settle(300); // the grid lays out its new rows
    ASSERT_TRUE(Click(QStringLiteral("cell_0_4"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == ContactPageNames::ContactCreationPage; })) << State();
    Picture("03-card-to-send");
    ASSERT_TRUE(Click(QStringLiteral("btnIBSyncContact"))) << State();
    // Waits for the return to the directory and for the mark to be cleared; either alone could
    // come before the other.
    ASSERT_TRUE(WaitUntil([&] { return Page() == Pages::CustomersList && created() && !created()->toPost; }, 30000))
        << State();
    // The POST sub-requests of the $batch requests that carried the new customer.
    int posts = 0;
    for (const auto& request : server.Requests()) {
        // With exceptions switched off, a body that is not JSON, such as an empty one, gives a
        // discarded value and is skipped instead of ending the test.
        const auto batch = nlohmann::json::parse(request.body, nullptr, false);
        if (batch.is_discarded() || !batch.is_object() || !batch.contains("requests")) continue;
        for (const auto& sub : batch["requests"])
            if (sub.value("method", "") == "POST" && sub.value("url", "").find("contacts") != std::string::npos
                && sub.contains("body") && sub["body"].dump().find("Zarkovic") != std::string::npos)
                ++posts;
    }
    // Sub-requests are counted, not batches, so a customer posted twice within one batch gives 2
    // and fails, and 0 means that no batch carried it.
    EXPECT_EQ(posts, 1);
    // The count above covers what was sent; this one covers what the server kept, so a refused or
    // doubled record shows up as well.
    int onServer = 0;
    for (const auto& c : server.EntitySet(CompanyId(), "contacts"))
        if (c.value("surname", "") == "Zarkovic") ++onServer;
    EXPECT_EQ(onServer, 1);
    EXPECT_FALSE(created()->No.isEmpty());

    // On the order screen, the ticket pane's customer list gives the ticket its customer.
    ASSERT_TRUE(Click(QStringLiteral("btnOrder"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::TicketListPage; })) << State();
    // The page may offer either button for a new ticket. The first gets a short wait of 3 seconds,
    // so that falling back to the second does not cost the full 10.
    QQuickItem* create = WaitFor(QStringLiteral("CreateTicketButton"), 3000);
    if (!create) create = WaitFor(QStringLiteral("btnNewTicket"));
    ASSERT_TRUE(Click(create)) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("TopButton"))) << State();
    const auto order = [] { return Services::Get<ContentFrame>().CurrentPage<OrderPageVM>(); };
    ASSERT_TRUE(WaitUntil([&] { return order() && order()->CurrentFrame() == OrderPageVM::Frame::Contacts; }))
        << State();
    ASSERT_NE(WaitFor(QStringLiteral("ContactListPage")), nullptr) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("SearchInput"), QStringLiteral("zarkovic"))) << State();
    // The same view model class as the directory, but held by the order page's inner frame, so
    // directory() would not reach it. The cast gives null while another frame is shown.
    const auto results = [&] { return qobject_cast<ContactListPageVM*>(order()->FrameViewModel()); };
    ASSERT_TRUE(WaitUntil([&] { return results() && results()->ContactCount() == 1; }, 5000)) << State();
    Picture("04-ticket-contact-search");
    ASSERT_TRUE(Click(QStringLiteral("cell_0_4"))) << State();
    const auto ticket = CashRegisterReceiptHeader::CurrentTicket();
    ASSERT_NE(ticket, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ticket->Contact == created(); })) << State();
    // The ticket's data is checked first, then what the pane shows: first name and surname,
    // without the title "Monsieur".
    ASSERT_TRUE(WaitUntil([&] {
        QQuickItem* name = Find(QStringLiteral("ReceiptContactName"));
        return name && name->property("text").toString() == QStringLiteral("Octave Zarkovic");
    })) << State();
    Picture("05-ticket-with-customer");

    // The ticket's customer card, in the order screen's action frame: read-only until "Modifier".
    ASSERT_TRUE(Click(QStringLiteral("ModifyContact"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return order() && qobject_cast<ContactCreationPage*>(order()->FrameViewModel()); }))
        << State();
    // Waiting for this button first gives the next check its meaning: the confirm button is
    // missing from a card already on show, not from one still loading.
    ASSERT_NE(WaitFor(QStringLiteral("ModifyButton")), nullptr) << State();
    EXPECT_EQ(Find(QStringLiteral("ConfirmButton")), nullptr);
    Picture("06-ticket-customer-card");
    ASSERT_TRUE(Click(QStringLiteral("ModifyButton"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("CancelButton"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return order() && order()->CurrentFrame() == OrderPageVM::Frame::KeyGrid; })) << State();
    // Cancelling after "Modifier" must bring back the key grid and leave the ticket's customer in
    // place.
    EXPECT_TRUE(ticket->Contact == created());
    // Covers the whole run from the launch on, including background failures that no step above
    // noticed.
    EXPECT_TRUE(failures.empty()) << State();
}
