// The ticket finishing on fakes (no database file, no server): its gates in order, the partly
// paid question, the change of an overpaid ticket, the questionnaire step, the print options, the
// outputs with their pauses, the immediate posting and its undo, what follows the sale, and the
// order screen leaving during each wait.
#include "TicketFinishing.h"

#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "FakeNavigation.h"
#include "Fakes.h"
#include "Formatting.h"
#include "Item.h"
#include "OrderAction.h"
#include "SalesFakes.h"
#include "TicketServices.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>

namespace {

using H = CashRegisterReceiptHeader;
using Args = PrintDialogConfirmResultEventArgs;

// Plays the order page and its receipt page in one object. Tests mostly use its address: a
// non-null page means that the order screen is still there.
class FinishingOrderPage : public QObject, public IOrderPage, public StubReceiptPage {
public:
    // The getter is const but the interface returns a modifiable pointer, hence the cast. It is
    // valid because the fixture's page is not a const object.
    IReceiptPage* receiptPage() const override { return const_cast<FinishingOrderPage*>(this); }
    QCoro::Task<std::optional<QString>> OpenCommentDialog() override { co_return std::nullopt; }
    void GoHome() override {}
    void DisplayItems(std::vector<std::shared_ptr<Item>>) override {}
    void SearchItems() override {}
    void ShowPaymentPage() override {}
    std::shared_ptr<IReceipt> receipt() const override { return nullptr; }
    IOrderPage* OrderPage() const override { return const_cast<FinishingOrderPage*>(this); }
};

// Holds the state the finishing reads from its screen and counts what it asks of it. SetTicket()
// really replaces the ticket, so a test can see the finishing switch to another copy.
class FakeScreen final : public IFinishingScreen {
public:
    std::shared_ptr<H> Ticket() const override { return ticket; }
    void SetTicket(std::shared_ptr<H> t) override { ticket = std::move(t); }
    // Null once the order screen has left. The finishing can read it again after a wait, which is
    // how a departure in the middle of the work becomes visible.
    IOrderPage* OrderPage() const override { return page; }
    bool TerminalBusy() const override { return busy; }
    double LeftToPay() const override { return left; }
    bool ChangeDue() const override { return changeDue; }
    void GiveChange() override { ++changesGiven; }
    // The whole sequence is kept, not just the last value: {false, true} means that the buttons
    // were taken away and given back, {false} that they stayed off.
    void SetValidating(bool enabled) override { validating.push_back(enabled); }
    void RefreshData() override { ++refreshes; }
    // Whether the buttons are usable now.
    bool Usable() const { return validating.empty() || validating.back(); }

    std::shared_ptr<H> ticket;
    IOrderPage* page = nullptr;
    bool busy = false;
    // Positive when money is still missing, negative when the customer paid too much.
    double left = 0;
    bool changeDue = false;
    int changesGiven = 0;
    int refreshes = 0;
    std::vector<bool> validating;
};

class FakeDialogs final : public ISaleDialogs {
public:
    void Error(QString text) override { errors.push_back(text); }
    void DetailedError(QString text, QString title) override { detailed.push_back({text, title}); }
    QCoro::Task<bool> AskYesNo(QString question, QString title) override
    {
        // The question is recorded first, then the hook runs while it is "open", and the answer
        // comes last. The hook can thus change the world between the question and its answer.
        asked.push_back({question, title});
        if (whileAsked) whileAsked();
        bool yes = false;
        // Answers are used up in order. Without one prepared the reply is no, so an unexpected
        // question cannot let a validation through.
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        co_return yes;
    }
    void ShowSync() override { ++syncShown; }
    void HideSync() override { ++syncHidden; }

    std::vector<QString> errors;
    std::vector<std::pair<QString, QString>> detailed;
    std::vector<std::pair<QString, QString>> asked;
    std::deque<bool> answers;
    std::function<void()> whileAsked;
    int syncShown = 0;
    int syncHidden = 0;
};

// Stands for the print options dialog. By default it confirms with "do not print"; without a value
// in `options` it behaves as closed without a choice.
class FakePrintOptions final : public ITicketPrintOptions {
public:
    QCoro::Task<std::optional<Args>> Ask(QString ticketNo, bool syncRequired) override
    {
        asked.push_back({ticketNo, syncRequired});
        if (whileShown) whileShown();
        std::optional<Args> confirmed;
        // The ticket number and the synchronization flag go back unchanged with the choice, so the
        // confirmation handler receives what the dialog was opened with.
        if (options) confirmed = Args(*options, ticketNo, syncRequired);
        co_return confirmed;
    }
    std::optional<std::vector<PrintingOptions>> options = std::vector<PrintingOptions>{PrintingOptions::DoNotPrint};
    std::function<void()> whileShown;
    std::vector<std::pair<QString, bool>> asked;
};

// An action that records that it ran with the order screen.
class RecordingAction final : public OrderAction {
public:
    RecordingAction() : OrderAction(ActionTypes::newReceipt) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage*) override
    {
        ranWith.push_back(orderPage);
        co_return OrderActionBehaviours::Return;
    }
    std::vector<IOrderPage*> ranWith;
};

// Keeps the validation in memory: Commit() and Undo() change the ticket's own fields as a store
// would, so later steps see a numbered, validated ticket or one put back to its draft state.
class FakeStore final : public IFinishingStore {
public:
    bool ClosingRequired() override { return closingRequired; }
    bool AnyoneSignedIn() override { return !signedIn.isEmpty(); }
    QString SignedInCode() override { return signedIn; }
    // Nobody signed in means no right at all, even if `rights` still lists some.
    bool HasRight(PermissionTypes right) override { return !signedIn.isEmpty() && rights.count(right); }
    QString LoyaltyPointsMethod() override { return pointsMethod; }
    bool HasPayment(const H&, const QString& methodCode) override { return methodCode == paidWith; }
    FinishingRegister Register() override { return rules; }
    bool Commit(H& ticket, const QString& salespersonCode) override
    {
        commits.push_back(salespersonCode);
        // Read before Validated is set, since the result says whether this commit is the one that
        // counted the sale. A ticket validated earlier gives false, and its validation is then not
        // to be undone.
        const bool counted = !ticket.Validated;
        // A draft has its key as its number. Ticket "t-1" becomes "C01-000001" at its first
        // commit, while a ticket that already has a number keeps it.
        if (ticket.No == ticket.Id && !ticket.Validated) ticket.No = QStringLiteral("C01-000001");
        ticket.Validated = true;
        ticket.toPost = true;
        return counted;
    }
    // The reverse of Commit(): the number falls back to the key, so a new attempt is numbered
    // again. The flag is recorded to check that it is the value Commit() returned.
    void Undo(H& ticket, bool statisticsCounted) override
    {
        undone.push_back(statisticsCounted);
        ticket.Validated = false;
        ticket.toPost = false;
        ticket.No = ticket.Id;
    }
    std::shared_ptr<H> FindTicket(const QString& id) override
    {
        // When a server copy is set it is returned for any key, including the old one, which
        // imitates a ticket whose key changed during posting. Otherwise the key must match the
        // stored ticket.
        if (serversCopy) return serversCopy;
        return stored && stored->Id == id ? stored : nullptr;
    }
    void LogReceiptPrinted(const QString& ticketNo) override { printedLog.push_back(ticketNo); }
    std::shared_ptr<OrderAction> AfterSaleAction(const QString& keyLayout) override
    {
        // An empty layout means that no trigger is configured, so the caller gets null and has to
        // do something else after the sale.
        return keyLayout.isEmpty() ? nullptr : action;
    }

    bool closingRequired = false;
    QString signedIn = QStringLiteral("VEND01");
    std::set<PermissionTypes> rights;
    QString pointsMethod;
    QString paidWith;
    FinishingRegister rules;
    std::shared_ptr<H> stored;     // the ticket as the store holds it
    std::shared_ptr<H> serversCopy; // what took its place after a posting
    std::shared_ptr<RecordingAction> action = std::make_shared<RecordingAction>();
    std::vector<QString> commits;
    std::vector<bool> undone;
    std::vector<QString> printedLog;
};

// Plays the posting run and the later check on the server. Each has a hook that fires before its
// result, so tests can remove the screen or the finishing during that wait.
class FakePosting final : public ITicketPosting {
public:
    QCoro::Task<bool> PostWaiting() override
    {
        ++runs;
        if (whilePosting) whilePosting();
        // Thrown inside the coroutine, so the caller meets it where it awaits the task. The run is
        // already counted and the hook has fired by then.
        if (throws) throw std::runtime_error("lost");
        co_return posts;
    }
    QCoro::Task<bool> StoredByServer(QString ticketId) override
    {
        checked.push_back(ticketId);
        if (whileChecking) whileChecking();
        co_return stored;
    }
    // Records the ticket's key and not its number, because after a posting the key is what tells
    // the server's copy from the first ticket.
    void RequestEmail(H& ticket, SendByEmailCodes code) override { emails.push_back({ticket.Id, code}); }
    QCoro::Task<bool> PrintInvoice(QString ticketId, QString ticketNo) override
    {
        invoices.push_back(ticketId + QLatin1Char('/') + ticketNo);
        co_return true;
    }

    std::function<void()> whilePosting, whileChecking;
    bool posts = true;
    bool throws = false;
    bool stored = false;
    int runs = 0;
    std::vector<QString> checked;
    std::vector<std::pair<QString, SendByEmailCodes>> emails;
    std::vector<QString> invoices;
};

// The receipt printing, with what happens while a receipt is laid out.
class FakeReceipts final : public ITicketReceipts {
public:
    QCoro::Task<ReceiptPrintLines> CreateReceipt(std::shared_ptr<H> ticket) override
    {
        laidOut.push_back(ticket->No);
        if (whileLayingOut) whileLayingOut();
        co_return ReceiptPrintLines{};
    }
    void PrintReceipt(ReceiptPrintLines) override { ++printed; }
    std::function<void()> whileLayingOut;
    std::vector<QString> laidOut;
    int printed = 0;
};

// Timers whose waits end at once, each recorded with what `probe` saw when it started.
class RecordingTimers final : public ITimerFactory {
public:
    std::unique_ptr<ITimer> Create() override { return Time::SystemTimers()->Create(); }
    QCoro::Task<void> Delay(int ms) override
    {
        // The probe is called before the delay is stored, within the wait itself. A test can
        // therefore also use it to destroy the finishing during a pause.
        delays.push_back({ms, probe ? probe() : QString()});
        co_return;
    }
    std::function<QString()> probe;
    std::vector<std::pair<int, QString>> delays;
};

class TicketFinishingTest : public ::testing::Test {
public:
    // Prepares a ticket that passes the gates: a draft worth 10 with one known item, on a screen
    // that is present. The gate test calls it again for each case to start from a new ticket.
    void SetUp() override
    {
        ticket = std::make_shared<H>();
        ticket->Id = QStringLiteral("t-1");
        ticket->No = ticket->Id;
        ticket->TotalAmountInclVAT = 10;
        ticket->TotalAmount = 10;
        AddLine(QStringLiteral("A1"), true);
        store->stored = ticket;
        screen.ticket = ticket;
        screen.page = &page;
        // Records the questionnaire, lets the hook run, and only then asks `wanted`. In this order
        // a screen that left during the questionnaire is already gone when the question is put.
        questionnaire = std::make_shared<ProfileQuestionnaireStep>(
            [this](QString code, QString contactId, std::function<bool()> wanted) -> QCoro::Task<void> {
                questionnaires.emplace_back(code, contactId);
                if (whileQuestionnaire) whileQuestionnaire();
                stillWanted = wanted();
                co_return;
            });
        Make();
    }
    // Builds the finishing on the current fakes. It is separate from SetUp() because tests that
    // destroy the object need a new one without losing their settings in the fakes.
    void Make()
    {
        // The old object goes first, so two of them never share the same screen and fakes.
        finishing.reset();
        FinishingParts parts;
        parts.printOptions = printOptions;
        parts.dialogs = dialogs;
        parts.navigation = &navigation;
        parts.posting = posting;
        parts.store = store;
        parts.receipts = receipts;
        parts.timers = timers;
        parts.network = network;
        parts.questionnaire = questionnaire;
        finishing = std::make_unique<TicketFinishing>(screen, parts);
    }
    // An item line; `known`: its item is in the store.
    void AddLine(const QString& description, bool known)
    {
        auto line = std::make_shared<CashRegisterReceiptLine>();
        // Numbers follow the line count: the first line gets 10000, the second 20000.
        line->LineNo = static_cast<int>(ticket->Lines.size() + 1) * 10000;
        line->Type = ReceiptLineTypeTexts::Item;
        line->Description = description;
        line->Quantity = 1;
        line->UnitPrice = 10;
        // An unknown item leaves line->Item empty while the description is still set, so the last
        // gate has a text to name in its message.
        if (known) {
            auto item = std::make_shared<Item>();
            item->No = description;
            line->Item = item;
        }
        ticket->Lines.push_back(line);
    }
    void SetContact(const QString& no, const QString& customerNo, const QString& salutation, const QString& email)
    {
        auto contact = std::make_shared<Contact>();
        // The key is derived from the number but differs from it: contact "CT7" has the key
        // "ct-CT7". A test can thus tell which of the two was passed on.
        contact->Id = QStringLiteral("ct-") + no;
        contact->No = no;
        contact->CustomerNo = customerNo;
        contact->SalutationCode = salutation;
        contact->EMail = email;
        ticket->Contact = contact;
    }
    // The order screen goes (navigation or sign-out).
    void Leave() { screen.page = nullptr; }
    // Enters after the print options, as if the dialog had just been confirmed, so the gates and
    // questions of ValidateTicket() are not run. The false says that these options did not ask for
    // a posting.
    void Finish(std::vector<PrintingOptions> options)
    {
        RunTask(finishing->PrintDialog_printDialogConfirmResult(Args(std::move(options), ticket->No, false)));
    }

    FinishingOrderPage page;
    FakeScreen screen;
    std::shared_ptr<H> ticket;
    std::shared_ptr<FakePrintOptions> printOptions = std::make_shared<FakePrintOptions>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    FakeNavigation navigation;
    std::shared_ptr<FakePosting> posting = std::make_shared<FakePosting>();
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<FakeReceipts> receipts = std::make_shared<FakeReceipts>();
    std::shared_ptr<RecordingTimers> timers = std::make_shared<RecordingTimers>();
    std::shared_ptr<FakeNetworkState> network = std::make_shared<FakeNetworkState>();
    std::shared_ptr<ProfileQuestionnaireStep> questionnaire;
    std::vector<std::pair<QString, QString>> questionnaires;
    std::function<void()> whileQuestionnaire;
    // The last answer of the questionnaire's `wanted` callback.
    bool stillWanted = false;
    // Declared last and so destroyed first: it was built on the screen and the navigation above,
    // which must still exist at that moment.
    std::unique_ptr<TicketFinishing> finishing;
};

} // namespace

// Each gate stops the validation with its message and changes nothing, and comes before the
// gates after it: every case also has a line whose item is unknown (the last gate).
TEST_F(TicketFinishingTest, TheFirstFailingGateStopsTheValidationAndChangesNothing)
{
    struct Case {
        const char* name;
        // Receives the fixture as a parameter, so each obstacle can be written as a plain lambda
        // without captures in the table.
        std::function<void(TicketFinishingTest&)> arrange;
        QString message;
        bool detailed; // the detailed error dialog, else a notification
    };
    const std::vector<Case> cases{
        {"ClosingRequired", [](TicketFinishingTest& t) { t.store->closingRequired = true; }, Config::ClosingMandatory,
         false},
        {"TerminalStillAnswering", [](TicketFinishingTest& t) { t.screen.busy = true; },
         TicketFinishing::TerminalStillAnswering, false},
        {"PartlyPaidWithoutTheRight", [](TicketFinishingTest& t) { t.screen.left = 4; }, Config::noPermissionAction,
         true},
        {"ZeroTotalWithoutTheRight", [](TicketFinishingTest& t) { t.ticket->TotalAmountInclVAT = 0; },
         Config::noPermissionAction, true},
        {"PointsWithoutNetwork",
         [](TicketFinishingTest& t) {
             // Both codes are made equal so that HasPayment() finds a payment in points. The
             // network is needed for such a payment alone, so it is cut in the same case.
             t.store->pointsMethod = t.store->paidWith = QStringLiteral("FID");
             t.network->Set(false);
         },
         Config::noNetworkConnection, false},
        {"InvalidEmail", [](TicketFinishingTest& t) { t.SetContact("CT1", "CU1", "M", "pas-une-adresse"); },
         Fmt::Format(Config::ContactEmailIncorrect, {"pas-une-adresse"}), false},
        {"AlreadyValidatedAndPaid",
         [](TicketFinishingTest& t) {
             t.ticket->Validated = true;
             t.ticket->fullyPaid = true;
         },
         TicketFinishing::AlreadyValidatedAndPaid, false},
        {"NoSalutation", [](TicketFinishingTest& t) { t.SetContact("CT1", "", "", ""); },
         TicketFinishing::NoSalutation, false},
        {"UnknownItem", [](TicketFinishingTest&) {}, TicketFinishing::UnknownItem + "X99\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *this->store = FakeStore();
        *this->dialogs = FakeDialogs();
        // Clears the busy flag, the amount left and the recorded calls. It also clears the ticket
        // and the page, which the SetUp() below puts back.
        screen = FakeScreen();
        // Restored here because the network object is not rebuilt, and the points case leaves it
        // off.
        network->Set(true);
        SetUp();
        // The unknown item would stop the validation by itself. Getting another message in the
        // first eight cases shows that their gate was examined earlier.
        AddLine(QStringLiteral("X99"), false);
        c.arrange(*this);

        RunTask(finishing->ValidateTicket());

        EXPECT_TRUE(store->commits.empty());
        EXPECT_TRUE(printOptions->asked.empty());
        EXPECT_TRUE(dialogs->asked.empty());
        EXPECT_TRUE(screen.validating.empty()); // the buttons were never taken away
        EXPECT_EQ(screen.changesGiven, 0);
        if (c.detailed) {
            ASSERT_EQ(dialogs->detailed.size(), 1u);
            // Compares the beginning only, so the dialog may add details after the message. For
            // the unknown item that beginning already includes the line "X99".
            EXPECT_TRUE(dialogs->detailed.back().first.startsWith(c.message))
                << dialogs->detailed.back().first.toStdString();
            EXPECT_TRUE(dialogs->errors.empty());
        } else {
            EXPECT_EQ(dialogs->errors, std::vector<QString>{c.message});
            EXPECT_TRUE(dialogs->detailed.empty());
        }
    }
}

// The complete successful path from the gates to the ticket list. Contact and loyalty are set up
// so that their gates are really examined and not skipped for lack of data.
TEST_F(TicketFinishingTest, AllGatesPassedTheOptionsAreAskedAndTheTicketIsValidated)
{
    SetContact("CT1", "CU1", "M", "client@example.com");
    store->pointsMethod = QStringLiteral("FID"); // loyalty on, nothing paid in points
    network->Set(false);                          // needed only for points
    RunTask(finishing->ValidateTicket());
    // The options still see "t-1": the final number is given by the commit, which comes after the
    // choice, so cancelling there uses up no number.
    EXPECT_EQ(printOptions->asked, (std::vector<std::pair<QString, bool>>{{"t-1", false}}));
    EXPECT_EQ(store->commits, std::vector<QString>{"VEND01"});
    EXPECT_EQ(ticket->No, QStringLiteral("C01-000001"));
    EXPECT_EQ(posting->runs, 0); // a register that posts later
    EXPECT_EQ(navigation.calls, QStringList{"DisplayReceiptsList"});
    EXPECT_EQ(screen.validating, std::vector<bool>{false}); // the screen leaves with its buttons off
    EXPECT_TRUE(dialogs->errors.empty());
}

// Gives up at two different points, the question and the options. Both must hand the buttons back
// and leave the ticket uncommitted.
TEST_F(TicketFinishingTest, APartlyPaidTicketIsConfirmedAndCancellingGivesTheButtonsBack)
{
    store->rights = {PermissionTypes::PostPartiallyPaidReceipt};
    screen.left = 6;

    // "Non" to the partial payment.
    dialogs->answers = {false};
    // The options list stays empty after this run, which is why exactly one request is expected
    // once the second run is over.
    RunTask(finishing->ValidateTicket());
    EXPECT_EQ(dialogs->asked, (std::vector<std::pair<QString, QString>>{{TicketFinishing::PartlyPaid, "Confirmation"}}));
    EXPECT_EQ(screen.validating, (std::vector<bool>{false, true}));
    EXPECT_TRUE(printOptions->asked.empty());

    // "Oui", then the print options closed without a choice.
    dialogs->answers = {true};
    // No value means that the dialog was closed, which differs from the default choice of not
    // printing: that one would validate the ticket.
    printOptions->options.reset();
    screen.validating.clear();
    RunTask(finishing->ValidateTicket());
    EXPECT_EQ(printOptions->asked.size(), 1u);
    EXPECT_EQ(screen.validating, (std::vector<bool>{false, true}));
    EXPECT_TRUE(store->commits.empty());
    EXPECT_TRUE(navigation.calls.isEmpty());
}

// An overpaid ticket is paid: its change is given, and no question is asked, with or without
// the right to validate a partly paid ticket.
TEST_F(TicketFinishingTest, AnOverpaidTicketGivesItsChangeAndAsksNothing)
{
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "with the right" : "without the right");
        if (right) store->rights = {PermissionTypes::PostPartiallyPaidReceipt};
        // On a total of 10 this corresponds to 17.54 received, hence 7.54 to give back.
        screen.left = -7.54;
        screen.changeDue = true;
        screen.changesGiven = 0;
        // Both rounds use the same ticket and store. Clearing the commits lets each round expect
        // exactly one of its own.
        store->commits.clear();
        RunTask(finishing->ValidateTicket());
        EXPECT_EQ(screen.changesGiven, 1);
        EXPECT_TRUE(dialogs->asked.empty());
        EXPECT_TRUE(dialogs->detailed.empty());
        EXPECT_EQ(store->commits.size(), 1u);
    }
}

// The register's default contact is recognised by its number, whereas the questionnaire receives
// the contact's key.
TEST_F(TicketFinishingTest, TheQuestionnaireIsAskedForAContactOtherThanTheDefaultOne)
{
    store->rules.profileQuestionnaireCode = QStringLiteral("Q1");
    store->rules.defaultContactNo = QStringLiteral("CTDEFAUT");
    for (const QString& contactNo : {QStringLiteral("CTDEFAUT"), QStringLiteral("CT7")}) {
        SCOPED_TRACE(contactNo.toStdString());
        questionnaires.clear();
        SetContact(contactNo, "CU7", "M", "");
        RunTask(finishing->ValidateTicket());
        if (contactNo == "CTDEFAUT") {
            EXPECT_TRUE(questionnaires.empty());
        } else {
            EXPECT_EQ(questionnaires, (std::vector<std::pair<QString, QString>>{{"Q1", "ct-CT7"}}));
            // The order screen was still there, so the questionnaire was told that its answer is
            // wanted.
            EXPECT_TRUE(stillWanted);
        }
    }
}

// The order screen leaves during each wait before the commit: nothing is validated, and the
// questionnaire hears that its screen is gone.
TEST_F(TicketFinishingTest, LeavingDuringAWaitValidatesNothing)
{
    store->rights = {PermissionTypes::PostPartiallyPaidReceipt};
    store->rules.profileQuestionnaireCode = QStringLiteral("Q1");
    SetContact("CT7", "CU7", "M", "");
    for (const char* during : {"question", "questionnaire", "options"}) {
        SCOPED_TRACE(during);
        // Put back for each round, since the departure in the previous one left the page null.
        screen.page = &page;
        // An amount left together with the right makes the confirmation appear, so all three waits
        // lie on the path of this ticket.
        screen.left = 4;
        dialogs->answers = {true};
        // One hook is armed per round and the other two are cleared, so the departure happens
        // during the named wait and not before.
        dialogs->whileAsked = std::string(during) == "question" ? std::function<void()>([this] { Leave(); }) : nullptr;
        whileQuestionnaire = std::string(during) == "questionnaire" ? std::function<void()>([this] { Leave(); })
                                                                    : nullptr;
        printOptions->whileShown = std::string(during) == "options" ? std::function<void()>([this] { Leave(); })
                                                                   : nullptr;
        RunTask(finishing->ValidateTicket());
        EXPECT_TRUE(store->commits.empty());
        EXPECT_TRUE(navigation.calls.isEmpty());
        if (std::string(during) == "questionnaire") {
            EXPECT_FALSE(stillWanted);
        }
    }
}

// The object is destroyed by a hook inside its own ValidateTicket(). The rest of that coroutine
// must notice this before using the object, even though the dialog returned a valid choice.
TEST_F(TicketFinishingTest, TheFinishingObjectFreedDuringTheOptionsStopsThere)
{
    printOptions->whileShown = [this] { finishing.reset(); };
    RunTask(finishing->ValidateTicket());
    EXPECT_TRUE(store->commits.empty());
    EXPECT_TRUE(navigation.calls.isEmpty());
}

// The payment screen (and its finishing) freed during each wait after the commit: what follows
// stops there, nothing more is printed, undone or shown.
TEST_F(TicketFinishingTest, FreedDuringEachWaitOfTheFinishingItStopsThere)
{
    // Makes the register post at once, otherwise the posting and its check would not be waited
    // for.
    store->rules.realTimeSynchronization = true;
    const auto free = [this] { finishing.reset(); };
    for (const char* during : {"posting", "check", "receipt", "pause"}) {
        SCOPED_TRACE(during);
        Make();
        const std::string d = during;
        // The server is asked whether it has the ticket only after a failed posting, so the
        // "check" round needs one to get that far.
        posting->posts = d != "check";
        posting->whilePosting = d == "posting" ? std::function<void()>(free) : nullptr;
        posting->whileChecking = d == "check" ? std::function<void()>(free) : nullptr;
        receipts->whileLayingOut = d == "receipt" ? std::function<void()>(free) : nullptr;
        timers->probe = d == "pause" ? std::function<QString()>([free] {
            free();
            return QString();
        })
                                     : nullptr;
        receipts->printed = 0;
        navigation.calls.clear();
        dialogs->errors.clear();
        store->undone.clear();
        // The previous round committed the ticket. It is turned back into a draft so that this
        // commit counts again, and an undo would therefore be possible and would be noticed.
        ticket->Validated = false;
        ticket->No = ticket->Id;
        auto* running = finishing.get();
        RunTask(running->PrintDialog_printDialogConfirmResult(Args({PrintingOptions::PrintTicket}, ticket->No, false)));
        // Shows that the armed hook ran. Without this check, a wait that was never reached would
        // let the round pass for the wrong reason.
        EXPECT_EQ(finishing, nullptr);
        // The pause comes after the printing, so one receipt is already out in that round. In the
        // others the object disappears before PrintReceipt().
        EXPECT_EQ(receipts->printed, d == "pause" ? 1 : 0);
        EXPECT_TRUE(store->undone.empty());
        EXPECT_TRUE(navigation.calls.isEmpty());
        EXPECT_TRUE(dialogs->errors.empty());
    }
}

// Checks the order of printing, pause, e-mail and second pause through what each pause saw when it
// began.
TEST_F(TicketFinishingTest, TwoOutputsRunInOrderEachFollowedByThePrintersPause)
{
    // Gives the code of the latest e-mail, or nothing if none was requested. The first pause must
    // see nothing and the second the invoice, so the e-mail was requested between the two.
    timers->probe = [this] {
        return posting->emails.empty() ? QString() : QString::number(static_cast<int>(posting->emails.back().second));
    };
    Finish({PrintingOptions::PrintTicket, PrintingOptions::SendByEmailInvoice});
    EXPECT_EQ(receipts->laidOut, std::vector<QString>{"C01-000001"});
    EXPECT_EQ(receipts->printed, 1);
    EXPECT_EQ(store->printedLog, std::vector<QString>{"C01-000001"});
    EXPECT_EQ(timers->delays, (std::vector<std::pair<int, QString>>{
                                  {Config::printCooldownTime, ""},
                                  {Config::printCooldownTime, QString::number(static_cast<int>(SendByEmailCodes::invoice))}}));
    EXPECT_EQ(navigation.calls, QStringList{"DisplayReceiptsList"});
}

// After the outputs: sign out when the register says so (not again for one who signed out
// meanwhile); else the layout's after-sale trigger for a ticket validated now, the ticket list
// without one, for a ticket validated before, or nothing once the order screen has gone.
TEST_F(TicketFinishingTest, WhatFollowsASale)
{
    struct Case {
        const char* name;
        bool logout;
        bool signedIn;
        bool trigger;
        bool validatedBefore;
        bool left;
        QStringList calls;
        bool actionRan;
    };
    // "SignOut" also has a trigger, yet only the disconnection is expected: signing out comes
    // before the after-sale action. "PaidAfterValidation" has a trigger too, but that ticket was
    // validated earlier and goes to the list.
    for (const Case& c : {Case{"SignOut", true, true, true, false, false, {"Disconect"}, false},
                          Case{"SignedOutMeanwhile", true, false, true, false, false, {}, false},
                          Case{"Trigger", false, true, true, false, false, {}, true},
                          Case{"NoTrigger", false, true, false, false, false, {"DisplayReceiptsList"}, false},
                          Case{"PaidAfterValidation", false, true, true, true, false, {"DisplayReceiptsList"}, false},
                          Case{"OrderScreenGone", false, true, true, false, true, {}, false}}) {
        SCOPED_TRACE(c.name);
        navigation.calls.clear();
        store->action->ranWith.clear();
        store->signedIn = c.signedIn ? QStringLiteral("VEND01") : QString();
        store->rules.logoutAfterTransaction = c.logout;
        store->rules.receiptKeyLayout = c.trigger ? QStringLiteral("layout") : QString();
        ticket->Validated = c.validatedBefore;
        // A ticket validated before keeps its number, and Commit() then reports that nothing new
        // was counted. The others start as drafts with the key as number.
        ticket->No = c.validatedBefore ? QStringLiteral("C01-000001") : ticket->Id;
        screen.page = c.left ? nullptr : &page;
        Finish({PrintingOptions::DoNotPrint});
        EXPECT_EQ(navigation.calls, c.calls);
        EXPECT_EQ(store->action->ranWith, c.actionRan ? std::vector<IOrderPage*>{&page} : std::vector<IOrderPage*>{});
        EXPECT_TRUE(dialogs->errors.empty());
    }
}

// A failed immediate posting undoes the validation only when Business Central did not store
// the ticket and the ticket was not validated before; a run that throws counts as failed.
TEST_F(TicketFinishingTest, AFailedImmediatePostingIsUndoneOnlyWhenTheServerHasNothing)
{
    struct Case {
        const char* name;
        bool throws;
        bool stored;
        bool validatedBefore;
        bool undone;
        bool stops;
    };
    store->rules.realTimeSynchronization = true;
    // A ticket validated before is not undone but still stops with the error. One that the server
    // holds after all goes on as if the posting had succeeded.
    for (const Case& c : {Case{"NotStored", false, false, false, true, true},
                          Case{"RunThrows", true, false, false, true, true},
                          Case{"StoredAnyway", false, true, false, false, false},
                          Case{"ValidatedBefore", false, false, true, false, true}}) {
        SCOPED_TRACE(c.name);
        posting->posts = false;
        posting->throws = c.throws;
        posting->stored = c.stored;
        posting->checked.clear();
        store->undone.clear();
        dialogs->errors.clear();
        dialogs->syncShown = dialogs->syncHidden = 0;
        navigation.calls.clear();
        screen.validating.clear();
        ticket->Validated = c.validatedBefore;
        ticket->No = c.validatedBefore ? QStringLiteral("C01-000001") : ticket->Id;
        Finish({PrintingOptions::DoNotPrint});
        // The check uses the key "t-1", which the commit leaves alone, and not the number it has
        // just given.
        EXPECT_EQ(posting->checked, std::vector<QString>{"t-1"});
        EXPECT_EQ(dialogs->syncShown, 1);
        // The progress display must be hidden again whatever the outcome. Hiding it more than once
        // is accepted.
        EXPECT_GE(dialogs->syncHidden, 1);
        // The recorded true is what Commit() returned for a draft, so the undo also takes back the
        // counted statistics.
        EXPECT_EQ(store->undone, c.undone ? std::vector<bool>{true} : std::vector<bool>{});
        if (c.undone) {
            EXPECT_EQ(ticket->No, ticket->Id);
        }
        if (c.stops) {
            EXPECT_EQ(dialogs->errors, std::vector<QString>{Config::TicketSyncNotOK});
            // After a stop the cashier remains on this screen, so the buttons must work again for
            // another attempt.
            EXPECT_TRUE(screen.Usable());
            EXPECT_TRUE(navigation.calls.isEmpty());
        } else {
            EXPECT_TRUE(dialogs->errors.empty());
            EXPECT_EQ(navigation.calls, QStringList{"DisplayReceiptsList"});
        }
    }
}

// A posting gives the ticket the server's key and number: what comes after works on the copy
// that took its place (the e-mail, the printed receipt), found by the ticket's first key.
TEST_F(TicketFinishingTest, WhatFollowsAPostingWorksOnTheServersCopy)
{
    auto copy = std::make_shared<H>();
    copy->Id = QStringLiteral("server-key");
    copy->No = QStringLiteral("C01-000001");
    store->serversCopy = copy;
    // Called directly because Finish() passes false for the synchronization flag. Here true asks
    // for the posting, with the register's immediate posting left unset.
    RunTask(finishing->PrintDialog_printDialogConfirmResult(
        Args({PrintingOptions::PrintTicket, PrintingOptions::SendByEmailReceipt}, ticket->No, true)));
    EXPECT_EQ(posting->runs, 1);
    // The screen is given the copy too, so whatever it shows or does next no longer refers to the
    // replaced ticket.
    EXPECT_EQ(screen.ticket, copy);
    EXPECT_EQ(receipts->laidOut, std::vector<QString>{"C01-000001"});
    EXPECT_EQ(posting->emails, (std::vector<std::pair<QString, SendByEmailCodes>>{{"server-key", SendByEmailCodes::receipt}}));
}

// "Imprimer la facture" posts the ticket first, then opens its invoice; a failed posting stops
// there.
TEST_F(TicketFinishingTest, TheInvoiceNeedsAPosting)
{
    for (const bool posts : {true, false}) {
        SCOPED_TRACE(posts ? "posted" : "not posted");
        posting->posts = posts;
        posting->runs = 0;
        posting->invoices.clear();
        navigation.calls.clear();
        dialogs->errors.clear();
        Finish({PrintingOptions::PrintInvoice});
        EXPECT_EQ(posting->runs, 1);
        EXPECT_EQ(posting->invoices.size(), posts ? 1u : 0u);
        EXPECT_TRUE(posting->checked.empty()); // nothing is undone for an invoice
        EXPECT_EQ(dialogs->errors, posts ? std::vector<QString>{} : std::vector<QString>{Config::TicketSyncNotOK});
        EXPECT_EQ(navigation.calls, posts ? QStringList{"DisplayReceiptsList"} : QStringList{});
    }
}

// Starts from confirmed options, past the first gate. A closing that became necessary while the
// dialog was open must therefore be noticed again before the commit.
TEST_F(TicketFinishingTest, AClosingRequiredMeanwhileStopsTheFinishing)
{
    store->closingRequired = true;
    Finish({PrintingOptions::PrintTicket});
    EXPECT_TRUE(store->commits.empty());
    EXPECT_TRUE(receipts->laidOut.empty());
    EXPECT_EQ(dialogs->errors, std::vector<QString>{Config::ClosingMandatory});
    EXPECT_TRUE(screen.Usable());
}

// Only the dialogs are supplied. The constructor must throw at once, so that an incomplete set of
// parts cannot fail later in the middle of a sale.
TEST_F(TicketFinishingTest, AMissingCollaboratorIsRefusedAtConstruction)
{
    FinishingParts parts;
    parts.dialogs = dialogs;
    EXPECT_THROW(TicketFinishing(screen, parts), std::invalid_argument);
}
