/*
 * Takes the payment screen's ticket from the validate button to the page that follows the sale.
 * ValidateTicket, PrintTicket, PrintDialog_printDialogConfirmResult, Finish and RunWhatFollows
 * await one another in that order, so a finishing is one chain of coroutines. The buttons go off
 * once the gates have passed, and a path that stays on the screen must give them back with
 * SetValidating(true). The object may be gone after a wait, so its QPointer is tested before
 * members are read.
 */
#include "TicketFinishing.h"

#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "Formatting.h"
#include "Navigation.h"
#include "NetworkState.h"
#include "OrderAction.h"
#include "TicketServices.h"
#include "ToolsFormat.h"

#include <QPointer>

#include <optional>
#include <stdexcept>

using H = CashRegisterReceiptHeader;

namespace {

// Thrown to stop the finishing where it stands; its message has been shown.
struct FinishingStopped : std::runtime_error {
    // Finish catches this type itself, so the general handler of
    // PrintDialog_printDialogConfirmResult does not show the text "stopped".
    FinishingStopped() : std::runtime_error("stopped") {}
};

} // namespace

TicketFinishing::TicketFinishing(IFinishingScreen& screen, FinishingParts parts, QObject* parent)
    : QObject(parent), screen_(screen), parts_(std::move(parts))
{
    // Tested on parts_, since `parts` has been moved from; the methods below do not test the
    // collaborators again.
    if (!parts_.printOptions || !parts_.dialogs || !parts_.navigation || !parts_.posting || !parts_.store || !parts_.receipts || !parts_.timers
        || !parts_.network || !parts_.questionnaire)
        throw std::invalid_argument("The ticket finishing misses one of its collaborators");
}

bool TicketFinishing::HasRight(PermissionTypes right)
{
    if (parts_.store->HasRight(right)) return true;
    parts_.dialogs->DetailedError(Config::noPermissionAction, Config::noPermissionActionTitle);
    return false;
}

// ---- the gates ----

QCoro::Task<void> TicketFinishing::ValidateTicket()
{
    QPointer<TicketFinishing> self(this);
    const auto dialogs = parts_.dialogs;
    // Set once the buttons are off, so that an exception thrown by a gate does not switch on
    // buttons this run has not touched.
    bool disabled = false;
    try {
        if (parts_.store->ClosingRequired()) {
            dialogs->Error(Config::ClosingMandatory);
            co_return;
        }
        // A cancelled card request may still be approved (the card charged): its payment comes
        // before the ticket is validated.
        if (screen_.TerminalBusy()) {
            dialogs->Error(TerminalStillAnswering);
            co_return;
        }
        const std::shared_ptr<H> ticket = screen_.Ticket();
        // An overpaid ticket is paid: its change is given before it is validated (as the change
        // button gives it), so that the entries hold what the drawer keeps.
        const bool changeDue = screen_.ChangeDue();
        // With 50 due and 30 paid, left is 20: the right is needed here and the question comes
        // further down. With 60 paid, changeDue makes left 0 and both are skipped.
        const double left = changeDue ? 0 : screen_.LeftToPay();
        if (left != 0 && !HasRight(PermissionTypes::PostPartiallyPaidReceipt)) co_return;
        if (ticket->TotalAmountInclVAT == 0 && !HasRight(PermissionTypes::PostZeroValueReceipt)) co_return;
        syncRequired_ = false;
        const QString pointsCode = parts_.store->LoyaltyPointsMethod();
        // Points paid call for an immediate posting, so a missing network stops the ticket here,
        // before anything is committed.
        if (!pointsCode.isEmpty() && parts_.store->HasPayment(*ticket, pointsCode)) {
            syncRequired_ = true;
            if (!parts_.network->InternetAvailable()) {
                dialogs->Error(Config::noNetworkConnection);
                co_return;
            }
        }
        const std::shared_ptr<::Contact> contact = ticket->Contact.Shared();
        if (contact && !Tools::CheckEmail(contact->EMail)) {
            dialogs->Error(Fmt::Format(Config::ContactEmailIncorrect, {contact->EMail}));
            co_return;
        }
        // Both flags are needed: a ticket validated while partly paid may come through again, and
        // Finish then treats it as validated before.
        if (ticket->Validated && ticket->fullyPaid) {
            dialogs->Error(AlreadyValidatedAndPaid);
            co_return;
        }
        if (contact && contact->SalutationCode.isEmpty() && (contact->No.isEmpty() || contact->CustomerNo.isEmpty())) {
            dialogs->Error(NoSalutation);
            co_return;
        }
        // Only item lines need a linked item; deleted lines and other types do not stop the
        // ticket.
        for (const auto& line : ticket->GetNonDeletedLines()) {
            if (line->Type == ReceiptLineTypeTexts::Item && !line->Item.get()) {
                dialogs->DetailedError(UnknownItem + line->Description + QStringLiteral("\n") + line->LineDesc(),
                                       UnknownItemTitle);
                co_return;
            }
        }
        // The gates end here. With the buttons off, a second press cannot start another finishing
        // while this one waits.
        screen_.SetValidating(false);
        disabled = true;
        if (changeDue) screen_.GiveChange();
        if (left != 0) {
            const QString question = PartlyPaid;
            const QString title = QStringLiteral("Confirmation");
            const bool yes = co_await dialogs->AskYesNo(question, title);
            // The order screen left meanwhile: the sale is left open, nothing validated.
            if (!self || !screen_.OrderPage()) co_return;
            if (!yes) {
                screen_.SetValidating(true);
                co_return;
            }
        }
        const FinishingRegister selected = parts_.store->Register();
        if (!selected.profileQuestionnaireCode.isEmpty() && contact && contact->No != selected.defaultContactNo) {
            const QString code = selected.profileQuestionnaireCode;
            const QString contactId = contact->Id;
            const auto step = parts_.questionnaire;
            // Lets the step ask whether its result still has a use. It holds the QPointer and not
            // `this`, so it can be called after the object is freed.
            std::function<bool()> wanted = [self] { return self && self->screen_.OrderPage(); };
            co_await (*step)(code, contactId, wanted);
            if (!self || !screen_.OrderPage()) co_return;
        }
        const bool sync = syncRequired_;
        co_await PrintTicket(sync);
    } catch (const std::exception& e) {
        // HideSync comes first because the throw may have left the progress dialog up.
        if (self) {
            dialogs->HideSync();
            dialogs->Error(QString::fromUtf8(e.what()));
            if (disabled) screen_.SetValidating(true);
        }
    }
}

// ---- the print options ----

QCoro::Task<void> TicketFinishing::PrintTicket(bool syncRequired)
{
    QPointer<TicketFinishing> self(this);
    const auto options = parts_.printOptions;
    const QString no = screen_.Ticket()->No;
    std::optional<PrintDialogConfirmResultEventArgs> confirmed = co_await options->Ask(no, syncRequired);
    if (!self) co_return;
    // The order screen left while the options were up: nothing is validated.
    if (!screen_.OrderPage()) co_return;
    // An empty result is a cancel or a dialog that could not be shown; nothing has been committed,
    // so giving the buttons back is enough.
    if (!confirmed) {
        screen_.SetValidating(true);
        co_return;
    }
    co_await PrintDialog_printDialogConfirmResult(std::move(*confirmed));
}

QCoro::Task<void> TicketFinishing::PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs args)
{
    QPointer<TicketFinishing> self(this);
    const auto dialogs = parts_.dialogs;
    // Stays false when an exception leaves Finish. A FinishingStopped does not get this far:
    // Finish gives the buttons back itself and returns normally.
    bool leaving = false;
    try {
        co_await Finish(std::move(args));
        leaving = true;
    } catch (const std::exception& e) {
        if (self) {
            dialogs->HideSync();
            dialogs->Error(QString::fromUtf8(e.what()));
        }
    }
    // A step that stopped the finishing leaves the screen usable.
    if (self && !leaving) screen_.SetValidating(true);
}

// ---- the finishing ----

QCoro::Task<bool> TicketFinishing::UpdateDataToPost()
{
    const auto dialogs = parts_.dialogs;
    const auto posting = parts_.posting;
    dialogs->ShowSync();
    bool ok = false;
    // A run that throws counts as a failed one, and HideSync follows in both cases. After the wait
    // only local copies are used; the callers test for the object.
    try {
        ok = co_await posting->PostWaiting();
    } catch (const std::exception&) {
        ok = false;
    }
    dialogs->HideSync();
    co_return ok;
}

// Looks up by Id because the number may have changed; when nothing is found the screen keeps the
// ticket it has.
void TicketFinishing::Refetch(const QString& id)
{
    if (auto ticket = parts_.store->FindTicket(id)) screen_.SetTicket(ticket);
}

QCoro::Task<void> TicketFinishing::Finish(PrintDialogConfirmResultEventArgs args)
{
    QPointer<TicketFinishing> self(this);
    const auto dialogs = parts_.dialogs;
    const auto store = parts_.store;
    const auto posting = parts_.posting;
    const auto receipts = parts_.receipts;
    const auto timers = parts_.timers;
    try {
        // Tested again although ValidateTicket did: the print options may have stayed open past
        // midnight.
        if (store->ClosingRequired()) {
            dialogs->Error(Config::ClosingMandatory);
            throw FinishingStopped();
        }
        std::shared_ptr<H> ticket = screen_.Ticket();
        // Must be read before Commit validates the ticket; it decides whether a failed posting may
        // be undone and whether the after-sale action runs.
        const bool wasValidated = ticket->Validated;
        // Kept for Undo, which must be told whether this commit counted the ticket in the
        // statistics.
        const bool counted = store->Commit(*ticket, store->SignedInCode());
        const QString id = ticket->Id;

        const FinishingRegister selected = store->Register();
        if (args.syncRequired || selected.realTimeSynchronization) {
            const bool posted = co_await UpdateDataToPost();
            if (!self) co_return;
            if (!posted) {
                // A failed run does not prove that this ticket stayed behind, so the server is
                // asked. If it has the ticket, the finishing goes on as after a good run.
                const bool stored = co_await posting->StoredByServer(id);
                if (!self) co_return;
                // A ticket validated before keeps its number and waits for the next run: only
                // this validation is undone, never an earlier one.
                if (!stored && wasValidated) {
                    dialogs->Error(Config::TicketSyncNotOK);
                    throw FinishingStopped();
                }
                if (!stored) {
                    if (auto found = store->FindTicket(id)) {
                        store->Undo(*found, counted);
                        screen_.SetTicket(found);
                    }
                    screen_.RefreshData();
                    dialogs->Error(Config::TicketSyncNotOK);
                    throw FinishingStopped();
                }
            }
            // The posting may have renumbered the ticket or given it the server's key.
            Refetch(id);
        }

        // DoNotPrint only leaves the switch, so the pause after each output applies to it as well.
        for (const PrintingOptions option : args.printingOptions) {
            switch (option) {
            case PrintingOptions::DoNotPrint: break;
            case PrintingOptions::PrintTicket: {
                const std::shared_ptr<H> printed = screen_.Ticket();
                const QString no = printed->No;
                auto lines = co_await receipts->CreateReceipt(printed);
                if (!self) co_return;
                receipts->PrintReceipt(std::move(lines));
                store->LogReceiptPrinted(no);
                break;
            }
            case PrintingOptions::PrintInvoice: {
                // "Imprimer la facture": the invoice is Business Central's, so the ticket is posted first.
                const bool posted = co_await UpdateDataToPost();
                if (!self) co_return;
                // Unlike the posting above, a failure here undoes nothing: the ticket stays
                // validated, and the remaining outputs and the after-sale step are dropped.
                if (!posted) {
                    dialogs->Error(Config::TicketSyncNotOK);
                    throw FinishingStopped();
                }
                Refetch(id);
                const auto ticket = screen_.Ticket();
                // Uses the refetched ticket, so the request carries the Id and number that the
                // posting left.
                co_await posting->PrintInvoice(ticket->Id, ticket->No);
                if (!self) co_return;
                break;
            }
            case PrintingOptions::SendByEmailReceipt:
            case PrintingOptions::SendByEmailInvoice: {
                const auto code = option == PrintingOptions::SendByEmailReceipt ? SendByEmailCodes::receipt
                                                                                : SendByEmailCodes::invoice;
                Refetch(id);
                posting->RequestEmail(*screen_.Ticket(), code);
                break;
            }
            }
            // The printer needs a pause between two jobs; the event loop goes on meanwhile.
            co_await timers->Delay(Config::printCooldownTime);
            if (!self) co_return;
        }
        co_await RunWhatFollows(wasValidated);
    } catch (const FinishingStopped&) {
        if (self) screen_.SetValidating(true);
        co_return;
    }
}

QCoro::Task<void> TicketFinishing::RunWhatFollows(bool wasValidated)
{
    const FinishingRegister selected = parts_.store->Register();
    // Signing out takes precedence: neither the after-sale action nor the ticket list follows.
    if (selected.logoutAfterTransaction) {
        // Nobody stays signed in after a sale; one who signed out meanwhile is not signed out again.
        if (parts_.store->AnyoneSignedIn()) parts_.navigation->Disconect();
        co_return;
    }
    // Left during the finishing (another page chosen, or signed out): that page stays.
    IOrderPage* page = screen_.OrderPage();
    if (!page) co_return;
    // The after-sale action belongs to the first validation; a ticket validated before goes to the
    // list, as does one whose layout has no action.
    if (!wasValidated) {
        if (auto action = parts_.store->AfterSaleAction(selected.receiptKeyLayout)) {
            IReceiptPage* pane = page->receiptPage();
            // The action may navigate away and free this object, so nothing after it reads a
            // member.
            co_await action->Execute(page, pane);
            co_return;
        }
    }
    parts_.navigation->DisplayReceiptsList();
}
