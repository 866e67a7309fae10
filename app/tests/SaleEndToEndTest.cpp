// A sale from the first touch to the posted ticket, through the real main window and the
// composition root (ProvideSystemServices and ConnectServices, as main() builds them), against the
// stand-in Business Central server with its sample company, the card terminal simulator and the
// receipt printer simulator on loopback. Only what would touch the machine is the test's: the data
// folder, the credential store, the launcher, the clipboard, the telemetry and the background
// task registry (AssembleTill). A picture of every step goes into the build folder, at the window
// size that TILL_TEST_WINDOW_SIZE gives ("1024x768"; 1366 x 768 when unset).
#include "App.h"
#include "AssembledTill.h"
#include "Async.h"
#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterSession.h"
#include "Config.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "CustomActions.h"
#include "DataSync.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "ItemSets.h"
#include "LoyaltySets.h"
#include "MainPage.h"
#include "MainWindow.h"
#include "PriceSets.h"
#include "PrinterSimulator.h"
#include "QmlTestHelper.h"
#include "RecordingTaskRegistry.h"
#include "RegisterSets.h"
#include "RootFrame.h"
#include "SalesPerson.h"
#include "Services.h"
#include "TerminalSimulator.h"
#include "TestContext.h"
#include "ToolsDialogs.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <nlohmann/json.hpp>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_CustomersPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

constexpr const char* kSampleCode = "482913"; // every right at both registers

// The sample company as the stand-in program serves it, its card method pointing at `terminalPort`.
nlohmann::json SampleCompany(uint16_t terminalPort)
{
    nlohmann::json fixture = fakebc::FakeBc::SampleFixture();
    fakebc::AddSampleContacts(fixture);
    fakebc::AddSampleItems(fixture);
    fakebc::AddSamplePrices(fixture);
    fakebc::AddSampleDocuments(fixture);
    fakebc::AddSampleLoyalty(fixture);
    for (auto& groups : fixture["entitySets"])
        for (auto& reg : groups["ziduvazodadezi"]["cashRegisters"]["value"]) {
            // The registers allow the sample's customer discount groups (their "Groupe remise" key).
            reg["customerDiscountGroups"] = "REVENDEUR|ASSOCIATION";
            for (auto& method : reg["cashRegisterPaymentMethods"])
                if (method["module"] == "CaisseAP320TCP")
                    method["moduleSettings"] =
                        R"({"host": "127.0.0.1", "port": ")" + std::to_string(terminalPort) + R"("})";
        }
    return fixture;
}

class SaleEndToEnd : public ::testing::Test {
protected:
    SaleEndToEnd()
    {
        // The composition root as main() builds it, with the test's stand-ins where the system's
        // would reach the machine. The installation proposes the stand-in printer, as the demo
        // start does.
        qputenv("TILL_DEMO_PRINTER", QStringLiteral("tcp://127.0.0.1:%1").arg(printer->Port()).toLatin1());
        AssembleTill(ctx, tasks);
        qunsetenv("TILL_DEMO_PRINTER");
        ctx->Provide(std::make_shared<Async::FailureHandler>([this](std::exception_ptr failure) {
            failures.push_back(Config::MessageOf(failure));
        }));

        server.LoadFixture(SampleCompany(terminal->Port()));
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        fakebc::RegisterLoyaltySets(server);
        fakebc::RegisterCustomActions(server);
        server.Start();

        RunTask(App::Launch(
            *ctx, {QStringLiteral("NotRunning"), false},
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }, nullptr));
        RunTask(SalesPerson::LoadSignInSecret());
        window = LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx,
                                WindowMode::Windowed);
        if (window) {
            ConnectMainWindow(*ctx, *window);
            window->resize(size);
        }
        qml.Settle(300);
    }
    ~SaleEndToEnd() override
    {
        delete window;
        qml.Settle(50);
        ctx->Provide<IDialogHost>(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }

    // The item named `name` shown anywhere in the window, its dialogs' overlay included.
    QQuickItem* Find(const QString& name)
    {
        QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                               : window->contentItem();
        return FindVisibleItem(root, name);
    }
    QQuickItem* WaitFor(const QString& name, int ms = 10000)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = Find(name)) != nullptr; }, ms);
        return found;
    }
    // The key of the grid titled `title`.
    QQuickItem* Key(const QString& title)
    {
        QQuickItem* found = nullptr;
        WaitUntil(
            [&] {
                for (int i = 0; i < 60 && !found; ++i)
                    if (auto* key = Find(QStringLiteral("key%1").arg(i)))
                        if (auto* text = FindVisibleItem(key, QStringLiteral("keyTitle"));
                            text && text->property("text").toString() == title)
                            found = key;
                return found != nullptr;
            },
            5000);
        return found;
    }
    // A click (an item that a view rebuilds may go at any moment: Click follows it with a guarded
    // pointer), then a moment for what it starts.
    bool Click(QQuickItem* item)
    {
        const bool clicked = ::Click(item, ClickWhen::Enabled);
        qml.Settle(100);
        return clicked;
    }
    bool Click(const QString& name) { return Click(WaitFor(name)); }
    void Type(const QString& text)
    {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    bool TypeInto(const QString& box, const QString& text)
    {
        if (!Click(box)) return false;
        Type(text);
        return true;
    }
    QString Page() const { return Services::Get<ContentFrame>().PageName(); }
    // The sample code typed on the sign-in page's keypad.
    bool SignIn(const char* picture)
    {
        if (!Click(QStringLiteral("btnIdentifiedPerson"))) return false;
        if (!WaitUntil([this] { return Page() == Pages::AuthenticationPage; })) return false;
        if (!WaitFor(QStringLiteral("digit4"))) return false;
        Picture(QString::fromLatin1(picture));
        for (const char c : std::string(kSampleCode))
            if (!Click(QStringLiteral("digit") + QChar(c))) return false;
        if (!Click(QStringLiteral("V"))) return false;
        return WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }, 20000);
    }
    // A picture of the window as the salesperson sees it now.
    void Picture(const QString& step)
    {
        qml.Settle(300);
        const QString file = QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/%1-%2-%3x%4.png")
                                 .arg(pictures, step)
                                 .arg(size.width())
                                 .arg(size.height());
        EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
    }
    // What the test saw when a step did not happen.
    std::string State() const
    {
        QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n")
            + qml.Warnings().join('\n') + QStringLiteral("\nfailures:\n");
        for (const QString& f : failures) text += f + '\n';
        const auto host = ctx->Find<IDialogHost>();
        if (host)
            for (const auto& dialog : host->OpenDialogs()) {
                const auto progress = std::dynamic_pointer_cast<IProgressDialog>(dialog);
                text += QStringLiteral("open dialog: kind %1 %2 %3\n")
                            .arg(dialog->Kind() ? int(*dialog->Kind()) : -1)
                            .arg(progress ? progress->Title() : QString(), progress ? progress->Message() : QString());
            }
        // The window as it stood when the step did not happen.
        if (window) window->grabWindow().save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/sale-failure.png"));
        return text.toStdString();
    }
    // From the first start to a new ticket on the order screen: the set-up against the stand-in
    // server, the register chosen, the sample code signed in, an earlier day's session closed,
    // the register opened, a new ticket from the ticket list.
    void OpenANewTicket()
    {
        ASSERT_NE(window, nullptr) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ServiceSetupPage; })) << State();
        Picture("01-setup");

        // The set-up page: the stand-in server on premises, its company picked in the dialog.
        ASSERT_TRUE(Click(QStringLiteral("lnkOnPremises"))) << State();
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUrlBasic"), QString::fromStdString(server.OnPremBaseUrl()) + "/"));
        ASSERT_TRUE(Click(QStringLiteral("chkMultitenant")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbTenant"), QStringLiteral("default")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUsername"), QStringLiteral("DEMO")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbPassword"), QString::fromStdString(server.GetCredentials().password)));
        Picture("02-setup-filled");
        ASSERT_TRUE(Click(QStringLiteral("btnValidate")));
        QQuickItem* company = WaitFor(QStringLiteral("lvCompaniesRow0"), 20000);
        ASSERT_NE(company, nullptr) << State();
        Picture("03-company");
        ASSERT_TRUE(Click(company));
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; }, 60000)) << State();
        Picture("04-settings");

        // The register chosen on the settings page.
        ASSERT_TRUE(Click(QStringLiteral("btnChooseCashRegister"))) << State();
        QQuickItem* row = WaitFor(QStringLiteral("cashRegisterRow0"), 20000);
        ASSERT_NE(row, nullptr) << State();
        Picture("05-register-dialog");
        ASSERT_TRUE(Click(row));
        ASSERT_TRUE(WaitUntil([] { return CashRegister::GetCashRegisterSelected() != nullptr; }, 20000)) << State();
        const QString registerCode = CashRegister::GetCashRegisterSelected()->Code;
        EXPECT_EQ(registerCode, "CAISSE01");
        ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();
        Picture("06-register-chosen");

        // The sample code on the sign-in page's keypad; the register's session page follows.
        ASSERT_TRUE(SignIn("07-signin")) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterSession; }, 20000)) << State();
        const auto session = [] { return Services::Get<ContentFrame>().CurrentPage<CashRegisterSession>(); };
        // A count outside the recommended fund is confirmed ("Oui"), then `done` is waited for.
        const auto confirm = [&](const QString& picture, const std::function<bool()>& done) {
            WaitUntil([&] { return done() || Find(QStringLiteral("primaryButton")); }, 30000);
            if (QQuickItem* yes = done() ? nullptr : Find(QStringLiteral("primaryButton"))) {
                Picture(picture);
                if (!Click(yes)) return false;
            }
            return WaitUntil(done, 30000);
        };
        // A session left open on an earlier day is closed first; the home page follows, whose
        // button opens the register again, without signing out and in.
        ASSERT_NE(session(), nullptr) << State();
        if (!session()->Opening()) {
            ASSERT_NE(WaitFor(QStringLiteral("Titre")), nullptr) << State();
            EXPECT_EQ(Find(QStringLiteral("Titre"))->property("text").toString(), QStringLiteral("Clôture de caisse"));
            Picture("08-closing");
            ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
            ASSERT_TRUE(confirm(QStringLiteral("08-closing-fund"), [this] { return Page() == Pages::HomePage; }))
                << State();
            ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();
            Picture("08-closed");
            EXPECT_FALSE(MainPage::ConnectedPersonId().isEmpty()) << "still signed in";
            ASSERT_TRUE(Click(QStringLiteral("btnOpening"))) << State();
            ASSERT_TRUE(WaitUntil([&] { return session() && session()->Opening(); })) << State();
        }
        // The register opened with a counted fund of 150 €.
        QQuickItem* title = WaitFor(QStringLiteral("Titre"));
        ASSERT_NE(title, nullptr) << State();
        ASSERT_EQ(title->property("text").toString(), QStringLiteral("Ouverture de caisse")) << State();
        Picture("09-opening");
        for (const char* key : {"digit1", "digit5", "digit0"}) ASSERT_TRUE(Click(QString::fromLatin1(key)));
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
        ASSERT_TRUE(confirm(QStringLiteral("09-opening-fund"), [this] { return Page() != Pages::CashRegisterSession; }))
            << State();
        EXPECT_TRUE(WaitUntil([] { return MainPage::IsEnabled(MainPage::Tickets); }));
        Picture("10-opened");

        // A new ticket from the ticket list.
        ASSERT_TRUE(Click(QStringLiteral("btnOrder"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::TicketListPage; })) << State();
        Picture("11-ticket-list");
        QQuickItem* create = WaitFor(QStringLiteral("CreateTicketButton"), 3000);
        if (!create) create = WaitFor(QStringLiteral("btnNewTicket"));
        ASSERT_TRUE(Click(create)) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << State();
        ASSERT_NE(WaitFor(QStringLiteral("OrderButtons")), nullptr) << State();
        Picture("12-order");
    }
    std::shared_ptr<CashRegisterReceiptHeader> Ticket() const { return CashRegisterReceiptHeader::CurrentTicket(); }
    std::size_t TicketLines() const
    {
        const auto ticket = Ticket();
        return ticket ? ticket->SalesLines().size() : 0;
    }
    // The current ticket's lines in their order, each as "description x quantity".
    QStringList LineOrder() const
    {
        const auto ticket = Ticket();
        if (!ticket) return {};
        auto lines = ticket->SalesLines();
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a->LineNo() < b->LineNo(); });
        QStringList order;
        for (const auto& line : lines) order << line->Description() + " x " + QString::number(line->Quantity());
        return order;
    }
    std::set<std::string> ServerReceiptIds() const
    {
        std::set<std::string> ids;
        for (const auto& r : server.EntitySet(CompanyId(), "receipts")) ids.insert(r.value("id", ""));
        return ids;
    }
    // The tickets the stand-in server holds, for a failure's message.
    std::string ServerReceipts() const
    {
        std::string text = "server receipts:\n";
        for (const auto& r : server.EntitySet(CompanyId(), "receipts"))
            text += r.value("id", "") + " " + r.value("no", "") + "\n";
        return text;
    }
    std::string CompanyId() const { return server.Companies()[0]["id"].get<std::string>(); }

    // The screen the sale is made on: TILL_TEST_WINDOW_SIZE ("1920x1080"), else 1366 x 768.
    static QSize WindowSize()
    {
        const QStringList parts = qEnvironmentVariable("TILL_TEST_WINDOW_SIZE").split(QLatin1Char('x'));
        const QSize asked = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
        return asked.isValid() && !asked.isEmpty() ? asked : QSize(1366, 768);
    }

    const QSize size = WindowSize();
    TestContext ctx; // first: installed before, and removed after, the rest
    QString pictures = QStringLiteral("sale"); // the pictures' name prefix
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    std::unique_ptr<TerminalSimulator> terminal = TerminalSimulator::StartTcp(TerminalScript::ShopTerminal());
    std::unique_ptr<PrinterSim::PrinterSimulator> printer = PrinterSim::PrinterSimulator::StartTcp();
    fakebc::FakeBc server;
    std::vector<QString> failures;
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(SaleEndToEnd, FromTheSetUpToThePostedAndPrintedTicket)
{
    OpenANewTicket();
    if (HasFatalFailure()) return;

    // Three items: a key of the grid, a scan, a search and a tile.
    ASSERT_TRUE(Click(Key(QStringLiteral("Boissons")))) << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Café")))) << State();
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 1; })) << State();
    Picture("13-key");
    const auto scanned = server.Find(CompanyId(), "items", "1a1a1a1a-0000-4000-8000-000000070002");
    ASSERT_TRUE(scanned.has_value());
    const QString barcode = QString::fromStdString((*scanned)["gtin"].get<std::string>());
    Type(barcode);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 2; })) << State();
    Picture("14-scan");
    ASSERT_TRUE(Click(QStringLiteral("SearchButton")));
    Type(QStringLiteral("coca"));
    ASSERT_NE(WaitFor(QStringLiteral("tile0"), 5000), nullptr) << State();
    Picture("15-search"); // past the debounce: the tiles of the whole text
    ASSERT_TRUE(Click(QStringLiteral("tile0"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 3; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("RootButton")));
    Picture("16-three-items");

    // The selected line made two (typed on the keyboard into the keypad, which keeps it from the
    // scanner's capture) and moved up one place; then a comment.
    ASSERT_TRUE(Click(Key(QStringLiteral("Quantité")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("digit2")), nullptr) << State();
    qml.Settle(300);
    Type(QStringLiteral("2"));
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    const auto doubledAt = [this] {
        const QStringList order = LineOrder();
        for (int i = 0; i < order.size(); ++i)
            if (order[i].endsWith(QStringLiteral(" x 2"))) return i;
        return -1;
    };
    ASSERT_TRUE(WaitUntil([&] { return doubledAt() >= 0; })) << State();
    const int at = doubledAt();
    ASSERT_GT(at, 0) << LineOrder().join('|').toStdString();
    ASSERT_TRUE(Click(QStringLiteral("btnMoveUpOneLine"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return doubledAt() == at - 1; })) << LineOrder().join('|').toStdString();
    Picture("16-quantity-moved");
    ASSERT_TRUE(Click(Key(QStringLiteral("Commentaire")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("txtComment")), nullptr) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("txtComment"), QStringLiteral("Sans sucre"))) << State();
    Picture("16-comment");
    ASSERT_TRUE(Click(QStringLiteral("btnConfirm"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return LineOrder().join('|').contains(QStringLiteral("Sans sucre")); }))
        << LineOrder().join('|').toStdString();
    ASSERT_EQ(TicketLines(), 4u);
    Picture("16-four-lines");
    const auto ticket = Ticket();
    ASSERT_NE(ticket, nullptr);
    ticket->UpdateAmounts();
    const double total = ticket->TotalAmountInclVAT;
    ASSERT_GT(total, 5);

    // The payment screen: 5 € in cash, the rest on the card terminal.
    ASSERT_TRUE(Click(Key(QStringLiteral("Espèces")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("PaymentPage")), nullptr) << State();
    Picture("17-payment");
    ASSERT_TRUE(Click(QStringLiteral("digit5"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("paymentMethod_ESPECES"))) << State();
    Picture("18-cash");
    ASSERT_TRUE(Click(QStringLiteral("paymentMethod_CB"))) << State();
    ASSERT_TRUE(terminal->WaitForRequests(1, 10000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return Find(QStringLiteral("cancelTpeButton")) == nullptr; }, 15000)) << State();
    Picture("19-card");

    // Validated and printed.
    const std::set<std::string> earlier = ServerReceiptIds();
    ASSERT_TRUE(Click(QStringLiteral("btnValidateTicket"))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("chbPrintReceipt"), 20000), nullptr) << State(); // the print options
    QQuickItem* print = WaitFor(QStringLiteral("primaryButton"));
    ASSERT_NE(print, nullptr) << State();
    Picture("20-print-options");
    ASSERT_TRUE(Click(print)) << State();
    const QString amount = QString::number(total, 'f', 2).replace('.', ',');
    // Waited for in the event loop: the till prints from this thread.
    ASSERT_TRUE(WaitUntil([&] { return QString::fromStdString(printer->Transcript()).contains(amount); }, 20000))
        << printer->Transcript() << State();
    Picture("21-after-sale");

    // Business Central holds the ticket once (under the key it gave it), with its three item lines
    // and its comment, and its two payments, and the next push sends nothing again.
    const auto posted = [&] {
        std::vector<std::string> numbers;
        for (const auto& r : server.EntitySet(CompanyId(), "receipts"))
            if (!earlier.contains(r.value("id", ""))) numbers.push_back(r.value("no", ""));
        return numbers;
    };
    ASSERT_TRUE(WaitUntil([&] { return !posted().empty(); }, 30000)) << ServerReceipts() << State();
    RunTask(DataSync::UpdateOnlyDataToPost());
    ASSERT_EQ(posted().size(), 1u) << ServerReceipts();
    const std::string number = posted()[0];
    EXPECT_EQ(number, "C01-000004"); // the next number after the sample's tickets
    int lines = 0;
    for (const auto& l : server.EntitySet(CompanyId(), "receiptLines")) lines += l.value("receiptNo", "") == number;
    EXPECT_EQ(lines, 4);
    std::vector<std::pair<std::string, double>> payments;
    for (const auto& e : server.EntitySet(CompanyId(), "cashRegisterEntries"))
        if (e.value("receiptNo", "") == number && e.value("entryType", "") == "Payment")
            payments.emplace_back(e.value("paymentMethodCode", ""), e.value("amount", 0.0));
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].first + "+" + payments[1].first, "ESPECES+CB");
    EXPECT_NEAR(std::abs(payments[0].second), 5, 0.001);
    EXPECT_NEAR(std::abs(payments[0].second) + std::abs(payments[1].second), total, 0.001);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    EXPECT_TRUE(failures.empty()) << State();
}

// A key of the sample layout that gives the ticket a customer discount group reprices its lines,
// says so in a banner, and the ticket's total (the one the payment screen charges) follows.
TEST_F(SaleEndToEnd, ADiscountGroupKeyRepricesTheTicketAndItsTotal)
{
    pictures = QStringLiteral("reprice");
    OpenANewTicket();
    if (HasFatalFailure()) return;
    // The coffee of the drinks' keys, ground coffee of the grocery discount group.
    ASSERT_TRUE(Click(Key(QStringLiteral("Boissons")))) << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Café")))) << State();
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 1; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("RootButton")));
    const auto shownTotal = [this] {
        QQuickItem* price = Find(QStringLiteral("Price"));
        return price ? price->property("text").toString() : QString();
    };
    const QString before = shownTotal();
    const double stored = Ticket()->TotalAmountInclVAT;
    ASSERT_GT(stored, 0);

    ASSERT_TRUE(Click(Key(QStringLiteral("Plus")))) << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Groupe remise")))) << State();
    QQuickItem* reseller = nullptr;
    WaitUntil([&] {
        for (int i = 0; i < 5 && !reseller; ++i)
            if (QQuickItem* row = Find(QStringLiteral("lvDataRow%1").arg(i));
                row && row->property("detail").toString() == QStringLiteral("REVENDEUR"))
                reseller = row;
        return reseller != nullptr;
    });
    ASSERT_NE(reseller, nullptr) << State();
    Picture("01-discount-groups");
    ASSERT_TRUE(Click(reseller)) << State();

    QQuickItem* banner = WaitFor(QStringLiteral("notificationContent"));
    ASSERT_NE(banner, nullptr) << State();
    EXPECT_EQ(banner->property("text").toString(), QStringLiteral("Les prix et remises ont été recalculées."));
    EXPECT_TRUE(WaitUntil([&] { return shownTotal() != before; })) << before.toStdString() << State();
    Picture("02-repriced");
    EXPECT_EQ(Ticket()->CustomerDiscountGroup, QStringLiteral("REVENDEUR"));
    // The ticket's own total, as stored: 10 % off the coffee for resellers.
    EXPECT_NEAR(Ticket()->TotalAmountInclVAT, stored * 0.9, 0.011);
    EXPECT_TRUE(failures.empty()) << State();
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
