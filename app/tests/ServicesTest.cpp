/*
 * Runs services as ConnectServices wires them into a test context, on the fixture's store and with
 * a FakeDialogHost in place of the screen. Code that asks a question returns a pending task, and
 * its dialog waits in host->shown. The test answers through that dialog's view model and closes it
 * with Primary, and RunTask then yields the answer. Other results are read back from the store or
 * from the context's services. Each test calls ConnectServices first and provides the fake host
 * after it.
 */
#include "Services.h"
#include "App.h"
#include "AuthenticationPage.h"
#include "AutoLogoutTimer.h"
#include "BackgroundTaskLog.h"
#include "BatchEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "DataProvider.h"
#include "DetailedErrorDialogVM.h"
#include "FakeDialogHost.h"
#include "ListDialogVM.h"
#include "Navigation.h"
#include "NumericKeypad.h"
#include "ReasonCode.h"
#include "SalesPerson.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"
#include "SyncLog.h"
#include "ToolsDialogs.h"

#include <stdexcept>

TEST_F(StoreTest, FailedExchangesReachTheSynchronisationLogAndItsDialog)
{
    ConnectServices(*ctx);
    auto host = std::make_shared<FakeDialogHost>();
    ctx->Provide<IDialogHost>(host);

    BatchRequests envelope;
    BatchRequest request;
    request.Method = "GET";
    request.Id = "1";
    request.Url = "companies(x)/items";
    envelope.Add(request);
    const auto failed = BatchResponse::FromJson(nlohmann::json{
        {"id", "1"}, {"status", 500}, {"body", {{"error", {{"code", "Internal"}, {"message", "Boom"}}}}}});
    // The response holds no address, so the "items" of the title can only come from the request in
    // the envelope, whose Url ends with it; both carry id 1. The status 500 also goes into the
    // title, and the error's own message, Boom, closes the text after blank lines.
    BatchEngine::ErrorAPIDial(failed, &envelope, true, nullptr, nullptr);
    auto db = ORCRealmConfig::realm();
    ASSERT_EQ(db->All<BackgroundTaskLog>().Count(), 1u);
    ASSERT_EQ(host->shown.size(), 1u);
    ASSERT_TRUE(host->shown[0]->error);
    EXPECT_TRUE(host->shown[0]->error->Title().endsWith(" - Erreur : API items, status 500"))
        << host->shown[0]->error->Title().toStdString();
    EXPECT_TRUE(host->shown[0]->error->SimpleMessage().endsWith("\n\n\n\nBoom"));

    // The client's own records go to the same log.
    SyncLog::CreateLog("null", std::nullopt, "failure of a request");
    // ErrorAPIDial wrote the first record and this call the second.
    EXPECT_EQ(db->All<BackgroundTaskLog>().Count(), 2u);

    // The effective service reaches the client.
    EXPECT_EQ(DataProvider::GetServiceSettings(), std::nullopt);
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = std::make_shared<ServiceSettings>();
    settings->Companyid = "company";
    settings->LastModification = QDateTime::currentDateTime();
    master->Write([&] { master->Add(settings); });
    // The same call gave nullopt before the write, so an empty answer is not kept: the settings
    // are found as soon as the master realm holds them.
    ASSERT_TRUE(DataProvider::GetServiceSettings());
    EXPECT_EQ(DataProvider::GetServiceSettings()->Companyid, "company");
}

TEST_F(StoreTest, AReasonIsPickedInTheListDialog)
{
    ConnectServices(*ctx);
    auto host = std::make_shared<FakeDialogHost>();
    ctx->Provide<IDialogHost>(host);
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        // GESTE is added before FIDELE, against the alphabet. The index expected below is
        // therefore 1 for FIDELE, where a list sorted by code would give 0.
        for (const char* code : {"GESTE", "FIDELE"}) {
            auto reason = std::make_shared<ReasonCode>();
            reason->Code = code;
            reason->Description = QStringLiteral("Motif ") + code;
            db->Add(reason);
        }
    });
    // The dialog is already shown when this call returns, so the task is kept and only run to its
    // end after the dialog is closed.
    auto pending = ReasonCode::CheckReasonCode(true, "", QString("FIDELE"), ReasonCode::Action::SetLineUnitPrice);
    ASSERT_EQ(host->shown.size(), 1u);
    EXPECT_EQ(host->shown[0]->Kind(), ContentDialogTypes::list);
    auto* vm = qobject_cast<ListDialogVM*>(host->shown[0]->request.viewModel.get());
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->DialogTitle(), "Sélection motif prix unitaire");
    EXPECT_EQ(vm->SelectedIndex(), 1); // the line's reason
    // Row 0 is GESTE, so the result differs from the FIDELE passed in and must come from the pick.
    vm->pick(0);
    host->shown[0]->Close(ContentDialogResult::Primary);
    EXPECT_EQ(RunTask(std::move(pending)), QString("GESTE"));
}

TEST_F(StoreTest, TheTillActionsAskTheirNumbersInTheKeypadDialog)
{
    ConnectServices(*ctx);
    auto host = std::make_shared<FakeDialogHost>();
    ctx->Provide<IDialogHost>(host);
    KeypadRequest request;
    request.title = "Remise ligne";
    request.InitialValue = "5";
    request.Money = true;
    auto pending = ctx->Get<INumericKeypad>().AskNumber(request);
    ASSERT_EQ(host->shown.size(), 1u);
    auto* vm = qobject_cast<KeypadDialogVM*>(host->shown[0]->request.viewModel.get());
    ASSERT_NE(vm, nullptr);
    Selector& keypad = *vm->GetSelector();
    EXPECT_EQ(keypad.Title(), "Remise ligne");
    EXPECT_EQ(keypad.SelectorValue(), "5");
    // The keys are 1, comma, 2, 3, 4. The 1 replaces the initial 5 instead of following it, and
    // with Money set the third decimal does not reach the result, which is 1,23.
    for (int digit : {1, 2, 3, 4}) {
        keypad.digit(digit);
        if (digit == 1) keypad.comma();
    }
    keypad.validate();
    host->shown[0]->Close(ContentDialogResult::Primary); // what the dialog does on validate
    EXPECT_EQ(RunTask(std::move(pending)), QString("1,23"));

    // Nobody signed in on an empty store: activity starts nothing.
    ctx->Get<AutoLogoutTimer>().MouseEvent();
    ctx->Get<AutoLogoutTimer>().Initialize();
    EXPECT_EQ(host->Current(NotificationBanner::AutoLogout), nullptr);
}

TEST_F(StoreTest, TheSalespersonSignedInOnTheSignInPageSignsTheEntriesUntilTheNextStart)
{
    ConnectServices(*ctx);
    ctx->Provide<IDialogHost>(std::make_shared<FakeDialogHost>());
    RunTask(SalesPerson::LoadSignInSecret());
    auto db = ORCRealmConfig::realm();
    auto cashRegister = std::make_shared<CashRegister>();
    cashRegister->Id = "00000000-0000-4000-8000-000000000001";
    cashRegister->Code = "CAISSE1";
    cashRegister->IsSelect = true;
    auto person = std::make_shared<SalesPerson>();
    person->Id = "00000000-0000-4000-8000-000000000002";
    person->Code = "V01";
    person->Identifier = "175306";
    person->CashRegisterCode = "CAISSE1";
    // The identifier is hashed before the person is stored, while the sign-in below is given the
    // plain number.
    person->HashIdentifier();
    db->Write([&] {
        db->Add(cashRegister);
        db->Add(person);
    });
    // Having a salesperson and a selected register in the store signs nobody in; only the page's
    // SignIn does.
    EXPECT_EQ(ctx->Get<SignedInSalesperson>()(), std::nullopt);
    AuthenticationPageVM page(ctx->Get<INavigation>());
    RunTask(page.SignIn("175306"));
    EXPECT_EQ(ctx->Get<SignedInSalesperson>()(), QString("V01"));

    // The till ends with V01 signed in and starts again on the same files: nobody is.
    TestContext restarted;
    // The second context opens the folder the first one wrote to, so V01 is still on file when
    // Launch runs.
    restarted.UseDataFolder(folder.Path());
    ConnectServices(*restarted);
    RunTask(App::Launch(
        *restarted, {QStringLiteral("Terminated"), false}, [](std::exception_ptr) {}, [] {}));
    EXPECT_EQ(restarted->Get<SignedInSalesperson>()(), std::nullopt);
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson(), nullptr);
}
