// The settings page's view models on a real store with the scripted dialogs: the connection
// section's links and copies, the last receipt number's editor, the synchronisation of
// everything and the register change around the background lock, the last synchronisation's
// line, the preferences with the channel question and the debug switch, and the printer search
// against the stand-in receipt printer.
#include "SettingsTestFixture.h"

#include "ContentFrame.h"
#include "DeploymentFile.h"
#include "PrinterSimulator.h"
#include "ShellPages.h"
#include "Telemetry.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// ---- connection ----

TEST_F(SettingsTest, CloudLinksUseTheTrimmedValuesPercentEncodedInHttps)
{
    // The blanks around both stored values are deliberate. The expected addresses have none, while
    // the space inside "Prod Fr" belongs to the name and has to survive as %20.
    StoreService(true, "  a0000000-0000-4000-8000-000000000001 ", " Prod Fr ");
    auto page = MakePage();
    auto& connection = *page->Connection();
    EXPECT_EQ(connection.SaaSModeConnexion(), "Business Central");
    EXPECT_TRUE(connection.Cloud());
    EXPECT_EQ(connection.CompanyText(), "Boutique du Port");
    EXPECT_EQ(connection.DeviceId(), "d0000000-0000-4000-8000-000000000042");

    // Refreshing the section (as the synchronisation of everything does) adds no second handler.
    for (int i = 0; i < 3; ++i) connection.Load();
    connection.openTenant();
    connection.openEnvironment();
    // An ASSERT, because the lines below index the list and would read past its end if a link had
    // not been opened. The exact count also catches a click answered more than once after the
    // repeated loads.
    ASSERT_EQ(launcher->urls.size(), 2u);
    // FullyEncoded matters here: the default form of toString() turns %20 back into a space, so
    // the comparison would no longer show what was really encoded.
    EXPECT_EQ(launcher->urls[0].toString(QUrl::FullyEncoded),
              "https://businesscentral.dynamics.com/a0000000-0000-4000-8000-000000000001/admin");
    EXPECT_EQ(launcher->urls[1].toString(QUrl::FullyEncoded),
              "https://businesscentral.dynamics.com/a0000000-0000-4000-8000-000000000001/Prod%20Fr");
}

// Tenant and environment are free text, so each has to stay one single path segment. The slashes,
// the question mark, the equals sign and the hash become %2F, %3F, %3D and %23. With its slashes
// encoded, ".." is no longer a segment of its own that could climb the path, and nothing after the
// host turns into a query or a fragment.
TEST_F(SettingsTest, AValueCannotChangeWhatTheLinkAddresses)
{
    StoreService(true, "x/../../evil?y=1#", "ENV/admin");
    auto page = MakePage();
    page->Connection()->openTenant();
    page->Connection()->openEnvironment();
    ASSERT_EQ(launcher->urls.size(), 2u);
    EXPECT_EQ(launcher->urls[0].host(), "businesscentral.dynamics.com");
    EXPECT_EQ(launcher->urls[0].toString(QUrl::FullyEncoded),
              "https://businesscentral.dynamics.com/x%2F..%2F..%2Fevil%3Fy%3D1%23/admin");
    EXPECT_EQ(launcher->urls[1].toString(QUrl::FullyEncoded),
              "https://businesscentral.dynamics.com/x%2F..%2F..%2Fevil%3Fy%3D1%23/ENV%2Fadmin");
}

// On premises the environment reads as empty and the server's address is shown instead, yet the
// tenant is still stored and its admin link still opens. A change that ties the tenant link to
// cloud mode breaks this.
TEST_F(SettingsTest, OnPremisesShowsTheAddressAndTheTenantStillLinks)
{
    StoreService(false);
    auto page = MakePage();
    EXPECT_EQ(page->Connection()->SaaSModeConnexion(), "Business Central on-premise");
    EXPECT_FALSE(page->Connection()->Cloud());
    EXPECT_EQ(page->Connection()->OnPremiseURL(), "https://bc.example.test:7048/BC");
    EXPECT_EQ(page->Connection()->SaaSEnv(), "");
    page->Connection()->openTenant();
    ASSERT_EQ(launcher->urls.size(), 1u);
    EXPECT_TRUE(launcher->urls[0].toString().endsWith("/a0000000-0000-4000-8000-000000000001/admin"));
}

// The copy command receives the name of the field as a string, so these names are a contract with
// whatever calls it. An unknown name such as "other" replaces the clipboard with an empty text,
// whereas a blank name leaves the clipboard as it was.
TEST_F(SettingsTest, EachCopyButtonCopiesItsText)
{
    StoreService(true);
    auto page = MakePage();
    struct Case {
        const char* parameter;
        QString copied;
    };
    // The version text belongs to the preferences section but is copied through the connection
    // section. It has a second line after the version number, so the whole text is kept here for
    // the comparison.
    const QString version = page->Preferences()->CurrentVersion();
    ASSERT_TRUE(version.startsWith("Version : " + Config::GetAppVersion() + "\n"));
    for (const Case& c :
         {Case{"SaaSTenant", "a0000000-0000-4000-8000-000000000001"}, Case{"SaaSEnv", "Production"},
          Case{"tbCompany", "Boutique du Port"}, Case{"tbDeviceId", "d0000000-0000-4000-8000-000000000042"},
          Case{"tbCurrentVersion", version}, Case{"other", ""}}) {
        // The clipboard is refilled before each case. Otherwise a copy that did nothing would go
        // unnoticed in the "other" case, which expects an empty text.
        clipboard->SetText("avant");
        page->Connection()->copy(QString::fromLatin1(c.parameter));
        EXPECT_EQ(clipboard->Text(), c.copied) << c.parameter;
    }
    clipboard->SetText("avant");
    page->Connection()->copy("  ");
    EXPECT_EQ(clipboard->Text(), "avant");
}

// Declining must leave both the page and the stored service as they were. Accepting leads to the
// service setup page, and navigation is the only effect checked for that answer.
TEST_F(SettingsTest, ChangingTheServiceAsksFirst)
{
    StoreService(true);
    auto page = MakePage();
    fake->Answer(ContentDialogResult::None);
    RunTask(page->Connection()->ChangeService_Click());
    ASSERT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(fake->shown[0]->confirmation.title, "Changer de service");
    EXPECT_EQ(fake->shown[0]->confirmation.content, "Voulez-vous vraiment vous déconnecter du service ?");
    EXPECT_TRUE(navigation.calls.isEmpty());
    EXPECT_NE(ServiceSettings::GetServiceSettings(), nullptr);

    fake->Answer(ContentDialogResult::Primary);
    RunTask(page->Connection()->ChangeService_Click());
    EXPECT_EQ(navigation.calls, QStringList{"NavigateTo:ServiceSetupPage"});
}

// ---- register and data ----

TEST_F(SettingsTest, TheLastReceiptNumberFollowsItsPatternAndOnlyMovesForward)
{
    // Each row is a number pattern, the last number stored, the text typed and the result. The #
    // signs give the minimum width: with "TK-####", 43 is padded to TK-0043 and 12345 simply grows
    // to TK-12345. A pattern without any #, such as "R", gets six digits, so 5 becomes R000005.
    // Typing the current number again is accepted, as " 42 " shows, and blanks around the number
    // are ignored.
    struct Case {
        const char* pattern;
        const char* last;
        const char* typed;
        const char* stored; // nullptr: refused
        QString error;
    };
    // In this message {0} is the number typed and {1} the last one with its padding, hence "41"
    // against "0042". In the format message {0} is the number of digits, 4 for "TK-####". The text
    // "4x" is a format error, but "-50" is read as a number and refused for being below the last
    // one.
    const QString below = QString(SettingsDataVM::NoBelowLast).replace("{0}", "41").replace("{1}", "0042");
    const QString format4 = QString(SettingsDataVM::NoFormat).replace("{0}", "4");
    for (const Case& c :
         {Case{"TK-####", "TK-0042", "43", "TK-0043", {}}, Case{"TK-####", "TK-0042", "12345", "TK-12345", {}},
          Case{"TK-####", "TK-0042", " 42 ", "TK-0042", {}}, Case{"TK-####", "TK-0042", "4x", nullptr, format4},
          Case{"TK-####", "TK-0042", "41", nullptr, below},
          Case{"TK-####", "TK-0042", "-50", nullptr,
               QString(SettingsDataVM::NoBelowLast).replace("{0}", "-50").replace("{1}", "0042")},
          Case{"R", "R000003", "5", "R000005", {}}, Case{"R", "", "5", "R000005", {}}}) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.last + " " + c.typed);
        // All cases share one store, so the register of the case before is removed first.
        // Otherwise the page and StoredLastReceiptNo() might look at a register with another
        // pattern.
        ORCRealmConfig::realm()->Write([&] { ORCRealmConfig::realm()->RemoveAll<CashRegister>(); });
        AddRegister(QString::fromLatin1(c.pattern), QString::fromLatin1(c.last));
        // A refused case leaves its error in the list, which would make the next accepted case
        // fail its check for no notifications.
        fake->notifications.clear();
        auto page = MakePage();
        auto& data = *page->Data();
        data.editLastReceiptNo();
        ASSERT_TRUE(data.Editing());
        // The editor opens with the digits alone, without the prefix. The "R" rows skip this check
        // because their starting text differs, one of them having no last number at all.
        if (QString::fromLatin1(c.pattern) == "TK-####") {
            EXPECT_EQ(data.EditedNo(), "0042");
        }
        data.SetEditedNo(QString::fromLatin1(c.typed));
        data.validateLastReceiptNo();
        if (c.stored) {
            EXPECT_FALSE(data.Editing());
            EXPECT_EQ(StoredLastReceiptNo(), c.stored);
            EXPECT_EQ(data.LastTicketNo(), c.stored);
            EXPECT_TRUE(fake->notifications.empty()) << Errors().join('\n').toStdString();
        } else {
            // After a refusal the editor stays open, so the cashier can correct the entry, and the
            // stored number is untouched.
            EXPECT_TRUE(data.Editing());
            EXPECT_EQ(StoredLastReceiptNo(), c.last);
            EXPECT_TRUE(ErrorShown(c.error)) << Errors().join('\n').toStdString();
        }
    }
}

// There are two ways out of the editor without storing: the cancel command and a second press on
// the edit button. Cancelling also puts the edited text back to the stored digits, so the
// abandoned 99 does not linger in the field.
TEST_F(SettingsTest, CancelAndTheEditToggleStoreNothing)
{
    AddRegister();
    auto page = MakePage();
    auto& data = *page->Data();
    data.editLastReceiptNo();
    data.SetEditedNo("99");
    data.cancelLastReceiptNo();
    EXPECT_FALSE(data.Editing());
    EXPECT_EQ(data.EditedNo(), "0042");
    data.editLastReceiptNo();
    data.SetEditedNo("99");
    data.editLastReceiptNo(); // the edit button again: back to display
    EXPECT_FALSE(data.Editing());
    EXPECT_EQ(StoredLastReceiptNo(), "TK-0042");
}

// Three actions are barred while someone is signed in: editing the receipt number, changing the
// register and changing the service. Each has to stop before its dialog, its navigation or its
// callback, so the counters and lists stay empty and only the request to sign out first appears.
TEST_F(SettingsTest, WhileASalespersonIsSignedInTheRegisterAndItsNumberingStay)
{
    AddRegister();
    signedIn = true;
    auto page = MakePage();
    page->Data()->editLastReceiptNo();
    EXPECT_FALSE(page->Data()->Editing());
    RunTask(page->Data()->ChangeRegister_Click());
    EXPECT_EQ(registerChanges, 0);
    RunTask(page->Connection()->ChangeService_Click());
    EXPECT_TRUE(fake->shown.empty());
    EXPECT_TRUE(navigation.calls.isEmpty());
    EXPECT_TRUE(ErrorShown(SettingsMessages::SignOutFirst));
}

// The page is built a second time after the register is added, because this test triggers no
// refresh on the first one. The starting tab depends on the same condition as the warning: 1
// without a register, 0 with one.
TEST_F(SettingsTest, TheRegisterBoxShowsTheSelectedRegisterOrTheWarning)
{
    auto page = MakePage();
    EXPECT_FALSE(page->Data()->RegisterSelected());
    EXPECT_EQ(page->InitialTab(), 1); // the "Données" tab, where the register is chosen
    AddRegister();
    page = MakePage();
    EXPECT_TRUE(page->Data()->RegisterSelected());
    EXPECT_EQ(page->InitialTab(), 0);
    EXPECT_EQ(page->Data()->CashRegisterCode(), "CAISSE1");
    EXPECT_EQ(page->Data()->CashRegisterName(), "Caisse 1");
    EXPECT_EQ(page->Data()->PriceList(), "PV-MAG");
    EXPECT_EQ(page->Data()->VatBusinessPostingGroup(), "NATIONAL");
    EXPECT_EQ(page->Data()->LastTicketNo(), "TK-0042");
}

TEST_F(SettingsTest, SyncAllWhileTheBackgroundRunHoldsTheLockAsksNothing)
{
    auto page = MakePage();
    // The test takes the lock in the name of the background run, so that the page meets a lock
    // that it does not own.
    ASSERT_TRUE(Config::taskRunning.TryAcquire(LockHolder::Background));
    RunTask(page->Data()->btnSyncAll_Click());
    EXPECT_TRUE(ErrorShown(SettingsMessages::BackgroundRunning));
    EXPECT_TRUE(fake->shown.empty());
    // A refused action must not release the lock on its way out. An unconditional release would
    // free the lock of the background run while that run is still working, so the holder is
    // checked after each of the two attempts.
    EXPECT_TRUE(Config::taskRunning.IsHeldBy(LockHolder::Background));
    // The register change waits for it too.
    RunTask(page->Data()->ChangeRegister_Click());
    EXPECT_EQ(registerChanges, 0);
    EXPECT_TRUE(Config::taskRunning.IsHeldBy(LockHolder::Background));
}

TEST_F(SettingsTest, SyncAllAnsweredNoReleasesTheLockAtOnce)
{
    auto page = MakePage();
    fake->Answer(ContentDialogResult::None);
    RunTask(page->Data()->btnSyncAll_Click());
    ASSERT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(fake->shown[0]->confirmation.content, SettingsDataVM::SyncAllQuestion);
    EXPECT_EQ(fake->shown[0]->confirmation.title, "Confirmation");
    EXPECT_EQ(updates, 0);
    // A lock left behind by a declined question would make every later synchronisation or register
    // change on this till refuse to start.
    EXPECT_FALSE(Config::taskRunning.IsHeld());
}

TEST_F(SettingsTest, SyncAllRunsUnderTheLockAndRefreshesTheSections)
{
    StoreService(true);
    auto page = MakePage();
    EXPECT_EQ(page->Data()->LastSyncText(), "");
    // What the run stored: a success record and a register.
    ctx.UseManualTime(QDateTime(QDate(2026, 3, 12), QTime(10, 30, 15)));
    // This hook stands for the work of the synchronisation. It changes the store after the page
    // was built, so the new register and the log line can only appear below if the sections are
    // loaded again after the run.
    duringUpdate = [this] {
        BackgroundTaskLog::CreateLog({}, QString(), Config::LogSyncOK);
        AddRegister();
    };
    fake->Answer(ContentDialogResult::Primary);
    RunTask(page->Data()->btnSyncAll_Click());
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(lockHeldDuringUpdate);
    EXPECT_FALSE(Config::taskRunning.IsHeld());
    ASSERT_EQ(fake->progress.size(), 1u);
    EXPECT_EQ(fake->progress[0]->Title(), "Synchronisation en cours...");
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    // The automatic logout is suspended during the run and resumed afterwards. The two counts have
    // to match, since a stop without its restart would leave it switched off.
    EXPECT_EQ(autoLogoutStops, 1);
    EXPECT_EQ(autoLogoutRestarts, 1);
    EXPECT_TRUE(page->Data()->RegisterSelected());
    // The log record takes its time from the manual clock set above, so the line is predictable:
    // "12/03/26 10:30:15 - Synchronisation effectuée."
    EXPECT_EQ(page->Data()->LastSyncText(),
              QDateTime(QDate(2026, 3, 12), QTime(10, 30, 15)).toLocalTime().toString("dd/MM/yy HH:mm:ss")
                  + " - Synchronisation effectuée.");
    EXPECT_EQ(page->Data()->LastSyncColor(), QColor("#000000"));
}

// When the update throws, the lock, the progress dialog and the automatic logout still have to be
// given back, just as after a success. No notification is raised for the failure.
TEST_F(SettingsTest, AFailedSyncAllReleasesEverythingWithoutAMessage)
{
    auto page = MakePage();
    updateThrows = true;
    fake->Answer(ContentDialogResult::Primary);
    RunTask(page->Data()->btnSyncAll_Click());
    EXPECT_FALSE(Config::taskRunning.IsHeld());
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    EXPECT_EQ(autoLogoutRestarts, 1);
    EXPECT_TRUE(fake->notifications.empty());
}

TEST_F(SettingsTest, LeavingThePageDuringSyncAllStillReleasesTheLock)
{
    auto page = MakePage();
    // A dialog without a scripted answer serves as a gate: the update waits on it until the test
    // closes it, which keeps the synchronisation suspended for as long as needed.
    updateGate = std::make_unique<FakeDialog>(std::nullopt);
    fake->Answer(ContentDialogResult::Primary);
    // The task is kept in a variable instead of being run to its end at once, because the page has
    // to go away in the middle of it.
    auto run = page->Data()->btnSyncAll_Click();
    // Without this wait the page could be destroyed before the update has begun, and the test
    // would no longer cover a run in progress.
    WaitUntil([&] { return updates == 1; });
    // From here on the suspended task outlives the page. Whatever it does after the update, such
    // as refreshing the sections or releasing the lock, must not rely on the page still existing.
    page.reset(); // navigated away while the synchronisation runs
    updateGate->Close(ContentDialogResult::Primary); // the synchronisation ends
    RunTask(std::move(run));
    EXPECT_FALSE(Config::taskRunning.IsHeld());
    EXPECT_EQ(fake->OpenProgressCount(), 0);
}

// The lock is sampled from inside the change itself. Checking it only afterwards could not tell a
// lock taken and released from one never taken.
TEST_F(SettingsTest, TheRegisterChangeHoldsTheLockAndGivesItBack)
{
    auto page = MakePage();
    RunTask(page->Data()->ChangeRegister_Click());
    EXPECT_EQ(registerChanges, 1);
    EXPECT_TRUE(lockHeldDuringChange);
    EXPECT_FALSE(Config::taskRunning.IsHeld());
}

TEST_F(SettingsTest, AFailedSynchronisationShowsInRedAndTheLogShowsIt)
{
    BackgroundTaskLog::CreateLog("null", std::nullopt, "Une erreur s'est produite : délai dépassé");
    auto page = MakePage();
    // The line shows the fixed failure text, not the stored message. The details appear only when
    // the log is opened.
    EXPECT_TRUE(page->Data()->LastSyncText().endsWith(" - " + Config::LogSyncNotOK));
    EXPECT_EQ(page->Data()->LastSyncColor(), QColor("#EC3635"));
    page->Data()->showSyncLog();
    // showSyncLog() hands back no task to run to completion, so the test has to wait for the
    // dialog to appear.
    ASSERT_TRUE(WaitUntil([&] { return !fake->shown.empty(); }));
    ASSERT_NE(fake->shown.back()->error, nullptr);
    EXPECT_EQ(fake->shown.back()->error->Title(), "Erreur");
    // The log stays local: nothing of it reaches telemetry.
    for (const auto& event : ctx.telemetry->events)
        for (const auto& [key, value] : event.properties)
            EXPECT_FALSE(value.contains("délai dépassé")) << key.toStdString();
}

TEST_F(SettingsTest, TheGateWithoutAnyRegisterNamesXYZ)
{
    StoreService(true, "a0000000-0000-4000-8000-000000000001");
    // A real frame takes the place of the recorded navigation, so the test can check which page is
    // actually displayed. The navigation has to be provided before the gate asks the context for
    // it below.
    auto frame = std::make_shared<ContentFrame>();
    ProvideMainPageNavigation(*ctx, frame);
    RegisterShellPages(*frame);
    // With no register stored there is no server version to compare. The gate then answers false,
    // moves to the settings page and puts X.Y.Z where the version would be.
    EXPECT_FALSE(RunTask(SettingsPage::VerifyBCServerVersion(ctx->Get<INavigation>())));
    EXPECT_EQ(frame->PageName(), Pages::SettingsPage);
    ASSERT_TRUE(WaitUntil([&] { return !fake->shown.empty() && fake->shown.back()->error != nullptr; }));
    const auto& error = *fake->shown.back()->error;
    EXPECT_EQ(error.Title(), Config::minServerVersionRequiredTitle);
    EXPECT_TRUE(error.SimpleMessage().contains("La version actuellement installée est la version X.Y.Z."))
        << error.SimpleMessage().toStdString();
    EXPECT_EQ(error.Link(), "https://businesscentral.dynamics.com/a0000000-0000-4000-8000-000000000001/admin");
    EXPECT_EQ(error.LinkText(), "Accéder à l'Admin Center Business Central");
}

// ---- preferences, update and about ----

TEST_F(SettingsTest, ANewTillStoresTheDefaultsAndShowsStable)
{
    auto page = MakePage();
    auto& prefs = *page->Preferences();
    // Merely opening the page creates this record, so the second screen settings exist before any
    // choice is made.
    ASSERT_NE(SecondScreenSettings::Find(), nullptr);
    EXPECT_EQ(SecondScreenSettings::Find()->OpenTypeString, "Never");
    EXPECT_EQ(prefs.SecondPageIndex(), 0);
    EXPECT_EQ(prefs.OpeningClosingIndex(), 0);
    EXPECT_EQ(prefs.AddLineIndex(), 1); // DoNotGoHome
    EXPECT_EQ(prefs.UpdateChannelIndex(), 0);
    EXPECT_EQ(prefs.UpdateNotificationIndex(), 0);
    EXPECT_TRUE(OtherSettings::GetOtherSettings()->UpdateChannel.isNull()); // showing it stores nothing
    // The about texts asked for the status with the update notice only.
    ASSERT_EQ(updateChecks.size(), 1u);
    // The second value follows the notification preference: true with the first entry, as here,
    // and false once the second entry is chosen. The first value is true only when the update
    // button is pressed.
    EXPECT_EQ(updateChecks[0], std::make_pair(false, true));
    EXPECT_EQ(prefs.CurrentVersion(), "Version : " + Config::GetAppVersion() + "\nAucune mise à jour disponible.");
    EXPECT_TRUE(prefs.Copyrights().startsWith("© " + QString::number(QDate::currentDate().year())));
}

TEST_F(SettingsTest, ChoicesAreStoredAndShownAgainOnTheNextVisit)
{
    {
        // The inner scope destroys this page before the next one is made, so the choices seen
        // later can only come from the store.
        auto page = MakePage();
        auto& prefs = *page->Preferences();
        prefs.selectOpeningClosing(1);
        prefs.selectSecondPage(2);
        prefs.selectAddLine(0);
        prefs.selectUpdateNotification(1);
    }
    const auto other = OtherSettings::GetOtherSettings();
    EXPECT_EQ(other->OpeningClosingMethodString, "CashRegisterControl");
    EXPECT_TRUE(other->GoHome);
    EXPECT_EQ(other->UpdateNotificationPreference, 1);
    EXPECT_EQ(SecondScreenSettings::Find()->OpenTypeString, "Always");
    // The first page made its own check when it was built. Clearing the list leaves just the one
    // made by the next page.
    updateChecks.clear();
    auto page = MakePage();
    EXPECT_EQ(page->Preferences()->OpeningClosingIndex(), 1);
    EXPECT_EQ(page->Preferences()->SecondPageIndex(), 2);
    EXPECT_EQ(page->Preferences()->AddLineIndex(), 0);
    EXPECT_EQ(page->Preferences()->UpdateNotificationIndex(), 1);
    // Never notify: the version and status without a notice.
    ASSERT_EQ(updateChecks.size(), 1u);
    EXPECT_EQ(updateChecks[0], std::make_pair(false, false));
}

// The store can hold a number that has no entry in the list, here 2. The page falls back to index
// 0 rather than leaving the box without a selection.
TEST_F(SettingsTest, ANotificationPreferenceOutsideTheListSelectsTheFirstEntry)
{
    const auto other = OtherSettings::GetOtherSettings();
    ORCRealmConfig::realm()->Write([&] { other->UpdateNotificationPreference = 2; });
    auto page = MakePage();
    EXPECT_EQ(page->Preferences()->UpdateNotificationIndex(), 0);
}

TEST_F(SettingsTest, ATestChannelOnlyAfterItsQuestion)
{
    auto page = MakePage();
    auto& prefs = *page->Preferences();
    fake->Answer(ContentDialogResult::None);
    // Positions 0, 1 and 2 stand for Stable, Beta and Canary. Only the two test channels ask a
    // question, and their two texts differ.
    RunTask(prefs.cbUpdateChannel_SelectionChanged(2));
    ASSERT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(fake->shown[0]->confirmation.title, "Confirmation");
    EXPECT_EQ(fake->shown[0]->confirmation.content,
              QString(SettingsPreferencesVM::ChannelQuestion).replace("{0}", "Canary"));
    EXPECT_EQ(prefs.UpdateChannelIndex(), 0);
    // The till started without a stored channel, but after the refusal "Stable" is written
    // explicitly. The list also has to jump back to 0, because the user had already moved it to 2.
    EXPECT_EQ(OtherSettings::GetOtherSettings()->UpdateChannel, "Stable");

    fake->Answer(ContentDialogResult::Primary);
    RunTask(prefs.cbUpdateChannel_SelectionChanged(1));
    EXPECT_TRUE(fake->shown.back()->confirmation.content.contains("Le canal Bêta est destiné"));
    EXPECT_EQ(OtherSettings::GetOtherSettings()->UpdateChannel, "Beta");
    fake->Answer(ContentDialogResult::Primary);
    RunTask(prefs.cbUpdateChannel_SelectionChanged(2));
    EXPECT_EQ(OtherSettings::GetOtherSettings()->UpdateChannel, "Canary");
    EXPECT_EQ(prefs.UpdateChannelIndex(), 2);
    // Back to stable: no question.
    const auto questions = fake->shown.size();
    RunTask(prefs.cbUpdateChannel_SelectionChanged(0));
    EXPECT_EQ(fake->shown.size(), questions);
    EXPECT_EQ(OtherSettings::GetOtherSettings()->UpdateChannel, "Stable");
}

TEST_F(SettingsTest, TheDebugSwitchSaysWhereItsFileIs)
{
    auto page = MakePage();
    auto& prefs = *page->Preferences();
    EXPECT_EQ(prefs.DebugCaption(), "Activer le mode déboguage");
    // The message shows the folder with the platform's own separators, so the expected text is
    // converted in the same way.
    const QString folder = QDir::toNativeSeparators(Platform::LocalDataFolder());

    fake->Answer(ContentDialogResult::Primary); // the question
    RunTask(prefs.btnDebug_Click());
    EXPECT_TRUE(Config::_Debug);
    EXPECT_EQ(prefs.DebugCaption(), "Désactiver le mode déboguage");
    // The explanation opens as a second dialog after the switch has been made, and the finished
    // task does not guarantee that it is already visible.
    ASSERT_TRUE(WaitUntil([&] { return fake->shown.size() == 2; }));
    EXPECT_EQ(fake->shown[0]->confirmation.content, "Êtes-vous sûr de vouloir activer le mode déboguage ?");
    ASSERT_NE(fake->shown[1]->error, nullptr);
    EXPECT_EQ(fake->shown[1]->error->Title(), "Mode déboguage activé");
    EXPECT_EQ(fake->shown[1]->error->SimpleMessage(),
              "Le mode déboguage est activé.\nRetrouvez le fichier Debug.txt dans : " + folder);
    // The only scripted answer was used up by the question, so the test closes the explanation
    // itself before going on.
    fake->shown[1]->Close(ContentDialogResult::Primary);

    RunTask(prefs.btnDebug_Click()); // off: no question
    EXPECT_FALSE(Config::_Debug);
    ASSERT_TRUE(WaitUntil([&] { return fake->shown.size() == 3; }));
    ASSERT_NE(fake->shown[2]->error, nullptr);
    EXPECT_EQ(fake->shown[2]->error->Title(), "Mode déboguage désactivé");
    EXPECT_EQ(fake->shown[2]->error->SimpleMessage(),
              "Le mode déboguage est désactivé.\nRetrouvez le fichier Debug.txt dans : " + folder);
    EXPECT_EQ(prefs.DebugCaption(), "Activer le mode déboguage");
    fake->shown[2]->Close(ContentDialogResult::Primary);

    // Answering no leaves it off.
    fake->Answer(ContentDialogResult::None);
    RunTask(prefs.btnDebug_Click());
    EXPECT_FALSE(Config::_Debug);
}

TEST_F(SettingsTest, TheUpdateButtonAsksForBothNotices)
{
    auto page = MakePage();
    page->Preferences()->checkForUpdate();
    // Two checks are expected because building the page already made the first. The button's own
    // check is therefore at index 1.
    ASSERT_TRUE(WaitUntil([&] { return updateChecks.size() == 2; }));
    EXPECT_EQ(updateChecks[1], std::make_pair(true, true));
    page->Preferences()->openSecondPage();
    EXPECT_EQ(customerScreens, 1);
}

TEST_F(SettingsTest, TheAboutSectionNamesThePublisherAndOffersItsHttpsLinks)
{
    DeploymentFile deployment({{"publisherName", "Orvane"},
                               {"publisherUrl", "https://www.orvane.example/"},
                               {"supportUrl", "http://support.orvane.example/"},
                               {"privacyUrl", "https://www.orvane.example/confidentialite"}});
    auto page = MakePage();
    auto& prefs = *page->Preferences();
    EXPECT_EQ(prefs.Copyrights(), "© " + QString::number(QDate::currentDate().year()) + " Orvane");
    // The plain http address is not offered.
    EXPECT_EQ(prefs.Links(), QStringList({"Site de l'éditeur", "Confidentialité"}));
    prefs.openLink(1);
    ASSERT_EQ(launcher->urls.size(), 1u);
    EXPECT_EQ(launcher->urls[0].toString(), "https://www.orvane.example/confidentialite");
    EXPECT_EQ(autoLogoutRestarts, 1);
}

// ---- printer ----

TEST_F(SettingsTest, ANewTillPrintsThroughTheDialogAndHasNoPrinter)
{
    auto page = MakePage();
    EXPECT_EQ(page->Printer()->CurrentTicketPrinter(), "Aucune imprimante associée");
    EXPECT_FALSE(page->Printer()->ThermalPrinter());
    // The default way of printing is written to the store as soon as the page is opened, without
    // any choice by the user.
    EXPECT_EQ(OtherSettings::GetOtherSettings()->PrintOnPOS, "InkPrinter");
    page->Printer()->choosePrinting("ThermalPrinter");
    EXPECT_EQ(OtherSettings::GetOtherSettings()->PrintOnPOS, "ThermalPrinter");
    // A second page is built to show that the choice was read back from the store and not just
    // kept by the first one.
    EXPECT_TRUE(MakePage()->Printer()->ThermalPrinter());
}

TEST_F(SettingsTest, ASearchStoresThePrinterAndHoldsNoClaim)
{
    auto printer = PrinterSim::PrinterSimulator::StartTcp();
    const QString uri = QStringLiteral("tcp://127.0.0.1:%1").arg(printer->Port());
    auto page = MakePage();
    // The scripted picker returns this address as if the user had chosen it, and the simulator
    // answers at the other end.
    picker->next = uri;
    RunTask(page->Printer()->FindPrinter_Click());
    EXPECT_EQ(page->Printer()->CurrentTicketPrinter(),
              QStringLiteral("Imprimante ticket : 127.0.0.1:%1").arg(printer->Port()));
    EXPECT_EQ(OtherSettings::GetOtherSettings()->POSTicketPrinterId, uri);
    EXPECT_GE(printer->StatusQueries(), 1); // enabled
    const auto& state = ConfigPrinting::Shared();
    // The search claims the printer only to check that it can be enabled. Afterwards the claim and
    // the flag are cleared, while the printer object stays for later use. This state is shared, so
    // a claim left here would block later printing.
    EXPECT_EQ(state.ClaimedPrinter, nullptr);
    EXPECT_FALSE(state.claiming);
    EXPECT_NE(state.Printer, nullptr);
    EXPECT_FALSE(page->Printer()->Busy());
    // The way of printing is a choice of its own.
    EXPECT_EQ(OtherSettings::GetOtherSettings()->PrintOnPOS, "InkPrinter");

    // Released: the printer takes a claim again (it serves one connection at a time).
    auto claim = state.Printer->ClaimPrinterAsync();
    auto again = RunTask(std::move(claim));
    ASSERT_NE(again, nullptr);
    // Closed so that this test does not itself keep the printer's single connection.
    again->Close();

    // The page again: shown at once, without opening the printer.
    const int queries = printer->StatusQueries();
    auto next = MakePage();
    EXPECT_EQ(next->Printer()->CurrentTicketPrinter(), page->Printer()->CurrentTicketPrinter());
    EXPECT_EQ(printer->StatusQueries(), queries);
}

TEST_F(SettingsTest, AnAbsentPrinterIsNotStored)
{
    auto printer = PrinterSim::PrinterSimulator::StartTcp();
    PrinterSim::PrinterState off;
    off.powered = false;
    printer->SetState(off);
    // The simulated printer is switched off, so the status query can only run out of time. The
    // short limit keeps the test quick and has to be set before the search starts.
    ConfigPrinting::Shared().timeouts.statusMs = 200;
    auto page = MakePage();
    picker->next = QStringLiteral("tcp://127.0.0.1:%1").arg(printer->Port());
    RunTask(page->Printer()->FindPrinter_Click());
    EXPECT_TRUE(ErrorShown(Config::CouldNotEnablePrinter));
    // The address may be stored only once the printer has been enabled. Storing it earlier would
    // leave the till tied to a printer that does not respond.
    EXPECT_TRUE(OtherSettings::GetOtherSettings()->POSTicketPrinterId.isEmpty());
    // Refused or not, the claim is given back.
    EXPECT_EQ(ConfigPrinting::Shared().ClaimedPrinter, nullptr);
    EXPECT_FALSE(ConfigPrinting::Shared().claiming);
}

TEST_F(SettingsTest, ADismissedOrFailedSearchLeavesNoPrinter)
{
    auto page = MakePage();
    // An empty choice means that the picker was dismissed. That is no error, so the search ends
    // without any message.
    picker->next.reset();
    RunTask(page->Printer()->FindPrinter_Click());
    EXPECT_EQ(page->Printer()->CurrentTicketPrinter(), "Aucune imprimante associée");
    EXPECT_FALSE(ConfigPrinting::Shared().deviceInfo.has_value());
    EXPECT_TRUE(fake->shown.empty());

    // An address that is no printer's: the pairing error, and the telemetry event.
    picker->next = QStringLiteral("file:///etc/passwd");
    RunTask(page->Printer()->FindPrinter_Click());
    ASSERT_TRUE(WaitUntil([&] { return !fake->shown.empty(); }));
    ASSERT_NE(fake->shown[0]->error, nullptr);
    EXPECT_EQ(fake->shown[0]->error->Title(), "Impossible d'appairer l'imprimante");
    EXPECT_EQ(fake->shown[0]->error->SimpleMessage(), SettingsPrinterVM::PairingFailed);
    EXPECT_EQ(page->Printer()->CurrentTicketPrinter(), "Aucune imprimante associée");
    EXPECT_TRUE(OtherSettings::GetOtherSettings()->POSTicketPrinterId.isEmpty());
    ASSERT_FALSE(ctx.telemetry->events.empty());
}

TEST(PrinterPicker, OffersTheDevicesAndANetworkAddress)
{
    // NetworkUri() trims the text and adds the scheme but no port. Port 9100 is filled in only
    // when PosPrinterDevice reads the address, while a port typed by the user, such as 9101, is
    // kept.
    EXPECT_EQ(PrinterPickerVM::NetworkUri(" 192.168.1.50 "), "tcp://192.168.1.50");
    EXPECT_EQ(PrinterPickerVM::NetworkUri("imprimante.local:9101"), "tcp://imprimante.local:9101");
    EXPECT_EQ(PosPrinterDevice::FromId(PrinterPickerVM::NetworkUri("192.168.1.50")).port, 9100);
    PrinterPickerVM vm({"usb:/dev/usb/lp0", "serial:/dev/ttyUSB0"});
    vm.pick(1);
    EXPECT_EQ(vm.Chosen(), "serial:/dev/ttyUSB0");
    // The list has two devices, so position 7 does not exist and the earlier choice has to remain.
    vm.pick(7);
    EXPECT_EQ(vm.Chosen(), "serial:/dev/ttyUSB0");
    // What is found depends on the machine running the test, and the list may be empty. The rule
    // is only that each identifier found can be read back by PosPrinterDevice.
    for (const QString& found : PrinterPickerVM::FindDevices())
        EXPECT_NO_THROW(PosPrinterDevice::FromId(found)) << found.toStdString();
}

} // namespace
