// The service set-up page's view model against the stand-in server, with a scripted dialog
// layer: the base address as it is turned into the companies address, the checks that refuse
// an address before anything is sent, cloud mode, a stored service reused, the company dialog
// closed, and the task group's report.
#include "ServiceSetupTestSupport.h"

#include "BcErrors.h"
#include "CashRegister.h"
#include "Company.h"
#include "Config.h"
#include "FakeDialogHost.h"
#include "MainPage.h"
#include "NotificationVM.h"
#include "ORCRealmConfig.h"
#include "Preferences.h"
#include "CredentialStore.h"

#include <gtest/gtest.h>

namespace {

// Exercises the set-up page's view model against a local sample server, with a fake host that
// records dialogs and notifications. A test typically takes a page from Page, fills its boxes and
// runs Validation_Click, then checks the requests received, the pending settings, the secrets
// filed and the dialogs shown. Validation_Click completes while the company dialog is still open,
// so what follows a pick or a close has to be waited for separately. Server, environment and host
// live for the whole test, so steps that count requests or look for an open dialog depend on what
// earlier steps left behind.
class ServiceSetupPageTest : public ::testing::Test {
protected:
    ServiceSetupPageTest()
    {
        setup.env.ctx->Provide<IDialogHost>(dialogs);
        // Counted here because the environment's constructor has already loaded the sign-in
        // secret; ServiceSecrets subtracts this baseline, so 0 means that no service secret has
        // been filed.
        signInSecrets = setup.env.credentials->secrets.size();
    }
    // The body runs before the members are destroyed, so the context has let go of the fake host
    // by the time the environment is torn down.
    ~ServiceSetupPageTest() override { setup.env.ctx->Provide<IDialogHost>(nullptr); }

    // Each call navigates again. The pointer returned is shared with the frame, so a test can
    // still read its page after the frame has moved on to the home page.
    std::shared_ptr<ServiceSetupPage> Page()
    {
        MainPage::NavigateTo(Pages::ServiceSetupPage);
        auto page = std::dynamic_pointer_cast<ServiceSetupPage>(setup.frame->PageViewModelShared());
        EXPECT_NE(page, nullptr);
        return page;
    }
    // The on-premises panel with basic credentials of the sample's user.
    void TypeOnPrem(ServiceSetupPage& page, const QString& base, const QString& tenant = QStringLiteral("default"))
    {
        // The link toggles between the two panels, so it is pressed only from cloud mode; pressing
        // it on a page already on premises would switch it back to the cloud.
        if (page.CloudMode()) page.HyperlinkButton_Click();
        page.SetMultitenant(true);
        page.SetUrlBasic(base);
        page.SetTenant(tenant);
        page.SetUsername(QStringLiteral("DEMO"));
        page.SetPassword(sample.Password());
    }
    // The targets of the companies reads the server received.
    std::vector<std::string> CompanyReads() const
    {
        std::vector<std::string> targets;
        for (const auto& r : sample.server.Requests())
            if (r.path.find("companies") != std::string::npos && r.method == "GET") targets.push_back(r.target);
        return targets;
    }
    std::shared_ptr<FakeDialog> CompanyDialog() const
    {
        for (const auto& d : dialogs->shown)
            if (d->Kind() == ContentDialogTypes::company && d->IsOpen()) return d;
        return nullptr;
    }
    QString LastNotification() const
    {
        return dialogs->notifications.empty() ? QString() : dialogs->notifications.back().notification->Content();
    }
    // Picks the company of the sample in the open company dialog and waits for the download.
    void PickSampleCompany()
    {
        const auto dialog = CompanyDialog();
        ASSERT_NE(dialog, nullptr);
        auto* vm = qobject_cast<CompanySelectDialogVM*>(dialog->request.viewModel.get());
        ASSERT_NE(vm, nullptr);
        // With exactly one company listed, row 0 can only be the sample's.
        ASSERT_EQ(vm->CompaniesListVariant().size(), 1);
        vm->pick(0);
        // The pick only starts the rest of the set-up; reaching the settings page is the sign that
        // the download has ended.
        EXPECT_TRUE(WaitUntil([this] { return setup.frame->PageName() == Pages::SettingsPage; }, 20000));
    }

    // The secrets filed for services (besides the installation's sign-in secret).
    std::size_t ServiceSecrets() const { return setup.env.credentials->secrets.size() - signInSecrets; }

    SampleServer sample;
    // Declared after the server because its initialiser reads the server's address and
    // credentials. Members are destroyed in reverse order, so the server also outlives the
    // environment.
    SetupEnvironment setup{sample};
    std::size_t signInSecrets = 0;
    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
};

TEST_F(ServiceSetupPageTest, OneTrailingSlashIsRemovedAndSpacesAroundTheBoxes)
{
    struct Case {
        QString typed;
        QString stored; // the base address of the settings
    };
    const QString base = sample.OnPremBase();
    // Only one slash goes: an address ending in "/BC//" is stored as "/BC/". The request expected
    // below is nevertheless the same for the three cases, with a single slash before "api".
    const std::vector<Case> cases = {
        {base + "/", base},
        {"  " + base + "  ", base},
        {base + "//", base + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Without this the reads of the previous case would be counted too, and the size of 1
        // would hold for the first case only.
        sample.server.ClearRequests();
        auto page = Page();
        TypeOnPrem(*page, c.typed, QStringLiteral(" default "));
        RunTask(page->Validation_Click());
        const auto reads = CompanyReads();
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0], "/BC/api/kestrani/ziduvazodadezi/v1.0/companies?tenant=default");
        const auto dialog = CompanyDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(page->PendingSettings()->BaseUrl, c.stored);
        EXPECT_EQ(page->PendingSettings()->Tenant, "default");
        // The user name is taken as typed, the password is not in the record.
        EXPECT_EQ(page->PendingSettings()->Username, "DEMO");
        EXPECT_TRUE(page->PendingSettings()->Password.isEmpty());
        // Closes this case's dialog so that the next case finds its own, and lets the set-up
        // waiting on it run on before another page is opened.
        dialog->Close(ContentDialogResult::None);
        QCoreApplication::processEvents();
    }
}

TEST_F(ServiceSetupPageTest, AddressesThatAreNotSafeAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        bool cloud;
        QString address;   // on premises
        QString tenant;    // on premises, empty: service-to-service token
        QString directory; // cloud tenant id or on-premises directory id
        QString message;
    };
    const QString port = QString::number(sample.server.Port());
    // The ftp case points at the local machine, so its scheme alone is the ground for refusal. The
    // two https cases have an accepted scheme and fail on the user part or on the query. The last
    // case has a good address and fails on the directory id.
    const std::vector<Case> cases = {
        {"plain http to another machine",
         false,
         "http://example.com:" + port + "/BC",
         "default",
         {},
         ServiceSetupPage::UrlNotSecure},
        {"another scheme", false, "ftp://127.0.0.1:" + port + "/BC", "default", {}, ServiceSetupPage::UrlNotSecure},
        {"credentials in the address",
         false,
         "https://user:pw@example.com/BC",
         "default",
         {},
         ServiceSetupPage::UrlNotSecure},
        {"a query in the address",
         false,
         "https://example.com/BC?tenant=x",
         "default",
         {},
         ServiceSetupPage::UrlNotSecure},
        {"cloud tenant id not a GUID", true, {}, {}, "contoso/../x", ServiceSetupPage::TenantIdNotGuid},
        {"directory id not a GUID without a tenant",
         false,
         sample.OnPremBase(),
         {},
         "x",
         ServiceSetupPage::TenantIdNotGuid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = Page();
        if (c.cloud) {
            page->SetTenantId(c.directory);
        } else {
            TypeOnPrem(*page, c.address, c.tenant);
            // TypeOnPrem switches multitenant on whatever tenant it gets, so it has to be switched
            // off afterwards for the case without a tenant.
            if (c.tenant.isEmpty()) page->SetMultitenant(false);
            page->SetMicrosoftAzureID(c.directory);
        }
        RunTask(page->Validation_Click());
        EXPECT_EQ(LastNotification(), c.message);
        // A refusal comes before the settings record is made: nothing is pending, no dialog is
        // open and no secret has been filed.
        EXPECT_EQ(page->PendingSettings(), nullptr);
        EXPECT_EQ(CompanyDialog(), nullptr);
        EXPECT_EQ(ServiceSecrets(), 0u);
        // The boxes stay as typed, to be corrected.
        EXPECT_EQ(page->UrlBasic(), c.address);
    }
    // Checked once after the loop, with no clearing in between, so it covers all the cases
    // together.
    EXPECT_TRUE(sample.server.Requests().empty());
}

TEST_F(ServiceSetupPageTest, NamesGoPercentEncodedIntoTheAddress)
{
    auto page = Page();
    // Each of these characters would change the address if sent raw: "&" would start another
    // parameter. Encoded, "a&b c/d" becomes "a%26b%20c%2Fd" and stays a single value.
    TypeOnPrem(*page, sample.OnPremBase(), QStringLiteral("a&b c/d"));
    RunTask(page->Validation_Click());
    const auto onPrem = CompanyReads();
    ASSERT_EQ(onPrem.size(), 1u);
    EXPECT_EQ(onPrem[0], "/BC/api/kestrani/ziduvazodadezi/v1.0/companies?tenant=a%26b%20c%2Fd");
    EXPECT_EQ(LastNotification(), ServiceSetupPage::ConnectionFailed); // no such tenant

    sample.server.ClearRequests();
    page = Page();
    page->SetTenantId(sample.DirectoryId());
    // The slashes become %2F and the question mark %3F, so the name remains one path segment: its
    // ".." cannot climb a level and nothing after it turns into a query.
    page->SetEnvName(QStringLiteral("Prod 1/../x?y"));
    setup.env.signIn->interactiveToken = QString::fromStdString(sample.server.IssueToken());
    RunTask(page->Validation_Click());
    const auto cloud = CompanyReads();
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_EQ(cloud[0],
              "/v2.0/" + sample.DirectoryId().toStdString()
                  + "/Prod%201%2F..%2Fx%3Fy/api/kestrani/ziduvazodadezi/v1.0/companies");
}

TEST_F(ServiceSetupPageTest, CloudModeStoresNoUserNameNorPasswordWhateverTheOtherBoxesHold)
{
    auto page = Page();
    // Fills the on-premises boxes first, so that there are a user name, a password and another
    // directory id that could leak into the cloud settings.
    TypeOnPrem(*page, sample.OnPremBase());
    page->SetMicrosoftAzureID(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    page->HyperlinkButton_Click(); // back to the cloud panel; the other boxes keep their texts
    ASSERT_TRUE(page->CloudMode());
    EXPECT_EQ(page->Username(), "DEMO");
    page->SetTenantId(" " + sample.DirectoryId() + " ");
    page->SetEnvName(QStringLiteral("Production"));
    setup.env.signIn->interactiveToken = QString::fromStdString(sample.server.IssueToken());
    RunTask(page->Validation_Click());
    ASSERT_NE(CompanyDialog(), nullptr) << LastNotification().toStdString();
    EXPECT_EQ(setup.env.signIn->interactiveCalls, 1);
    // Checked here while the company dialog is open and again once the service is stored, since a
    // password could be filed at either point.
    EXPECT_EQ(ServiceSecrets(), 0u);
    PickSampleCompany();

    const auto stored = ServiceSettings::GetServiceSettings();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->OAuth);
    EXPECT_EQ(stored->BaseUrl, DataProvider::saasBaseUrl());
    // The id typed on the cloud panel is stored, without its surrounding spaces, and not the
    // 11111111 one left in the on-premises box.
    EXPECT_EQ(stored->MicrosoftAzureID, sample.DirectoryId());
    EXPECT_EQ(stored->Companyid, sample.CompanyId());
    EXPECT_TRUE(stored->Username.isEmpty());
    EXPECT_TRUE(stored->Password.isEmpty());
    EXPECT_EQ(ServiceSecrets(), 0u);
}

TEST_F(ServiceSetupPageTest, AServiceSetUpBeforeIsReusedWithItsDataAndTheCredentialsJustProved)
{
    auto page = Page();
    TypeOnPrem(*page, sample.OnPremBase());
    RunTask(page->Validation_Click());
    PickSampleCompany();
    const auto first = ServiceSettings::GetServiceSettings();
    ASSERT_NE(first, nullptr);
    // Id and time are copied out as values, because the second set-up is expected to update this
    // same record.
    const QString id = first->Id;
    const QDateTime firstTime = first->LastModification;
    EXPECT_EQ(setup.env.credentials->secrets.at(id), sample.Password());
    EXPECT_GT(ORCRealmConfig::realm()->All<CashRegister>().Count(), 0u);
    const auto firstRegister = ORCRealmConfig::realm()->All<CashRegister>().First();
    CashRegister::Select(firstRegister);

    // The server's password changed; the same service and company are set up again.
    auto credentials = sample.server.GetCredentials();
    // Only the server changes here; the secret filed under the service's id still holds the old
    // password until the second set-up has gone through.
    credentials.password = "changed-password";
    sample.server.SetCredentials(credentials);
    page = Page();
    // Typed with a slash that the stored address does not have: the service must be recognised by
    // its tidied address.
    TypeOnPrem(*page, sample.OnPremBase() + "/");
    page->SetPassword(QStringLiteral("changed-password"));
    RunTask(page->Validation_Click());
    // Read before the pick, while the new settings are still pending under an id of their own.
    // Afterwards the stored id must hold the new password and nothing may remain under this one.
    const QString pendingId = page->PendingSettings()->Id;
    PickSampleCompany();

    auto master = ORCRealmConfig::MasterRealm();
    EXPECT_EQ(master->All<ServiceSettings>().Count(), 1u);
    const auto current = ServiceSettings::GetServiceSettings(master);
    EXPECT_EQ(current->Id, id);
    EXPECT_GE(current->LastModification, firstTime);
    EXPECT_EQ(setup.env.credentials->secrets.at(id), "changed-password");
    EXPECT_EQ(setup.env.credentials->secrets.count(pendingId), 0u);
    // The same per-service file, with what it held.
    EXPECT_TRUE(ORCRealmConfig::realm()->Find<CashRegister>(firstRegister->Id) != nullptr);
}

TEST_F(ServiceSetupPageTest, ClosingTheCompanyDialogStoresNothing)
{
    auto page = Page();
    TypeOnPrem(*page, sample.OnPremBase());
    RunTask(page->Validation_Click());
    const auto dialog = CompanyDialog();
    ASSERT_NE(dialog, nullptr);
    const QString pendingId = page->PendingSettings()->Id;
    // The password is filed under the pending id before a company is chosen, so closing the dialog
    // has something to clean up.
    EXPECT_EQ(setup.env.credentials->secrets.count(pendingId), 1u);
    // The frame shows the home page behind the dialog: everybody was signed out.
    EXPECT_EQ(setup.frame->PageName(), Pages::HomePage);
    // Gives up the test's own reference while the set-up still waits on the dialog; the clean-up
    // must work without it.
    page.reset();

    dialog->Close(ContentDialogResult::None);
    // The clean-up runs after Close has returned, so it is waited for; the checks below rely on it
    // having finished.
    EXPECT_TRUE(WaitUntil([this, pendingId] { return setup.env.credentials->secrets.count(pendingId) == 0; }));
    EXPECT_EQ(setup.frame->PageName(), Pages::ServiceSetupPage);
    EXPECT_EQ(ServiceSettings::GetServiceSettings(), nullptr);
    EXPECT_EQ(ORCRealmConfig::MasterRealm()->All<ServiceSettings>().Count(), 0u);
    // A fresh page, with empty boxes.
    const auto fresh = setup.frame->CurrentPage<ServiceSetupPage>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->UrlBasic().isEmpty());
}

TEST_F(ServiceSetupPageTest, TheTaskGroupReportsEveryFailureWithItsLabel)
{
    const auto ok = []() -> QCoro::Task<BaseResult> { co_return BaseResult{true, QString()}; };
    const auto refused = []() -> QCoro::Task<BaseResult> { co_return BaseResult{false, QStringLiteral("404")}; };
    const auto throws = []() -> QCoro::Task<BaseResult> {
        throw HttpRequestException(QStringLiteral("connexion refusée"));
        // Not reached, but needed: co_return makes the lambda a coroutine, so the exception is
        // held in the task until HandleTasks awaits it. Without it, the throw would escape from
        // the call that builds the group.
        co_return BaseResult{};
    };
    const auto cancelled = []() -> QCoro::Task<BaseResult> {
        throw OperationCanceledException();
        co_return BaseResult{};
    };

    // An empty group counts as success.
    EXPECT_TRUE(RunTask(ServiceSetupPage::HandleTasks({})));
    std::vector<ServiceSetupPage::LabelledTask> fine;
    fine.push_back({QStringLiteral("A"), ok()});
    EXPECT_TRUE(RunTask(ServiceSetupPage::HandleTasks(std::move(fine))));
    // Success opens no dialog, so the single one counted after the failing group belongs to that
    // group.
    EXPECT_TRUE(dialogs->shown.empty());

    std::vector<ServiceSetupPage::LabelledTask> group;
    group.push_back({QStringLiteral("A"), ok()});
    group.push_back({QStringLiteral("B"), throws()});
    group.push_back({QStringLiteral("C"), cancelled()});
    group.push_back({QStringLiteral("D"), refused()});
    EXPECT_FALSE(RunTask(ServiceSetupPage::HandleTasks(std::move(group))));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    const auto& error = dialogs->shown[0]->error;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->SimpleMessage(), "Une erreur est survenue");
    // The text opens with the exception's message without a label, then lists the failures in
    // group order, each followed by an empty line. A succeeded and adds nothing; B gives its
    // message, C the cancellation text and D the "404" of its result. A failure in B therefore
    // does not keep C and D from being reported.
    EXPECT_EQ(error->DetailedMessage(), "connexion refusée\n\nB:connexion refusée\n\nC: Cancelled \n\nD:404\n\n");
    EXPECT_EQ(setup.env.ExceptionFunctions().back(), "HandleTasks");
}

TEST_F(ServiceSetupPageTest, TheAdministrationCentreOpensOnlyForATenantGuid)
{
    auto page = Page();
    page->SetTenantId(QStringLiteral("contoso/../x"));
    page->btnCheckEnv_Click();
    // The id goes into the path of the address opened, so one that is not a GUID opens nothing and
    // gives the same message as validation does.
    EXPECT_TRUE(setup.env.ctx.launcher->urls.empty());
    EXPECT_EQ(LastNotification(), ServiceSetupPage::TenantIdNotGuid);

    page->SetTenantId(QStringLiteral(" 5d8e1f2a-3b4c-4d6e-8f90-a1b2c3d4e5f6 "));
    page->btnCheckEnv_Click();
    // One address after two clicks: the refused click added none. The spaces typed around the id
    // are gone from the address.
    ASSERT_EQ(setup.env.ctx.launcher->urls.size(), 1u);
    EXPECT_EQ(setup.env.ctx.launcher->urls[0].toString(),
              "https://businesscentral.dynamics.com/5d8e1f2a-3b4c-4d6e-8f90-a1b2c3d4e5f6/admin");
    EXPECT_TRUE(sample.server.Requests().empty()); // nothing goes through the API client
}

TEST_F(ServiceSetupPageTest, AnInstallationsPrefillIsTypedIntoTheBoxesAndProposesItsPrinter)
{
    auto prefill = std::make_shared<ServiceSetupPrefill>();
    prefill->BaseUrl = sample.OnPremBase();
    prefill->Tenant = QStringLiteral("default");
    prefill->Username = QStringLiteral("DEMO");
    prefill->Password = sample.Password();
    prefill->PrinterUri = QStringLiteral("tcp://127.0.0.1:9100");
    // Must come before Page, as the boxes are expected to be filled as soon as the page is there.
    setup.env.ctx->Provide(prefill);

    auto page = Page();
    // The prefill alone brings up the on-premises panel with multitenant on; the test does not
    // press the link or tick the box.
    EXPECT_FALSE(page->CloudMode());
    EXPECT_TRUE(page->Multitenant());
    EXPECT_EQ(page->UrlBasic(), sample.OnPremBase());
    EXPECT_EQ(page->Username(), "DEMO");
    RunTask(page->Validation_Click());
    PickSampleCompany();
    const auto preferences = OtherSettings::GetOtherSettings();
    // Read only after the company is picked and the download has ended. The printer's address is
    // kept as given and the printer type becomes thermal.
    EXPECT_EQ(preferences->POSTicketPrinterId, "tcp://127.0.0.1:9100");
    EXPECT_EQ(preferences->PrintOnPOSAsPrinterType(), PrinterTypes::ThermalPrinter);

    // Once a service is set up, the page shows its settings, not the prefill.
    page = Page();
    EXPECT_EQ(page->UrlBasic(), sample.OnPremBase());
    // The prefill is still in the context, so an empty user name shows that it is no longer used,
    // although its address equals the stored one.
    EXPECT_TRUE(page->Username().isEmpty());
    EXPECT_TRUE(page->Password().isEmpty());
}

// Started outside a desktop session: no credential store answers. The page says so in French
// at once; "Valider" sends nothing, leaves nothing busy and repeats the message; once a store
// answers, the same page goes on and the message goes.
TEST(ServiceSetupWithoutStoreTest, ThePageSaysSoAndValiderStopsUntilAStoreAnswers)
{
    SampleServer sample;
    auto missing = std::make_shared<UnavailableCredentialStore>();
    SetupEnvironment setup(sample, missing);
    auto dialogs = std::make_shared<FakeDialogHost>();
    setup.env.ctx->Provide<IDialogHost>(dialogs);
    MainPage::NavigateTo(Pages::ServiceSetupPage);
    auto page = std::dynamic_pointer_cast<ServiceSetupPage>(setup.frame->PageViewModelShared());
    ASSERT_NE(page, nullptr);
    // The message is waited for, as the page may learn only after it is shown that no store
    // answers.
    EXPECT_TRUE(WaitUntil([&] { return !page->StoreMessage().isEmpty(); }));
    EXPECT_EQ(page->StoreMessage(), Credentials::StoreMissingMessage);

    // The demo's boxes: an on-premises server with a password to keep.
    page->HyperlinkButton_Click();
    page->SetMultitenant(true);
    page->SetUrlBasic(sample.OnPremBase());
    page->SetTenant(QStringLiteral("default"));
    page->SetUsername(QStringLiteral("DEMO"));
    page->SetPassword(sample.Password());
    RunTask(page->Validation_Click()); // no failure escapes
    EXPECT_FALSE(page->Busy());
    ASSERT_FALSE(dialogs->notifications.empty());
    EXPECT_EQ(dialogs->notifications.back().notification->Content(), Credentials::StoreMissingMessage);
    EXPECT_TRUE(dialogs->shown.empty()); // no error dialog, no company dialog
    EXPECT_EQ(page->PendingSettings(), nullptr);
    EXPECT_TRUE(sample.server.Requests().empty());
    EXPECT_EQ(ServiceSettings::GetServiceSettings(), nullptr);
    EXPECT_EQ(setup.frame->PageName(), Pages::ServiceSetupPage);

    // Puts the environment's in-memory store in place of the one that does not answer. The page is
    // kept and not filled again, so the second validation works with the boxes as they were left.
    setup.env.ctx->Provide<ICredentialStore>(setup.env.credentials);
    RunTask(page->Validation_Click());
    EXPECT_TRUE(page->StoreMessage().isEmpty());
    EXPECT_TRUE(WaitUntil([&] {
        return std::any_of(dialogs->shown.begin(), dialogs->shown.end(),
                           [](const auto& d) { return d->Kind() == ContentDialogTypes::company && d->IsOpen(); });
    }));
    // The password typed while no store answered is filed now, under the pending id, which shows
    // that the first attempt did not empty the box.
    EXPECT_EQ(setup.env.credentials->secrets.at(page->PendingSettings()->Id), sample.Password());
    // The company dialog closed unanswered, so that the set-up that waits on it ends.
    for (const auto& dialog : dialogs->shown)
        if (dialog->IsOpen()) dialog->Close(ContentDialogResult::None);
    // The page stays busy while it waits on the company dialog; the set-up has to end before the
    // local server and environment are destroyed.
    EXPECT_TRUE(WaitUntil([&] { return !page->Busy(); }));
    // Done by hand, because this test has no fixture whose destructor would withdraw the host.
    setup.env.ctx->Provide<IDialogHost>(nullptr);
}

} // namespace
