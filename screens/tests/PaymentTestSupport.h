#pragma once
// The payment screen against a real store and the stand-in server: register CAISSE01 selected
// with its cash, card (terminal over TCP) and points methods, salesperson VEND01 signed in with
// the rights a test gives, items at plain prices (no VAT, so a ticket's total is the sum of its
// prices), a scripted dialog layer, a content frame that records where the till went, and an
// order screen of our own around the ticket.

#include "ContentFrame.h"
#include "DeviceServices.h"
#include "FakeDialogHost.h"
#include "Loyalty.h"
#include "MainPage.h"
#include "Navigation.h"
#include "OrderAction.h"
#include "PaymentMethod.h"
#include "PaymentMethodLookup.h"
#include "PaymentPageVM.h"
#include "SalesFakes.h"
#include "SalesPerson.h"
#include "ScreenServices.h"
#include "Selector.h"
#include "SyncRunTestSupport.h"
#include "TestSupport.h"
#include "TicketServices.h"

#include <QCoreApplication>

#include <functional>
#include <map>

// The order screen and its ticket pane, as the payment screen sees them (a QObject, as the
// payment screen watches its order screen go).
class PaymentOrderPage : public QObject, public IOrderPage, public StubReceiptPage {
public:
    std::shared_ptr<IReceipt> document;
    int paymentPagesShown = 0;

    IReceiptPage* receiptPage() const override { return const_cast<PaymentOrderPage*>(this); }
    QCoro::Task<std::optional<QString>> OpenCommentDialog() override { co_return std::nullopt; }
    void GoHome() override {}
    void DisplayItems(std::vector<std::shared_ptr<Item>>) override {}
    void SearchItems() override {}
    void ShowPaymentPage() override { ++paymentPagesShown; }

    std::shared_ptr<IReceipt> receipt() const override { return document; }
    IOrderPage* OrderPage() const override { return const_cast<PaymentOrderPage*>(this); }
};

class PaymentTest : public SyncRunTest {
protected:
    static constexpr const char* kCash = "ESP";
    static constexpr const char* kCard = "CB";
    static constexpr const char* kPoints = "FID";

    void SetUp() override
    {
        SyncRunTest::SetUp();
        ctx->Provide<IDialogHost>(dialogs);
        ProvideMainPageNavigation(*ctx, frame);
        ctx->Provide<ITicketReceipts>(receipts);
        ctx->Provide<INetworkState>(network);
        ProvideDeviceServices(*ctx);
        for (const QString& page : {Pages::TicketListPage, Pages::HomePage, Pages::OrderPage})
            frame->RegisterPage(page, QUrl(QStringLiteral("qrc:/none.qml")));
        ctx->Provide(std::make_shared<ProfileQuestionnaireStep>(
            [this](QString code, QString contactId, std::function<bool()>) -> QCoro::Task<void> {
                questionnaires.emplace_back(code, contactId);
                co_return;
            }));
        db->Write([&] {
            auto reg = CashRegister::GetCashRegisterSelectedNoRefresh(*db);
            reg->CashPaymentMethodCode = kCash;
            reg->defaultContactNo = "CTDEFAUT";
            auto walkIn = std::make_shared<Contact>();
            walkIn->Id = NewGuid();
            walkIn->No = "CTDEFAUT";
            walkIn->CustomerNo = "CUDEFAUT";
            walkIn->Name = "Client comptoir";
            db->Add(walkIn);
            AddMethod("m-cash", kCash, "Espèces", QString(), QString());
            AddMethod("m-card", kCard, "Carte bancaire", PaymentMethod::ModuleCaisseAPTcp,
                      QStringLiteral(R"({"host":"127.0.0.1","port":"1"})"));
            AddMethod("m-points", kPoints, "Points fidélité", QString(), QString());
            auto person = std::make_shared<SalesPerson>();
            person->Id = "sp-1";
            person->Code = "VEND01";
            person->Name = "Camille Martin";
            person->CashRegisterCode = "CAISSE01";
            db->Add(person);
            for (const char* no : {"A1", "A2", "A3"}) {
                auto item = std::make_shared<Item>();
                item->Id = QString::fromLatin1(no);
                item->No = QString::fromLatin1(no);
                item->Description = QStringLiteral("Article ") + no;
                item->PayableInPoints = QString::fromLatin1(no) != "A3";
                db->Add(item);
            }
        });
        MainPage::SetConnectedPersonId("sp-1");
    }
    void TearDown() override
    {
        vm.reset();
        MainPage::SetConnectedPersonId({});
        SyncRunTest::TearDown();
    }

    void AddMethod(const char* id, const char* code, const QString& label, const QString& module,
                   const QString& settings)
    {
        auto method = std::make_shared<PaymentMethod>();
        method->Id = id;
        method->Code = code;
        method->Libelle = label;
        method->Module = module;
        method->ModuleSettings = settings;
        method->CashRegisterCode = "CAISSE01";
        db->Add(method);
    }
    void SetCardPort(uint16_t port)
    {
        auto method = db->Find<PaymentMethod>("m-card");
        db->Write([&] { method->ModuleSettings = QString(R"({"host":"127.0.0.1","port":"%1"})").arg(port); });
    }
    void Grant(PermissionTypes right)
    {
        auto permission = std::make_shared<CashRegisterSalespersonPermission>();
        permission->Id = NewGuid();
        permission->CashRegisterCode = "CAISSE01";
        permission->Code = "VEND01";
        permission->PermissionType = GetDescription(right);
        db->Write([&] { db->Add(permission); });
    }
    // Loyalty on, with the points method and a customer account of `max` for the ticket's
    // contact (a customer that needs no salutation).
    void EnableLoyalty(double max)
    {
        db->Write([&] {
            if (!db->Find<LoyaltySetup>(QStringLiteral("setup"))) {
                auto setup = std::make_shared<LoyaltySetup>();
                setup->id = "setup";
                setup->loyaltyPaymentMethodCode = kPoints;
                db->Add(setup);
            }
            db->All<LoyaltyCustomer>().Remove();
            auto account = std::make_shared<LoyaltyCustomer>();
            account->no = "CU1";
            account->loyaltyMaxPayableAmount = max;
            db->Add(account);
            auto contact = std::make_shared<Contact>();
            contact->Id = NewGuid();
            contact->No = "CT1";
            contact->CustomerNo = "CU1";
            contact->Name = "Client fidèle";
            ticket->Contact = db->Add(contact);
        });
    }

    // An open ticket of the items `prices` ({item number, price}, quantity 1, no VAT), made the
    // current ticket, with its payment screen.
    void Ticket(std::vector<std::pair<const char*, double>> prices)
    {
        ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->CashRegisterCode = "CAISSE01";
        ticket->CreationDateTime = Time::Clock().Now();
        db->Write([&] {
            db->Add(ticket);
            int lineNo = 0;
            for (const auto& [no, price] : prices) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->LineNo = lineNo += 10000;
                line->Type = ReceiptLineTypeTexts::Item;
                line->Item = db->Find<Item>(QString::fromLatin1(no));
                line->Quantity = price < 0 ? -1 : 1;
                line->UnitPrice = std::fabs(price);
                line->VATPourcentage = 0;
                ticket->AddReceiptLine(line);
            }
            AmountEngine::UpdateAmountsTreatment(*ticket);
        });
        CashRegisterReceiptHeader::SetCurrentTicket(ticket);
        order.document = ticket;
        MakeScreen();
    }
    void MakeScreen()
    {
        vm.reset();
        vm = std::make_shared<PaymentPageVM>(order, ticket, InstalledPaymentParts(*ctx));
    }

    // Types `text` on the keypad and presses the method `code`.
    void Pay(const char* code, const QString& text)
    {
        vm->selector()->SetSelectorValue(text);
        vm->BtnPayment_OnClick(db->All<PaymentMethod>().Where(Store::Field(&PaymentMethod::Code) == code).First());
    }
    std::vector<std::pair<QString, double>> Payments() const
    {
        std::vector<std::pair<QString, double>> rows;
        for (const auto& e : vm->PaymentsList()) rows.emplace_back(e->Payment_Method_Code, e->Amount);
        return rows;
    }
    // The text of the last error notification, empty when none was shown.
    QString LastNotification() const
    {
        return dialogs->notifications.empty() ? QString() : dialogs->notifications.back().notification->Content();
    }
    // The content dialogs shown of `kind`.
    std::vector<std::shared_ptr<FakeDialog>> Shown(ContentDialogTypes kind) const
    {
        std::vector<std::shared_ptr<FakeDialog>> found;
        for (const auto& d : dialogs->shown)
            if (d->Kind() == kind) found.push_back(d);
        return found;
    }
    std::shared_ptr<FakeDialog> OpenDialog(ContentDialogTypes kind) const
    {
        for (const auto& d : dialogs->shown)
            if (d->Kind() == kind && d->IsOpen()) return d;
        return nullptr;
    }

    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
    std::shared_ptr<RecordingTicketReceipts> receipts = std::make_shared<RecordingTicketReceipts>();
    std::shared_ptr<FakeNetworkState> network = std::make_shared<FakeNetworkState>();
    std::vector<std::pair<QString, QString>> questionnaires;
    PaymentOrderPage order;
    std::shared_ptr<CashRegisterReceiptHeader> ticket;
    std::shared_ptr<PaymentPageVM> vm;
};
