// The choice of the register against the stand-in server: the registers this device may use are
// offered, the choice binds the device in Business Central, selects the register, signs
// everybody out and synchronises; closing the dialog or a refused binding changes nothing; a
// change refused by the version gate unselects the register and signs everybody out.
#include "AuthenticationPage.h"
#include "BatchEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterSelection.h"
#include "Config.h"
#include "ContentFrame.h"
#include "DataSync.h"
#include "FakeBc.h"
#include "MainPage.h"
#include "Navigation.h"
#include "PaymentMethod.h"
#include "RecordHandlers.h"
#include "RegisterSets.h"
#include "SalesPerson.h"
#include "ServerTestSupport.h"
#include "ServiceSettings.h"
#include "ShellTestFixture.h"
#include "ToolsDialogs.h"

#include <QTest>

using nlohmann::json;

namespace {

constexpr const char* kCompany = "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17";
constexpr const char* kCaisse01 = "9f1c2b7e-4a3d-4c5b-8e6f-1a2b3c4d5e6f";
constexpr const char* kCaisse02 = "0b6e4d2a-7c1f-4e3b-9a5d-2c3b4d5e6f70";
constexpr const char* kCaisse03 = "0c7f5e3b-8d2a-4f4c-8b6e-3d4c5e6f7a81";
constexpr const char* kDevice = "aaaaaaaa-0000-4000-8000-00000000d001";
constexpr const char* kOtherDevice = "bbbbbbbb-0000-4000-8000-00000000d002";
// A server extension recent enough for this till.
constexpr const char* kServerVersion = "25.0.0.0";
constexpr const char* kAdmAtCaisse01 = "5a1e5001-0000-4000-8000-000000000001";

class RegisterChoiceTest : public ShellTest {
protected:
    RegisterChoiceTest()
    {
        Config::UniqueDeviceId = kDevice;
        // The sample company: CAISSE01 free, CAISSE02 already bound to this device, CAISSE03 to
        // another one.
        json fixture = fakebc::FakeBc::SampleFixture();
        json& registers = fixture["entitySets"][kCompany]["ziduvazodadezi"]["cashRegisters"]["value"];
        json third = registers[1];
        registers[1]["deviceId"] = kDevice;
        third["id"] = kCaisse03;
        third["code"] = "CAISSE03";
        third["name"] = "Caisse réserve";
        third["deviceId"] = kOtherDevice;
        for (const char* list : {"cashRegisterComments", "cashRegisterPaymentMethods", "cashRegisterSalespeople",
                                 "cashRegisterSalespersonPermissions"})
            third[list] = json::array();
        registers.push_back(third);
        for (auto& r : registers) r["serverAppVersion"] = kServerVersion;
        server.LoadFixture(fixture);
        fakebc::RegisterCashRegisterSets(server);
        auto creds = server.GetCredentials();
        creds.password = "demo-password";
        server.SetCredentials(creds);
        server.Start();
        ctx->Provide(std::make_shared<BcTiming>(BcTiming{1, 1, 4, 100}));
        ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> {
            const auto person = MainPage::ConnectedPerson();
            return person ? std::optional<QString>(person->Code) : std::nullopt;
        }));
        ProvideMainPageNavigation(*ctx, frame);
        for (const QString& page : {Pages::HomePage, Pages::SettingsPage})
            frame->RegisterPage(page, QUrl(QStringLiteral("qrc:/stand-in/") + page + QStringLiteral(".qml")));
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-0000000000bb", kCompany);
        RunTask(SalesPerson::LoadSignInSecret());
        db = ORCRealmConfig::realm();

        // The registers as the last download brought them; CAISSE01 selected, its ADM signed in.
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::cashRegisters,
                                                   "?$expand=cashRegisterComments,cashRegisterPaymentMethods,"
                                                   "cashRegisterSalespeople,cashRegisterSalespersonPermissions",
                                                   kCompany));
        const BatchHandlers handlers = RecordHandlers();
        EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600)));
        CashRegister::Select(db->Find<CashRegister>(kCaisse01));
        MainPage::SetConnectedPersonId(kAdmAtCaisse01);
        SalesPerson::SetSelected(kAdmAtCaisse01);
        server.ClearRequests();
    }
    ~RegisterChoiceTest() override
    {
        db.reset();
        DisconnectFromServer(server);
    }

    // Starts the choice and answers its dialog: picks the row of `code` (none: closes it).
    void Choose(const std::optional<QString>& code)
    {
        auto pending = RegisterSelection::ChooseCashRegister(ctx->Get<INavigation>());
        ASSERT_EQ(fake->shown.size(), 1u);
        auto* dialog = qobject_cast<CashRegisterSelection*>(fake->shown[0]->request.viewModel.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(fake->shown[0]->Kind(), ContentDialogTypes::list);
        offered.clear();
        for (const auto& r : dialog->CashRegisters()) offered.push_back(r->Code);
        if (code) {
            const auto at = std::find(offered.begin(), offered.end(), *code);
            ASSERT_NE(at, offered.end());
            dialog->pick(static_cast<int>(at - offered.begin()));
            fake->shown[0]->Close(ContentDialogResult::Primary);
        } else {
            dialog->close();
            fake->shown[0]->Close(ContentDialogResult::None);
        }
        RunTask(std::move(pending));
        fake->shown.clear();
    }
    QString Selected() const
    {
        const auto selected = CashRegister::GetCashRegisterSelected();
        return selected ? selected->Code : QString();
    }
    size_t MarkedSignedIn() const
    {
        return db->All<SalesPerson>().Where(Store::Field(&SalesPerson::IsSelected) == true).Count();
    }
    // The progress dialogs "Synchronisation en cours..." opened (the version gate has its own).
    size_t SyncDialogs() const
    {
        size_t n = 0;
        for (const auto& p : fake->progress) n += p->Title() == Tools::Syncing;
        return n;
    }
    size_t Batches() const
    {
        size_t n = 0;
        for (const auto& r : server.Requests()) n += r.path.ends_with("/$batch");
        return n;
    }

    fakebc::FakeBc server;
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
    std::shared_ptr<Store::Database> db;
    std::vector<QString> offered;
};

} // namespace

TEST_F(RegisterChoiceTest, ARegisterAlreadyBoundHereIsOfferedAgainAndTheChoiceSignsOutAndSynchronises)
{
    Choose(QString("CAISSE02"));
    // Free and this device's registers; the other device's is not offered.
    EXPECT_EQ(offered, (std::vector<QString>{"CAISSE01", "CAISSE02"}));
    EXPECT_EQ(Selected(), "CAISSE02");
    EXPECT_EQ(server.Find(kCompany, "cashRegisters", kCaisse02)->value("deviceId", ""), kDevice);
    // Everybody signed out, at the register left too.
    EXPECT_TRUE(MainPage::ConnectedPersonId().isEmpty());
    EXPECT_EQ(MarkedSignedIn(), 0u);
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
    // The binding, then the full synchronisation's runs, under one progress dialog closed at the end.
    EXPECT_EQ(Batches(), 5u); // the binding and the synchronisation's four runs
    EXPECT_EQ(static_cast<RecordingBatchUi&>(Services::Get<IBatchUi>()).displayedErrors, 0);
    EXPECT_GT(db->All<PaymentMethod>().Count(), 0u);
    EXPECT_EQ(SyncDialogs(), 1u);
    EXPECT_EQ(fake->OpenProgressCount(), 0);

    // The free register is bound to this device in Business Central.
    Choose(QString("CAISSE01"));
    EXPECT_EQ(Selected(), "CAISSE01");
    EXPECT_EQ(server.Find(kCompany, "cashRegisters", kCaisse01)->value("deviceId", ""), kDevice);
}

TEST_F(RegisterChoiceTest, ClosingTheDialogOrARefusedBindingLeavesTheRegisterAndTheSalespersonAsTheyWere)
{
    Choose(std::nullopt);
    EXPECT_EQ(Selected(), "CAISSE01");
    EXPECT_EQ(MainPage::ConnectedPersonId(), kAdmAtCaisse01);
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson()->Id, kAdmAtCaisse01);
    EXPECT_EQ(SyncDialogs(), 0u);
    EXPECT_EQ(Batches(), 0u);

    // Another till took CAISSE02 meanwhile: Business Central refuses the binding.
    fakebc::Fault taken;
    taken.kind = fakebc::FaultKind::Status;
    taken.method = "PATCH";
    taken.target = "cashRegisters";
    taken.status = 409;
    server.AddFault(taken);
    Choose(QString("CAISSE02"));
    EXPECT_EQ(Selected(), "CAISSE01");
    EXPECT_EQ(MainPage::ConnectedPersonId(), kAdmAtCaisse01);
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson()->Id, kAdmAtCaisse01);
    EXPECT_EQ(Batches(), 1u); // the binding only: no synchronisation
    EXPECT_EQ(SyncDialogs(), 1u);
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    // Recorded in the synchronisation log, with no dialog.
    EXPECT_EQ(static_cast<RecordingBatchUi&>(Services::Get<IBatchUi>()).displayedErrors, 0);
    EXPECT_FALSE(static_cast<RecordingSyncLog&>(Services::Get<ISyncLog>()).entries.empty());
}

TEST_F(RegisterChoiceTest, AChangeRefusedByTheVersionGateEndsWithNobodySignedIn)
{
    // A server extension older than this till needs: the gate refuses, nothing is offered.
    db->Write([&] {
        for (const auto& r : db->All<CashRegister>().ToList()) r->serverAppVersion = "1.0.0.0";
    });
    server.ClearRequests();
    RunTask(RegisterSelection::ChooseCashRegister(ctx->Get<INavigation>()));
    ASSERT_EQ(fake->shown.size(), 1u);
    EXPECT_TRUE(fake->shown[0]->error); // the gate's error, not the register dialog
    EXPECT_EQ(frame->PageName(), Pages::SettingsPage);
    EXPECT_FALSE(CashRegister::IsSelected());
    EXPECT_TRUE(MainPage::ConnectedPersonId().isEmpty());
    EXPECT_EQ(MarkedSignedIn(), 0u);
    EXPECT_EQ(Batches(), 0u);
    EXPECT_EQ(fake->OpenProgressCount(), 0);
}

TEST_F(RegisterChoiceTest, TheSignInPageRunsTheFullSynchronisationThatTheServiceOwes)
{
    struct Progress : ISyncProgress {
        void DisplaySync(const QString& title, const QString&) override { shown.push_back(title); }
        void HideSync() override { ++hidden; }
        std::vector<QString> shown;
        int hidden = 0;
    };
    auto progress = std::make_shared<Progress>();
    ctx->Provide<ISyncProgress>(progress);
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = master->All<ServiceSettings>().First();
    master->Write([&] { settings->ForceSync = true; });

    AuthenticationPageVM page(ctx->Get<INavigation>());
    page.loaded();
    ASSERT_TRUE(WaitUntil([&] { return progress->hidden == 1; }, 20000));
    EXPECT_EQ(progress->shown, std::vector<QString>{"Synchronisation en cours..."});
    EXPECT_EQ(Batches(), 4u); // the full synchronisation's runs
    master->Refresh();
    EXPECT_FALSE(master->All<ServiceSettings>().First()->ForceSync);

    // Owed no more: the page opened again synchronises nothing.
    server.ClearRequests();
    AuthenticationPageVM again(ctx->Get<INavigation>());
    again.loaded();
    QTest::qWait(200);
    EXPECT_EQ(Batches(), 0u);
}
