/*
 * Exercises the dialog functions of Tools against a fake host that records the dialogs, progress
 * displays and notifications it is given. A test opens dialogs beforehand or sets the next answer,
 * calls Tools, then reads the records. The common thread is that a new request first closes what
 * is open: an error or synchronization dialog cannot be closed that way, and a request that meets
 * an open error dialog gives up with its negative answer. Error notifications are exempt, and
 * without a host nothing is shown.
 */
#include "ShellTestFixture.h"

#include "Config.h"
#include "DetailedErrorDialogVM.h"
#include "TestSupport.h"

using Kind = ContentDialogTypes;

class Dialogs : public ShellTest {};

TEST_F(Dialogs, HideSyncWithNothingOpenAnswersTrue)
{
    EXPECT_TRUE(Tools::HideSync());
    EXPECT_EQ(Tools::DownloadPopup(), nullptr);
}

TEST_F(Dialogs, AnOpenErrorDialogStopsTheWalkAndMakesRequestsGiveUp)
{
    // The order of opening is the order of the walk: the check is closed, the error stops it, and
    // the list is never reached.
    auto before = fake->PreOpen(Kind::check);
    auto error = fake->PreOpen(Kind::error);
    auto after = fake->PreOpen(Kind::list);

    EXPECT_FALSE(Tools::HideSync());
    EXPECT_FALSE(before->IsOpen());
    EXPECT_TRUE(error->IsOpen());
    EXPECT_TRUE(after->IsOpen()); // dialogs after the stopping one are left as they are

    // With the error still open, each request answers at once as if declined and the host is not
    // asked to show anything. No answer was set, so a dialog that did open would leave the task
    // waiting.
    EXPECT_FALSE(RunTask(Tools::CheckYesNo("Sûr ?", "Confirmation")));
    EXPECT_FALSE(RunTask(Tools::Check("Sûr ?", "Valider", "Annuler")));
    EXPECT_EQ(RunTask(Tools::Message("Info", "Titre")), ContentDialogResult::None);
    Tools::DisplaySync(Tools::Syncing, "");
    EXPECT_TRUE(fake->shown.empty());
    EXPECT_TRUE(fake->progress.empty());
    EXPECT_EQ(Tools::DownloadPopup(), nullptr);
    EXPECT_TRUE(error->IsOpen());
}

TEST_F(Dialogs, ASynchronizationDialogIsNotClosedEither)
{
    // This is an open dialog of the synchronization kind, unlike the progress shown by
    // DisplaySync, which HideSync does close.
    auto sync = fake->PreOpen(Kind::synchronization);
    EXPECT_FALSE(Tools::HideSync());
    EXPECT_TRUE(sync->IsOpen());
}

TEST_F(Dialogs, DisplaySyncClosesAListDialogAndShowsTheProgress)
{
    auto list = fake->PreOpen(Kind::list);
    // A dialog without a kind is closed like a list; only the kinds that block the walk are kept.
    auto untagged = fake->PreOpen(std::nullopt);
    Tools::DisplaySync(Tools::Syncing, "");
    EXPECT_FALSE(list->IsOpen());
    EXPECT_FALSE(untagged->IsOpen());
    ASSERT_EQ(fake->progress.size(), 1u);
    EXPECT_EQ(fake->progress[0]->Title(), "Synchronisation en cours...");
    EXPECT_EQ(fake->progress[0]->Message(), "");
    EXPECT_EQ(Tools::DownloadPopup(), fake->progress[0]);
}

TEST_F(Dialogs, DisplaySyncTwiceLeavesOneProgressWithTheSecondTitle)
{
    Tools::DisplaySync(Tools::Syncing, "");
    // The second call closes the first progress before showing its own, so DownloadPopup now
    // refers to the new one.
    Tools::DisplaySync(Tools::Downloading, "");
    EXPECT_EQ(fake->OpenProgressCount(), 1);
    ASSERT_NE(Tools::DownloadPopup(), nullptr);
    EXPECT_EQ(Tools::DownloadPopup()->Title(), "Téléchargement en cours...");

    EXPECT_TRUE(Tools::HideSync());
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    EXPECT_EQ(Tools::DownloadPopup(), nullptr);
}

TEST_F(Dialogs, CheckIsTrueOnlyForThePrimaryButton)
{
    for (auto [result, expected] :
         {std::pair{ContentDialogResult::Primary, true}, std::pair{ContentDialogResult::None, false},
          std::pair{ContentDialogResult::Secondary, false}}) {
        // The answer is set anew before each request, so both functions meet the same result.
        fake->Answer(result);
        EXPECT_EQ(RunTask(Tools::Check("Supprimer ?", "Supprimer", "Annuler")), expected);
        fake->Answer(result);
        EXPECT_EQ(RunTask(Tools::CheckYesNo("Supprimer ?", "Attention")), expected);
    }
    // Each pass shows two dialogs, so index 0 is the first Check and index 1 the first CheckYesNo.
    // Check takes its button texts from the caller and supplies the title itself; CheckYesNo does
    // the reverse.
    const auto& check = fake->shown[0]->confirmation;
    EXPECT_EQ(check.title, "Confirmation");
    EXPECT_EQ(check.content, "Supprimer ?");
    EXPECT_EQ(check.primaryText, "Supprimer");
    EXPECT_EQ(check.closeText, "Annuler");
    EXPECT_EQ(check.cornerRadius, 5);
    EXPECT_EQ(fake->shown[0]->Kind(), Kind::check);
    const auto& yesNo = fake->shown[1]->confirmation;
    EXPECT_EQ(yesNo.title, "Attention");
    EXPECT_EQ(yesNo.primaryText, "Oui");
    EXPECT_EQ(yesNo.closeText, "Non");
    EXPECT_EQ(yesNo.cornerRadius, 10);
}

TEST_F(Dialogs, ACheckHiddenByAnotherRequestAnswersFalse)
{
    // The task is kept instead of run to its end: the call already opens the dialog and then waits
    // for an answer. Being closed by another request counts as a refusal, so the caller gets false
    // and does not hang.
    auto pending = Tools::CheckYesNo("Continuer ?", "Confirmation");
    ASSERT_EQ(fake->OpenDialogs().size(), 1u);
    Tools::DisplaySync(Tools::Syncing, ""); // closes the confirmation
    EXPECT_FALSE(RunTask(std::move(pending)));
    EXPECT_EQ(fake->OpenProgressCount(), 1);
}

TEST_F(Dialogs, DialogsNobodyAnswersEndWhenTheHostGoes)
{
    auto pending = Tools::CheckYesNo("Continuer ?", "Confirmation");
    // A weak pointer, so that the test itself does not keep the host alive. The context and the
    // fixture each hold a reference, and both must let go before the host can expire.
    const std::weak_ptr<FakeDialogHost> host = fake;
    ctx->Provide<IDialogHost>(nullptr);
    fake.reset();
    EXPECT_TRUE(host.expired()); // the waiting request does not keep its host
    EXPECT_FALSE(RunTask(std::move(pending)));

    // Work nobody awaits: once its host is gone its dialog is freed with the work.
    fake = std::make_shared<FakeDialogHost>();
    ctx->Provide<IDialogHost>(fake);
    Tools::DetailedError("Court", "Long", "Titre");
    ASSERT_EQ(fake->shown.size(), 1u);
    // DetailedError returns no task, so only the fate of the dialog can tell whether the abandoned
    // work was freed.
    const std::weak_ptr<FakeDialog> dialog = fake->shown[0];
    ctx->Provide<IDialogHost>(nullptr);
    fake.reset();
    EXPECT_TRUE(dialog.expired());
}

TEST_F(Dialogs, MessageAndErrorMsgDialShowTheDetailedErrorDialog)
{
    fake->Answer(ContentDialogResult::Primary);
    EXPECT_EQ(RunTask(Tools::Message("Opération terminée", "Information")), ContentDialogResult::Primary);
    fake->Answer(ContentDialogResult::None);
    // The first argument becomes the details and the second the title; the short message is the
    // fixed "Erreur".
    RunTask(Tools::ErrorMsgDial("trace complète", "Erreur inattendue"));

    ASSERT_EQ(fake->shown.size(), 2u);
    EXPECT_EQ(fake->shown[0]->Kind(), Kind::error);
    const auto& message = *fake->shown[0]->error;
    EXPECT_EQ(message.Title(), "Information");
    EXPECT_EQ(message.SimpleMessage(), "Opération terminée");
    EXPECT_EQ(message.DetailedMessage(), "");
    EXPECT_FALSE(message.LinkVisibility());
    const auto& error = *fake->shown[1]->error;
    EXPECT_EQ(error.Title(), "Erreur inattendue");
    EXPECT_EQ(error.SimpleMessage(), "Erreur");
    EXPECT_EQ(error.DetailedMessage(), "trace complète");
}

TEST_F(Dialogs, DetailedErrorClosesTheProgressAndIsDroppedWhileAnErrorIsOpen)
{
    Tools::DisplaySync(Tools::Syncing, "");
    // The call returns with its dialog still open, since nothing here waits for an answer.
    Tools::DetailedError("Court", "Long", "Titre", "https://example.com", "Aide");
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    ASSERT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(fake->shown[0]->error->LinkText(), "Aide");

    Tools::DetailedError("Deuxième", "", "Titre"); // the first one is still open
    EXPECT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(fake->refused, 1);
    // Closing the first error leaves no dialog open: the second request was dropped, not queued
    // for later.
    fake->shown[0]->Close(ContentDialogResult::None);
    EXPECT_TRUE(fake->OpenDialogs().empty());
}

TEST_F(Dialogs, WithoutAWindowNothingIsShownAndConfirmationsAreDeclined)
{
    // Removing the host stands for a till without a window. HideSync still answers true because
    // there is nothing to close.
    ctx->Provide<IDialogHost>(nullptr);
    EXPECT_TRUE(Tools::HideSync());
    EXPECT_FALSE(RunTask(Tools::CheckYesNo("Sûr ?", "Confirmation")));
    EXPECT_EQ(RunTask(Tools::Message("Info", "Titre")), ContentDialogResult::None);
    RunTask(Tools::ErrorMsgDial("x", "y"));
    Tools::DisplaySync(Tools::Syncing, "");
    EXPECT_EQ(Tools::DownloadPopup(), nullptr);
    // These two have no result to compare; the test only needs them to return without a host.
    Tools::SimpleError("Erreur");
    Tools::DetailedError("a", "b", "c");
}

TEST_F(Dialogs, SimpleErrorShowsAnErrorNotificationAndClosesTheProgress)
{
    Tools::DisplaySync(Tools::Syncing, "");
    Tools::SimpleError("Le ticket est introuvable.");
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    ASSERT_EQ(fake->notifications.size(), 1u);
    const auto& shown = fake->notifications[0];
    EXPECT_EQ(shown.banner, NotificationBanner::Main);
    EXPECT_EQ(shown.durationMs, 5000);
    EXPECT_EQ(shown.notification->Type, NotificationTypes::error);
    EXPECT_EQ(shown.notification->Content(), "Le ticket est introuvable.");
    EXPECT_FALSE(shown.notification->PrimaryButtonVisibility());
    EXPECT_EQ(shown.notification->SecondaryButtonTitle(), "Fermer");

    // Also with an error dialog open: the notification is no dialog.
    fake->PreOpen(Kind::error);
    // An open error dialog makes the other requests give up, but this message still gets through,
    // making two notifications in all.
    Tools::SimpleError("Encore");
    EXPECT_EQ(fake->notifications.size(), 2u);
}
