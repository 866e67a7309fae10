#include "TillDriver.h"

#include "App.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterSession.h"
#include "Config.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "CustomActions.h"
#include "DialogHost.h"
#include "DocumentSets.h"
#include "ItemSets.h"
#include "LoyaltySets.h"
#include "MainPage.h"
#include "MainWindow.h"
#include "PriceSets.h"
#include "RegisterSets.h"
#include "SalesPerson.h"
#include "Services.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_CustomersPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

QSize TestWindowSize()
{
    const QStringList parts = qEnvironmentVariable("TILL_TEST_WINDOW_SIZE").split(QLatin1Char('x'));
    const QSize asked = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
    return asked.isValid() && !asked.isEmpty() ? asked : QSize(1366, 768);
}

TillDriver::~TillDriver()
{
    delete window;
    qml.Settle(50);
    ctx->Provide<IDialogHost>(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.Stop();
}

void TillDriver::Launch(QSize size, const QString& printer)
{
    // The composition root as main() builds it, with the test's stand-ins where the system's would
    // reach the machine.
    if (!printer.isEmpty()) qputenv("TILL_DEMO_PRINTER", printer.toLatin1());
    AssembleTill(ctx, tasks);
    if (!printer.isEmpty()) qunsetenv("TILL_DEMO_PRINTER");
    const auto report = [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); };
    ctx->Provide(std::make_shared<Async::FailureHandler>(report));
    server.Start();

    RunTask(App::Launch(*ctx, {QStringLiteral("NotRunning"), false}, report, nullptr));
    RunTask(SalesPerson::LoadSignInSecret());
    window = LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx,
                            WindowMode::Windowed);
    if (window) {
        ConnectMainWindow(*ctx, *window);
        window->resize(size);
    }
}

QQuickItem* TillDriver::Find(const QString& name) const
{
    return FindInWindow(window, name);
}

QQuickItem* TillDriver::WaitFor(const QString& name, int ms) const
{
    return WaitForItem(window, name, ms);
}

QQuickItem* TillDriver::InDialogs(const QString& name) const
{
    for (QQuickItem* child : window->contentItem()->childItems())
        if (child->inherits("QQuickOverlay"))
            if (QQuickItem* found = FindVisibleItem(child, name)) return found;
    return nullptr;
}

QQuickItem* TillDriver::Popup(const QString& name) const
{
    return WaitForPopup(window, name, 20000);
}

QString TillDriver::Text(const QString& name) const
{
    QQuickItem* item = WaitFor(name);
    return item ? item->property("text").toString() : QString();
}

QQuickItem* TillDriver::Key(const QString& title) const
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

bool TillDriver::Click(QQuickItem* item)
{
    const bool clicked = ::Click(item, ClickWhen::Enabled);
    QCoreApplication::processEvents();
    return clicked;
}

bool TillDriver::Tap(const QString& digits)
{
    for (const QChar c : digits)
        if (!Click(c == QLatin1Char(',') ? QStringLiteral("comma") : QStringLiteral("digit") + c)) return false;
    return true;
}

void TillDriver::Type(const QString& text)
{
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

bool TillDriver::TypeInto(const QString& box, const QString& text)
{
    if (!Click(box)) return false;
    Type(text);
    return true;
}

bool TillDriver::ConfirmUntil(const std::function<bool()>& done, const QString& picture)
{
    bool pictured = picture.isEmpty();
    for (int i = 0; i < 3 && !done(); ++i) {
        QQuickItem* yes = nullptr;
        WaitUntil(
            [&] {
                if (done()) return true;
                yes = InDialogs(QStringLiteral("primaryButton"));
                return yes != nullptr;
            },
            30000);
        if (!yes || done()) continue;
        if (!pictured) {
            Picture(picture);
            pictured = true;
        }
        if (!Click(yes)) return false;
    }
    return WaitUntil(done, 30000);
}

QString TillDriver::Page() const
{
    return Services::Get<ContentFrame>().PageName();
}

bool TillDriver::NoDialogOpen() const
{
    return ctx->Get<IDialogHost>().OpenDialogs().empty();
}

CashRegisterSession* TillDriver::Session() const
{
    return Services::Get<ContentFrame>().CurrentPage<CashRegisterSession>();
}

std::size_t TillDriver::TicketLines() const
{
    const auto ticket = Ticket();
    return ticket ? ticket->SalesLines().size() : 0;
}

std::string TillDriver::CompanyId() const
{
    return server.Companies()[0]["id"].get<std::string>();
}

std::set<std::string> TillDriver::ServerReceiptIds() const
{
    std::set<std::string> ids;
    for (const auto& r : server.EntitySet(CompanyId(), "receipts")) ids.insert(r.value("id", ""));
    return ids;
}

std::string TillDriver::ServerReceipts() const
{
    std::string text = "server receipts:\n";
    for (const auto& r : server.EntitySet(CompanyId(), "receipts"))
        text += r.value("id", "") + " " + r.value("no", "") + "\n";
    return text;
}

void TillDriver::Picture(const QString& step)
{
    qml.Settle(300);
    const QString file = QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/%1-%2-%3x%4.png")
                             .arg(pictures, step)
                             .arg(window->width())
                             .arg(window->height());
    EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
}

void TillDriver::ExpectACleanRun() const
{
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    EXPECT_TRUE(failures.empty()) << State();
}

void TillDriver::StepPicture(const QString& step)
{
    if (stepPictures) Picture(step);
}

std::string TillDriver::State() const
{
    QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n") + qml.Warnings().join('\n')
        + QStringLiteral("\nfailures:\n");
    for (const QString& f : failures) text += f + '\n';
    if (const auto host = ctx->Find<IDialogHost>())
        for (const auto& dialog : host->OpenDialogs()) {
            const auto progress = std::dynamic_pointer_cast<IProgressDialog>(dialog);
            text += QStringLiteral("open dialog: kind %1 %2 %3\n")
                        .arg(dialog->Kind() ? int(*dialog->Kind()) : -1)
                        .arg(progress ? progress->Title() : QString(), progress ? progress->Message() : QString());
        }
    // The window as it stood when the step did not happen.
    if (window) window->grabWindow().save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/%1-failure.png").arg(pictures));
    return text.toStdString();
}

void TillDriver::SetUpService()
{
    ASSERT_NE(window, nullptr) << "the main window did not load\n" << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ServiceSetupPage; }))
        << "the first start does not show the set-up page\n"
        << State();
    StepPicture(QStringLiteral("01-setup"));
    ASSERT_TRUE(Click(QStringLiteral("lnkOnPremises"))) << "set-up: no on-premises link\n" << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("tbUrlBasic"), QString::fromStdString(server.OnPremBaseUrl()) + "/"))
        << "set-up: no address box\n"
        << State();
    ASSERT_TRUE(Click(QStringLiteral("chkMultitenant"))) << "set-up: no multi-tenant box\n" << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("tbTenant"), QStringLiteral("default"))) << "set-up: no tenant box\n"
                                                                                 << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("tbUsername"), QStringLiteral("DEMO"))) << "set-up: no user box\n" << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("tbPassword"), QString::fromStdString(server.GetCredentials().password)))
        << "set-up: no password box\n"
        << State();
    StepPicture(QStringLiteral("02-setup-filled"));
    ASSERT_TRUE(Click(QStringLiteral("btnValidate"))) << "set-up: no validation button\n" << State();
    QQuickItem* company = WaitFor(QStringLiteral("lvCompaniesRow0"), 20000);
    ASSERT_NE(company, nullptr) << "set-up: the server's companies were not offered\n" << State();
    StepPicture(QStringLiteral("03-company"));
    ASSERT_TRUE(Click(company)) << "set-up: the company could not be chosen\n" << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; }, 60000))
        << "set-up: the settings page did not follow the company's download\n"
        << State();
    StepPicture(QStringLiteral("04-settings"));
}

void TillDriver::ChooseRegister()
{
    ASSERT_TRUE(Click(QStringLiteral("btnChooseCashRegister"))) << "no register choice on the settings page\n"
                                                                << State();
    QQuickItem* row = WaitFor(QStringLiteral("cashRegisterRow0"), 20000);
    ASSERT_NE(row, nullptr) << "the register choice lists no register\n" << State();
    StepPicture(QStringLiteral("05-register-dialog"));
    ASSERT_TRUE(Click(row)) << "the first register could not be chosen\n" << State();
    ASSERT_TRUE(WaitUntil([] { return CashRegister::GetCashRegisterSelected() != nullptr; }, 20000))
        << "no register selected after the choice\n"
        << State();
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Code, QStringLiteral("CAISSE01"));
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << "a dialog stays open after the choice\n"
                                                                     << State();
    StepPicture(QStringLiteral("06-register-chosen"));
}

void TillDriver::SignIn()
{
    ASSERT_TRUE(Click(QStringLiteral("btnIdentifiedPerson"))) << "no sign-in button\n" << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::AuthenticationPage; })) << "the sign-in page did not open\n"
                                                                                   << State();
    ASSERT_NE(WaitFor(QStringLiteral("digit4")), nullptr) << "the sign-in page shows no keypad\n" << State();
    StepPicture(QStringLiteral("07-signin"));
    ASSERT_TRUE(Tap(QString::fromLatin1(kSampleCode))) << "the sign-in keypad did not take the code\n" << State();
    ASSERT_TRUE(Click(QStringLiteral("V"))) << "the sign-in keypad has no validation key\n" << State();
    ASSERT_TRUE(WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }, 20000))
        << "the sample code did not sign in\n"
        << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterSession; }, 20000))
        << "the register's session page did not follow the sign-in\n"
        << State();
}

void TillDriver::OpenRegister(const QString& fund)
{
    ASSERT_NE(Session(), nullptr) << "not on the register's session page\n" << State();
    if (!Session()->Opening()) {
        // A session left open on an earlier day: its closing, the expected amount counted.
        ASSERT_EQ(Text(QStringLiteral("Titre")), QStringLiteral("Clôture de caisse")) << State();
        StepPicture(QStringLiteral("08-closing"));
        ASSERT_TRUE(Click(QStringLiteral("V"))) << "the closing has no validation key\n" << State();
        ASSERT_TRUE(ConfirmUntil([this] { return Page() == Pages::HomePage; },
                                 stepPictures ? QStringLiteral("08-closing-fund") : QString()))
            << "the dashboard did not follow the earlier day's closing\n"
            << State();
        ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << "a dialog stays open after the closing\n"
                                                                         << State();
        StepPicture(QStringLiteral("08-closed"));
        EXPECT_FALSE(MainPage::ConnectedPersonId().isEmpty()) << "signed out by the closing";
        ASSERT_TRUE(Click(QStringLiteral("btnOpening"))) << "the dashboard offers no opening after the closing\n"
                                                         << State();
        ASSERT_TRUE(WaitUntil([this] { return Session() && Session()->Opening(); }))
            << "the dashboard's button did not open the session page on its opening\n"
            << State();
    }
    ASSERT_EQ(Text(QStringLiteral("Titre")), QStringLiteral("Ouverture de caisse")) << State();
    StepPicture(QStringLiteral("09-opening"));
    ASSERT_TRUE(Tap(fund)) << "the opening's keypad did not take the fund\n" << State();
    ASSERT_TRUE(Click(QStringLiteral("V"))) << "the opening has no validation key\n" << State();
    ASSERT_TRUE(ConfirmUntil([this] { return Page() != Pages::CashRegisterSession; },
                             stepPictures ? QStringLiteral("09-opening-fund") : QString()))
        << "the opening did not lead away from the session page\n"
        << State();
    ASSERT_TRUE(WaitUntil([] { return CashRegister::IsOpened(); })) << "the register is not open after its opening\n"
                                                                    << State();
    ASSERT_TRUE(WaitUntil([] { return MainPage::IsEnabled(MainPage::Tickets); }))
        << "the navigation bar does not offer the tickets of the open register\n"
        << State();
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << "a dialog stays open after the opening\n"
                                                                     << State();
    StepPicture(QStringLiteral("10-opened"));
}

void TillDriver::OpenTheRegister()
{
    for (const auto& step : {&TillDriver::SetUpService, &TillDriver::ChooseRegister, &TillDriver::SignIn}) {
        (this->*step)();
        if (HasFatalFailure()) return;
    }
    OpenRegister(QStringLiteral("150"));
}

void TillDriver::NewTicket()
{
    ASSERT_TRUE(Click(QStringLiteral("btnOrder"))) << "no ticket button on the navigation bar\n" << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::TicketListPage; })) << "the ticket list did not open\n"
                                                                               << State();
    StepPicture(QStringLiteral("11-ticket-list"));
    QQuickItem* create = WaitFor(QStringLiteral("CreateTicketButton"), 3000);
    if (!create) create = WaitFor(QStringLiteral("btnNewTicket"));
    ASSERT_TRUE(Click(create)) << "the ticket list offers no new ticket\n" << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << "the order screen did not open\n"
                                                                          << State();
    ASSERT_NE(WaitFor(QStringLiteral("OrderButtons")), nullptr) << "the order screen shows no keys\n" << State();
    StepPicture(QStringLiteral("12-order"));
}

void TillDriver::OpenANewTicket()
{
    OpenTheRegister();
    if (HasFatalFailure()) return;
    NewTicket();
}

void TillDriver::AddACoffee()
{
    ASSERT_TRUE(Click(Key(QStringLiteral("Boissons")))) << "no drinks' key\n" << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Café")))) << "no coffee among the drinks' keys\n" << State();
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 1; })) << "the coffee is not on the ticket\n" << State();
    ASSERT_TRUE(Click(QStringLiteral("RootButton"))) << "no way back to the main keys\n" << State();
}

nlohmann::json SampleCompany()
{
    nlohmann::json fixture = fakebc::FakeBc::SampleFixture();
    fakebc::AddSampleContacts(fixture);
    fakebc::AddSampleItems(fixture);
    fakebc::AddSamplePrices(fixture);
    fakebc::AddSampleDocuments(fixture);
    fakebc::AddSampleLoyalty(fixture);
    return fixture;
}

void RegisterSampleSets(fakebc::FakeBc& server)
{
    fakebc::RegisterContactSets(server);
    fakebc::RegisterCashRegisterSets(server);
    fakebc::RegisterDocumentSets(server);
    fakebc::RegisterLoyaltySets(server);
    fakebc::RegisterCustomActions(server);
}

nlohmann::json SaleCompany(uint16_t terminalPort)
{
    nlohmann::json fixture = SampleCompany();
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

TillWithDevices::TillWithDevices(const QString& picturePrefix)
{
    pictures = picturePrefix;
    stepPictures = true;
    server.LoadFixture(SaleCompany(terminal->Port()));
    RegisterSampleSets(server);
    Launch(TestWindowSize(), QStringLiteral("tcp://127.0.0.1:%1").arg(printer->Port()));
}
