// A ticket sold through the assembled till (the real composition root and main window, as
// main() builds them), then cancelled from the ticket list as a salesperson would: against the
// stand-in Business Central server, the credit note reaches it once, its amounts the ticket's
// negated to the cent, and the cancelled ticket carries the link to it. The till's own stand-ins
// are AssembleTill's; the pictures go into the build folder ("aftersale-...").
#include "AfterSale.h"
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
#include "TicketLisPageVM.h"
#include "ToolsDialogs.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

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
                    method["moduleSettings"] = R"({"host": "127.0.0.1", "port": ")" + std::to_string(terminalPort)
                        + R"("})";
        }
    return fixture;
}

class AfterSaleEndToEnd : public ::testing::Test {
protected:
    AfterSaleEndToEnd()
    {
        // The composition root as main() builds it, with the test's stand-ins where the system's
        // would reach the machine. The installation proposes the stand-in printer, as the demo
        // start does.
        qputenv("TILL_DEMO_PRINTER", QStringLiteral("tcp://127.0.0.1:%1").arg(printer->Port()).toLatin1());
        AssembleTill(ctx, tasks);
        qunsetenv("TILL_DEMO_PRINTER");
        ctx->Provide(std::make_shared<Async::FailureHandler>(
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }));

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
    ~AfterSaleEndToEnd() override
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
        QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n") + qml.Warnings().join('\n')
            + QStringLiteral("\nfailures:\n");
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
        if (window) window->grabWindow().save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/aftersale-failure.png"));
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
        // A session left open on an earlier day is closed first; the dashboard follows, whose
        // button opens the register without signing out and in again.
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
    TestContext ctx;                                // first: installed before, and removed after, the rest
    QString pictures = QStringLiteral("aftersale"); // the pictures' name prefix
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    std::unique_ptr<TerminalSimulator> terminal = TerminalSimulator::StartTcp(TerminalScript::ShopTerminal());
    std::unique_ptr<PrinterSim::PrinterSimulator> printer = PrinterSim::PrinterSimulator::StartTcp();
    fakebc::FakeBc server;
    std::vector<QString> failures;
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

} // namespace

namespace {

// A coffee sold in cash, then the ticket list with every ticket of the day and that ticket
// selected, as a salesperson does it.
class AfterSaleFlow : public AfterSaleEndToEnd {
protected:
    // The tickets Business Central holds that it did not hold before the sale.
    std::vector<nlohmann::json> NewReceipts() const
    {
        std::vector<nlohmann::json> fresh;
        for (const auto& r : server.EntitySet(CompanyId(), "receipts"))
            if (!earlier.contains(r.value("id", ""))) fresh.push_back(r);
        return fresh;
    }
    void SellACoffee()
    {
        OpenANewTicket();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Click(Key(QStringLiteral("Boissons")))) << State();
        ASSERT_TRUE(Click(Key(QStringLiteral("Café")))) << State();
        ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 1; })) << State();
        ASSERT_TRUE(Click(QStringLiteral("RootButton")));
        const auto sold = Ticket();
        ASSERT_NE(sold, nullptr);
        ASSERT_TRUE(Click(Key(QStringLiteral("Espèces")))) << State();
        ASSERT_NE(WaitFor(QStringLiteral("PaymentPage")), nullptr) << State();
        ASSERT_TRUE(Click(QStringLiteral("paymentMethod_ESPECES"))) << State();
        ASSERT_TRUE(WaitUntil([&] { return std::abs(sold->LeftToPay()) < 0.005; })) << State();
        earlier = ServerReceiptIds();
        ASSERT_TRUE(Click(QStringLiteral("btnValidateTicket"))) << State();
        ASSERT_NE(WaitFor(QStringLiteral("chbPrintReceipt"), 20000), nullptr) << State();
        QQuickItem* confirm = WaitFor(QStringLiteral("primaryButton"));
        ASSERT_NE(confirm, nullptr) << State();
        ASSERT_TRUE(Click(confirm)) << State();
        // Posted: Business Central holds it (the push run sends what waits).
        ASSERT_TRUE(WaitUntil([&] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 30000)) << State();
        RunTask(DataSync::UpdateOnlyDataToPost());
        ASSERT_EQ(NewReceipts().size(), 1u) << ServerReceipts();
        original = NewReceipts()[0];
        originalNo = QString::fromStdString(original.value("no", ""));
        Picture("13-sold");
    }
    // The ticket list, every ticket of the day, the sold ticket selected.
    void SelectTheSoldTicket()
    {
        ASSERT_TRUE(Click(QStringLiteral("btnOrder"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::TicketListPage; })) << State();
        ASSERT_TRUE(Click(QStringLiteral("btnDisplayFilters"))) << State();
        ASSERT_TRUE(Click(QStringLiteral("ToggleValidated"))) << State();
        ASSERT_TRUE(WaitUntil([&] { return List() && List()->DisplayAllTicket(); })) << State();
        const auto& rows = List()->Rows().Rows();
        int row = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->No == originalNo) row = int(i);
        ASSERT_GE(row, 0) << State();
        ASSERT_TRUE(Click(QStringLiteral("cell_%1_0").arg(row))) << State();
        ASSERT_EQ(List()->SelectedTicketNo(), originalNo);
        Picture("14-selected");
    }
    // Answers "Oui" to the question `text`.
    void Confirm(const QString& text)
    {
        QQuickItem* content = WaitFor(QStringLiteral("content"));
        ASSERT_NE(content, nullptr) << State();
        EXPECT_EQ(content->property("text").toString(), text);
        Picture("15-question");
        ASSERT_TRUE(Click(QStringLiteral("primaryButton"))) << State();
    }
    TicketLisPageVM* List() const { return Services::Get<ContentFrame>().CurrentPage<TicketLisPageVM>(); }
    // The credit note among the new tickets of the server.
    nlohmann::json Credit() const
    {
        for (const auto& r : NewReceipts())
            if (r.value("no", "") != originalNo.toStdString()) return r;
        return {};
    }
    // The credit note mirrors the ticket to the cent, its entries too.
    void ExpectMirrored(const nlohmann::json& credit)
    {
        for (const char* amount : {"amount", "amountIncludingVat", "vatAmount"}) {
            SCOPED_TRACE(amount);
            ASSERT_TRUE(original.contains(amount)) << original.dump();
            EXPECT_EQ(credit.value(amount, 0.0), -original.value(amount, 0.0));
        }
        double sum = 0;
        std::set<std::string> kinds;
        for (const auto& e : server.EntitySet(CompanyId(), "cashRegisterEntries"))
            if (e.value("receiptNo", "") == credit.value("no", "")) {
                sum += e.value("amount", 0.0);
                kinds.insert(e.value("entryType", ""));
            }
        EXPECT_NEAR(sum, 0, 1e-9);
        EXPECT_EQ(kinds, (std::set<std::string>{"Refund", "Return"}));
        // The cancelled ticket carries the link to its credit note, here and in Business Central.
        EXPECT_TRUE(AfterSale::IsCancelled(originalNo));
        const auto stored = server.Find(CompanyId(), "receipts", original.value("id", ""));
        ASSERT_TRUE(stored.has_value());
        const std::string log = stored->value("activityLogPayload", "");
        EXPECT_NE(log.find("cancelledByReceiptNo"), std::string::npos) << log;
        EXPECT_NE(log.find(credit.value("no", "")), std::string::npos) << log;
    }

    std::set<std::string> earlier;
    nlohmann::json original;
    QString originalNo;
};

} // namespace

TEST_F(AfterSaleFlow, ASoldTicketIsCancelledFromTheTicketListAndPostedOnce)
{
    SellACoffee();
    if (HasFatalFailure()) return;
    SelectTheSoldTicket();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(QStringLiteral("CancelTicketButton"))) << State();
    Confirm(QStringLiteral("Êtes-vous sûr de vouloir annuler ce ticket ?"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return NewReceipts().size() == 2; }, 30000)) << ServerReceipts() << State();
    ASSERT_TRUE(WaitUntil([&] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 30000)) << State();
    Picture("16-cancelled");

    // Once: a later push sends nothing again.
    RunTask(DataSync::UpdateOnlyDataToPost());
    ASSERT_EQ(NewReceipts().size(), 2u) << ServerReceipts();
    ExpectMirrored(Credit());
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    EXPECT_TRUE(failures.empty()) << State();
}

// A correction: the credit note posted, the ticket reopened with its lines and payments, opened in
// the order screen and validated again under a number of its own.
TEST_F(AfterSaleFlow, ACorrectedTicketIsReopenedAndValidatedAgain)
{
    pictures = QStringLiteral("aftersale-correct");
    SellACoffee();
    if (HasFatalFailure()) return;
    SelectTheSoldTicket();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(QStringLiteral("RectifyTicketButton"))) << State();
    Confirm(QStringLiteral("Êtes-vous sûr de vouloir corriger ce ticket ?"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return NewReceipts().size() == 2; }, 30000)) << ServerReceipts() << State();
    ASSERT_TRUE(WaitUntil([&] { return List() && List()->GridEnabled(); }, 30000)) << State();
    ExpectMirrored(Credit());

    // The reopened copy: open, already paid; the salesperson opens it and validates it again.
    std::shared_ptr<CashRegisterReceiptHeader> reopened;
    const auto& rows = List()->Rows().Rows();
    int row = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i]->Validated && rows[i]->TotalAmountInclVAT != 0) {
            reopened = rows[i];
            row = int(i);
        }
    ASSERT_NE(reopened, nullptr) << State();
    EXPECT_NEAR(reopened->LeftToPay(), 0, 0.005);
    Picture("16-reopened");
    ASSERT_TRUE(Click(QStringLiteral("cell_%1_0").arg(row))) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnOpenTicket"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Espèces")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("PaymentPage")), nullptr) << State();
    Picture("17-reopened-payment");
    ASSERT_TRUE(Click(QStringLiteral("btnValidateTicket"))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("chbPrintReceipt"), 20000), nullptr) << State();
    ASSERT_TRUE(Click(QStringLiteral("primaryButton"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return reopened->Validated; }, 30000)) << State();
    RunTask(DataSync::UpdateOnlyDataToPost());
    // Three tickets in Business Central: the sale, its credit note, the corrected sale, each once.
    ASSERT_EQ(NewReceipts().size(), 3u) << ServerReceipts();
    std::set<std::string> numbers;
    for (const auto& r : NewReceipts()) numbers.insert(r.value("no", ""));
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_NE(reopened->No, reopened->Id);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    EXPECT_TRUE(failures.empty()) << State();
}
