// The after-sale operations from the ticket list: the rights of each, the question and its
// "Non", the cancellation that mirrors its ticket and is posted once, the correction that leaves
// two tickets of the day and one number, the failed posting, a removed contact, the sign-out.
#include "TicketListFixture.h"

#include "ActivityLog.h"
#include "AfterSale.h"
#include "Async.h"
#include "Config.h"
#include "Item.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "Query.h"
#include "SalesPerson.h"
#include "SalesStatistics.h"
#include "TicketLisPageVM.h"
#include "TicketNumbering.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

using H = CashRegisterReceiptHeader;
using E = CashRegisterEntries;

// Sets up one salesperson (S1) on one register (C1), a contact and an article. Tests call Sold for
// a posted ticket, queue the answer to the coming question, then let Run press the matching button
// of a fresh list page. What happened is read back from the store, the dialogs, the telemetry and
// the posting double.
class AfterSaleTest : public TicketListTest {
protected:
    AfterSaleTest()
    {
        // The code must equal the Code of the person below and of the rows written by Grant, which
        // tie the rights to S1.
        ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> { return "S1"; }));
        db->Write([&] {
            auto person = std::make_shared<SalesPerson>();
            person->Id = NewGuid();
            person->Code = QStringLiteral("S1");
            person->CashRegisterCode = QStringLiteral("C1");
            person->IsSelected = true;
            db->Add(person);
            auto customer = std::make_shared<Contact>();
            customer->Id = NewGuid();
            customer->No = QStringLiteral("CT0001");
            customer->Name = QStringLiteral("Dupont");
            contact = db->Add(customer);
            auto article = std::make_shared<Item>();
            article->Id = NewGuid();
            article->No = QStringLiteral("1000");
            article->Description = QStringLiteral("Chemise");
            item = db->Add(article);
        });
        // Both rights by default; a test about missing rights calls Grant again.
        Grant({PermissionTypes::CancelReceipt, PermissionTypes::CreateReturn});
    }

    // Replaces the rights instead of adding to them: the old rows go first, in the same
    // transaction, so an empty list leaves the salesperson with none.
    void Grant(std::initializer_list<PermissionTypes> rights)
    {
        using P = CashRegisterSalespersonPermission;
        db->Write([&] {
            db->All<P>().Remove();
            for (const auto right : rights) {
                auto permission = std::make_shared<P>();
                permission->Id = NewGuid();
                permission->CashRegisterCode = QStringLiteral("C1");
                permission->Code = QStringLiteral("S1");
                permission->PermissionType = GetDescription(right);
                db->Add(permission);
            }
        });
    }

    // A validated ticket of the customer: 3 × 12.99 at 20 % and 2 × 4.35 at 5.5 %, 7 % off the
    // whole, paid by card, with its sale line.
    std::shared_ptr<H> Sold()
    {
        auto ticket = H::Create(true);
        db->Write([&] {
            ticket->Contact = contact;
            ticket->SetDiscount({int(DiscountTypes::percent), 7});
            int no = 0;
            for (const auto& [price, quantity, vat] : {std::tuple{12.99, 3.0, 20.0}, std::tuple{4.35, 2.0, 5.5}}) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->LineNo = no += 10000;
                line->Type = ReceiptLineTypeTexts::Item;
                line->Item = item;
                // The table's prices include VAT and UnitPrice does not: 12.99 / 1.2 = 10.825.
                // Before the 7 % discount the ticket comes to 3 × 12.99 + 2 × 4.35 = 47.67 with
                // VAT.
                line->UnitPrice = price / (1 + vat / 100);
                line->Quantity = quantity;
                line->VATPourcentage = vat;
                ticket->AddReceiptLine(line);
            }
        });
        // Needed before the payment entry, which takes its amount from the total computed here.
        ticket->UpdateAmounts();
        // Written under the key, as the ticket has no number until Validate; the sale line after
        // it uses the number. The two amounts are opposite, so the ticket's entries sum to 0.
        Entry(ticket->Id, ticket->TotalAmountInclVAT, "Payment");
        ticket->Validate(QStringLiteral("S1"));
        Entry(ticket->No, -ticket->TotalAmountInclVAT, "Sales");
        db->Write([&] { ticket->toPost = false; }); // posted
        return ticket;
    }
    // The caller chooses the sign: a payment is positive and its sale line negative. The entry is
    // added in a transaction of its own.
    void Entry(const QString& receiptNo, double amount, const char* type)
    {
        auto entry = std::make_shared<E>();
        entry->Id = NewGuid();
        entry->receiptNo = receiptNo;
        entry->Amount = amount;
        entry->EntryType = type;
        entry->Cash_Register_Code = QStringLiteral("C1");
        entry->Payment_Method_Code = QStringLiteral("CB");
        db->Write([&] { db->Add(entry); });
    }
    // Runs `operation` on `ticket` from a ticket list that selected it.
    void Run(AfterSaleOperation operation, const std::shared_ptr<H>& ticket)
    {
        // A new page for each run, so no selection or state carries over from an earlier
        // operation.
        TicketLisPageVM page(navigation, posting);
        page.SetDisplayAllTicket(true);
        const auto& rows = page.Rows().Rows();
        // std::find compares shared pointers, so the list must hold the very object passed in, not
        // another handle with the same key.
        page.selectRow(int(std::find(rows.begin(), rows.end(), ticket) - rows.begin()));
        // Stops before a button is pressed on the wrong ticket. A fatal assertion leaves just this
        // helper, and the calling test goes on.
        ASSERT_EQ(page.SelectedTicketNo(), ticket->No);
        switch (operation) {
        case AfterSaleOperation::Cancel: RunTask(page.CancelTicketButton_Click()); break;
        case AfterSaleOperation::Return: RunTask(page.CreateReturnButton_Click()); break;
        case AfterSaleOperation::Correct: RunTask(page.RectifyTicketButton_Click()); break;
        }
        // Holds for completed, declined and refused operations alike: the grid must not stay
        // locked.
        EXPECT_TRUE(page.GridEnabled());
    }
    // Finds what an operation created, provided that the test sold a single ticket; earlier sales
    // would be listed too.
    std::vector<std::shared_ptr<H>> Others(const std::shared_ptr<H>& source)
    {
        return db->All<H>().Where(Store::Field(&H::Id) != source->Id).ToList();
    }
    QString LastError() const
    {
        // Searches from the newest dialog back, skipping confirmations, which carry no error. An
        // empty string means that no error was shown.
        for (auto it = dialogs->shown.rbegin(); it != dialogs->shown.rend(); ++it)
            if ((*it)->error) return (*it)->error->Title() + ": " + (*it)->error->SimpleMessage();
        return {};
    }
    // Reads the banner now on display, so a text left from an earlier operation is returned as
    // well.
    QString Notice() const
    {
        const auto shown = dialogs->Current(NotificationBanner::Main);
        return shown ? shown->Content() : QString();
    }
    // Keeps the order of the events and their repeats, so comparing the whole list also catches a
    // feature reported twice.
    std::vector<QString> Features() const
    {
        std::vector<QString> names;
        for (const auto& event : ctx.telemetry->events)
            if (event.name == "FeatureUsage") names.push_back(event.Property("name"));
        return names;
    }

    std::shared_ptr<Contact> contact;
    std::shared_ptr<Item> item;
};

} // namespace

TEST_F(AfterSaleTest, EachOperationNeedsItsRight)
{
    struct Case {
        const char* name;
        // The braces in `cases` initialise these lists directly, so their backing arrays live as
        // long as the table. A list copied from a temporary would dangle.
        std::initializer_list<PermissionTypes> rights;
        AfterSaleOperation operation;
        bool allowed;
    };
    using P = PermissionTypes;
    using O = AfterSaleOperation;
    // Neither right implies the other: CreateReturn opens the return alone, CancelReceipt opens
    // the cancellation and the correction.
    const Case cases[] = {
        {"return with CreateReturn", {P::CreateReturn}, O::Return, true},
        {"cancel with CreateReturn only", {P::CreateReturn}, O::Cancel, false},
        {"correct with CreateReturn only", {P::CreateReturn}, O::Correct, false},
        {"return with CancelReceipt only", {P::CancelReceipt}, O::Return, false},
        {"cancel with CancelReceipt", {P::CancelReceipt}, O::Cancel, true},
        {"correct with CancelReceipt", {P::CancelReceipt}, O::Correct, true},
        {"nothing without a right", {}, O::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grant(c.rights);
        const auto source = Sold();
        // Taken after the sale, because tickets pile up from case to case and the new one must not
        // pass for a copy.
        const auto before = db->All<H>().Count();
        // Otherwise LastError could find the refusal of an earlier case.
        dialogs->shown.clear();
        dialogs->Answer(ContentDialogResult::Primary); // "Oui", when asked
        Run(c.operation, source);
        if (c.allowed) {
            // Greater rather than one more: a correction adds two tickets, the credit note and the
            // reopened copy, while the others add one.
            EXPECT_GT(db->All<H>().Count(), before);
            EXPECT_EQ(LastError(), "");
        } else {
            EXPECT_EQ(db->All<H>().Count(), before);
            EXPECT_EQ(
                LastError(),
                "Action non autorisée: Vous n'avez pas les autorisations nécessaires pour effectuer cette action.");
            ASSERT_FALSE(dialogs->shown.empty());
            // Closes the refusal's dialog before the next case begins.
            dialogs->shown.back()->Close(ContentDialogResult::None);
        }
    }
}

TEST_F(AfterSaleTest, NonLeavesNothing)
{
    const auto source = Sold();
    // Counted after the sale, so that log lines written by the sale itself do not matter.
    const auto log = db->All<ActivityLog>().Count();
    for (const auto operation : {AfterSaleOperation::Cancel, AfterSaleOperation::Return, AfterSaleOperation::Correct}) {
        dialogs->Answer(ContentDialogResult::None); // "Non"
        Run(operation, source);
    }
    // One question per operation and nothing else; the fatal check also guards the three indexes
    // below.
    ASSERT_EQ(dialogs->shown.size(), 3u);
    EXPECT_EQ(dialogs->shown[0]->confirmation.content, "Êtes-vous sûr de vouloir annuler ce ticket ?");
    EXPECT_EQ(dialogs->shown[1]->confirmation.content,
              "Êtes-vous sûr de vouloir créer un avoir/retour pour ce ticket ?");
    EXPECT_EQ(dialogs->shown[2]->confirmation.content, "Êtes-vous sûr de vouloir corriger ce ticket ?");
    EXPECT_EQ(dialogs->shown[2]->confirmation.title, "Confirmation");
    EXPECT_TRUE(Others(source).empty());
    EXPECT_EQ(db->All<ActivityLog>().Count(), log);
    EXPECT_TRUE(Features().empty());
    EXPECT_EQ(posting->posts, 0);
}

TEST_F(AfterSaleTest, ACancellationMirrorsItsTicketToTheCentAndIsPostedOnce)
{
    const auto source = Sold();
    // With no VAT, the comparison of negated VAT amounts further down would hold for 0 and prove
    // nothing.
    ASSERT_NE(source->TotalVATAmount, 0);
    const QString sourceNo = source->No;
    dialogs->Answer(ContentDialogResult::Primary);
    Run(AfterSaleOperation::Cancel, source);

    const auto copies = Others(source);
    ASSERT_EQ(copies.size(), 1u);
    const auto& credit = copies.front();
    EXPECT_TRUE(credit->Validated);
    EXPECT_TRUE(credit->toPost);
    EXPECT_NE(credit->No, credit->Id);
    // The amounts are compared without a tolerance: a copy recalculated from its lines with a
    // different rounding would fail here.
    EXPECT_EQ(credit->TotalAmount, -source->TotalAmount);
    EXPECT_EQ(credit->TotalVATAmount, -source->TotalVATAmount);
    EXPECT_EQ(credit->TotalAmountInclVAT, -source->TotalAmountInclVAT);
    EXPECT_EQ(credit->InvoiceDiscountAmountIncludingVat, -source->InvoiceDiscountAmountIncludingVat);
    // Payments and the sale line reversed: the credit note's entries sum to 0 like the ticket's.
    double sum = 0;
    std::vector<QString> kinds;
    for (const auto& e : db->All<E>().Where(Store::Field(&E::receiptNo) == credit->No).ToList()) {
        sum += e->Amount;
        kinds.push_back(e->EntryType);
    }
    // The card payment comes back as a Refund and the Sales line as a Return; the list also proves
    // that there is no third entry.
    EXPECT_EQ(kinds, (std::vector<QString>{"Refund", "Return"}));
    EXPECT_NEAR(sum, 0, 1e-9);
    EXPECT_EQ(posting->posts, 1);
    EXPECT_EQ(Features(), std::vector<QString>{"Receipt.Cancel"});
    // The source holds the link to its credit note; a second cancellation or a correction is refused.
    EXPECT_TRUE(AfterSale::IsCancelled(sourceNo));
    const auto log = ActivityLog::GetActivityLogs(sourceNo).ToList();
    // The link is logged under the source's number, with the credit note's number as its
    // description.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front()->ActivityType, "cancelledByReceiptNo");
    EXPECT_EQ(log.front()->Description, credit->No);
    for (const auto operation : {AfterSaleOperation::Cancel, AfterSaleOperation::Correct}) {
        // "Oui" is queued, so a missing refusal would let the operation go through and show up in
        // the counts below.
        dialogs->Answer(ContentDialogResult::Primary);
        Run(operation, source);
        EXPECT_EQ(Notice(), "Ce ticket a déjà été annulé.");
    }
    EXPECT_EQ(Others(source).size(), 1u);
    EXPECT_EQ(posting->posts, 1);
}

TEST_F(AfterSaleTest, ACorrectionLeavesTwoTicketsOfTheDayAndTakesOneNumber)
{
    const auto source = Sold();
    const QString sourceNo = source->No;
    // Sums all days, so the check does not depend on which day the sale or the credit note is
    // counted under.
    const auto orders = [&] {
        int total = 0;
        for (const auto& day : db->All<DailyStatistic>().ToList()) total += day->TotalNewOrders;
        return total;
    };
    const int ordersBefore = orders();
    dialogs->Answer(ContentDialogResult::Primary);
    Run(AfterSaleOperation::Correct, source);
    // The correction makes two tickets but posts once, since the reopened copy is still open.
    EXPECT_EQ(posting->posts, 1);

    TicketLisPageVM page(navigation, posting);
    page.SetDisplayAllTicket(true);
    const auto listed = page.TicketList();
    // The source, its credit note and the reopened copy.
    ASSERT_EQ(listed.size(), 3u);
    std::shared_ptr<H> credit, reopened;
    for (const auto& t : listed) {
        if (t->Id == source->Id) continue;
        (t->Validated ? credit : reopened) = t;
    }
    // Had both copies the same Validated flag, one pointer would be overwritten and the other left
    // null, which is caught here before they are used.
    ASSERT_TRUE(credit && reopened);
    EXPECT_EQ(credit->TotalAmountInclVAT, -source->TotalAmountInclVAT);
    EXPECT_FALSE(reopened->Validated);
    EXPECT_FALSE(reopened->toPost);
    EXPECT_EQ(reopened->No, reopened->Id);
    EXPECT_EQ(reopened->TotalAmountInclVAT, source->TotalAmountInclVAT);
    EXPECT_NEAR(reopened->LeftToPay(), 0, 1e-9); // its payments already cover the total
    EXPECT_TRUE(reopened->CancelledReturned());  // linked to the source, sent with it
    // One number (the credit note's), one order less counted; the reopened copy counts when validated.
    EXPECT_EQ(TicketNumbering::NumberValue(credit->No, ""), TicketNumbering::NumberValue(sourceNo, "") + 1);
    EXPECT_EQ(orders(), ordersBefore - 1);
}

TEST_F(AfterSaleTest, AFailedPostingKeepsTheCreditNoteWaitingAndMakesNoReopenedCopy)
{
    const auto source = Sold();
    // The posting double now reports failure, as when the server cannot be reached.
    posting->answer = false;
    dialogs->Answer(ContentDialogResult::Primary);
    Run(AfterSaleOperation::Correct, source);
    const auto copies = Others(source);
    // The sole copy is the credit note: the correction stops at the failed posting, before it
    // reopens anything.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies.front()->Validated);
    EXPECT_TRUE(copies.front()->toPost);
    EXPECT_EQ(Notice(), Config::TicketSyncNotOK);
    // The progress dialog must be closed on the failure path too.
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

TEST_F(AfterSaleTest, AReturnIsAnOpenReversedCopyLinkedToItsTicket)
{
    const auto source = Sold();
    dialogs->Answer(ContentDialogResult::Primary);
    Run(AfterSaleOperation::Return, source);
    const auto copies = Others(source);
    ASSERT_EQ(copies.size(), 1u);
    const auto& copy = copies.front();
    EXPECT_FALSE(copy->Validated);
    EXPECT_EQ(copy->No, copy->Id);
    EXPECT_EQ(copy->TotalAmountInclVAT, -source->TotalAmountInclVAT);
    // The payments are not reversed yet: the copy has no entries. Searching by Id is enough, as No
    // still equals it.
    EXPECT_TRUE(db->All<E>().Where(Store::Field(&E::receiptNo) == copy->Id).ToList().empty());
    EXPECT_TRUE(copy->CancelledReturned());
    EXPECT_FALSE(source->CancelledReturned()); // the return records nothing on the source
    EXPECT_EQ(posting->posts, 0);
}

TEST_F(AfterSaleTest, ARemovedContactRefusesEveryOperation)
{
    const auto source = Sold();
    // Blocked after the sale, so the ticket itself is an ordinary one and the refusal comes from
    // the contact's present state.
    db->Write([&] { contact->Blocked = true; });
    for (const auto operation : {AfterSaleOperation::Cancel, AfterSaleOperation::Return, AfterSaleOperation::Correct}) {
        // No answer is queued because the refusal has to come before the question.
        Run(operation, source);
        EXPECT_EQ(Notice(),
                  "Le contact \"Dupont\" a été supprimé de Business Central, vous ne pouvez plus accéder aux "
                  "informations de ce contact ou créer de ticket à partir de celui-ci.");
    }
    EXPECT_TRUE(dialogs->shown.empty()); // never asked
    EXPECT_TRUE(Others(source).empty());
}

TEST_F(AfterSaleTest, ACancellationSignsOutWhenTheRegisterSaysSo)
{
    db->Write([&] { CashRegister::GetCashRegisterSelectedNoRefresh(*db)->logoutAfterTransaction = true; });
    const auto source = Sold();
    dialogs->Answer(ContentDialogResult::Primary);
    // The return goes first, with the flag already set: it leaves an open ticket, so it must not
    // sign out.
    Run(AfterSaleOperation::Return, source);
    EXPECT_TRUE(navigation.calls.isEmpty());
    dialogs->Answer(ContentDialogResult::Primary);
    Run(AfterSaleOperation::Cancel, source);
    // Comparing the whole list shows that the cancellation navigates once and nowhere else.
    EXPECT_EQ(navigation.calls, QStringList{"Disconect"});
}

// The real posting waits for a background run under way and never runs beside it.
TEST_F(AfterSaleTest, TheImmediatePostingWaitsForTheBackgroundRun)
{
    // Built on the fixture's clock, so time passes for the posting just when the test advances it.
    auto timers = std::make_shared<ManualTimerFactory>(clock);
    ctx->Provide<ITimerFactory>(timers);
    // Plays the background run by holding the shared lock; the posting cannot start until it is
    // released.
    ASSERT_TRUE(Config::taskRunning.TryAcquire(LockHolder::Background));
    DataSyncPosting real;
    bool done = false;
    // The lambda captures nothing and takes pointers: parameters are copied into the coroutine's
    // frame, whereas captures would stay in the lambda object. What they point to must outlive the
    // run.
    auto run = [](DataSyncPosting* posting, bool* finished) -> QCoro::Task<void> {
        const bool posted = co_await posting->PostNow();
        static_cast<void>(posted);
        *finished = true;
    };
    Async::Start(run(&real, &done));
    // Five seconds with the lock held: the posting neither gives up nor goes ahead.
    timers->Advance(5000);
    EXPECT_FALSE(done);
    Config::taskRunning.Release();
    // After the release a further 250 ms is enough for the waiting posting to notice the free
    // lock.
    timers->Advance(250);
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_FALSE(Config::taskRunning.IsHeld()); // given back
}

namespace {

// The ticket list page with the window's dialog layer, for the after-sale buttons.
class AfterSalePageTest : public AfterSaleTest {
protected:
    AfterSalePageTest()
    {
        // One host under two types: the concrete one and the interface, so a question raised
        // through the interface reaches the same object.
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        // Null when the file does not load or its root is no window; the test checks this before
        // using it.
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_SCREENS_TEST_QML_DIR "/TicketListWindow.qml")));
    }
    // Withdraws the host from the interface before the members are destroyed.
    ~AfterSalePageTest() override { ctx->Provide<IDialogHost>(nullptr); }

    // Members are destroyed in reverse order, so qml goes before the view model and the host that
    // its page uses.
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::shared_ptr<TicketLisPageVM> vm;
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(AfterSalePageTest, TheListCancelsAValidatedTicketFromItsButton)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    const auto source = Sold();
    vm = std::make_shared<TicketLisPageVM>(navigation, posting);
    vm->SetDisplayAllTicket(true);
    // The page receives a raw pointer, so the fixture's `vm` has to keep the view model alive.
    QMetaObject::invokeMethod(window, "showPage",
                              Q_ARG(QVariant, QVariant(QUrl("qrc:/Till/Screens/TicketListPage.qml"))),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(vm.get())));
    QQuickItem* page = window->contentItem();
    QQuickItem* grid = nullptr;
    // The predicate stores what it finds, so `grid` is set once the wait succeeds; the assertion
    // below handles a timeout.
    WaitUntil([&] { return (grid = FindVisibleItem(page, "TicketsDataGrid")) != nullptr; });
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_0_0") != nullptr; }));
    for (const char* name : {"CancelTicketButton", "CreateReturnButton", "RectifyTicketButton"})
        EXPECT_EQ(FindVisibleItem(page, name), nullptr) << name; // nothing selected
    // The store holds a single ticket, so row 0 is the one just sold.
    Click(FindVisibleItem(grid, "cell_0_2"));
    // The result is left unused on purpose: after a timeout the loop below names the button that
    // is missing.
    WaitUntil([&] {
        for (const char* name : {"CancelTicketButton", "CreateReturnButton", "RectifyTicketButton"})
            if (!FindVisibleItem(page, name)) return false;
        return true;
    });
    for (const char* name : {"CancelTicketButton", "CreateReturnButton", "RectifyTicketButton"})
        EXPECT_NE(FindVisibleItem(page, name), nullptr) << name;
    qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QStringLiteral("ticketlist-aftersale"));

    // "Annuler le ticket", then "Oui".
    Click(FindVisibleItem(page, "CancelTicketButton"));
    QObject* popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (popup = FindOpenPopup(window, "confirmationDialog")) != nullptr; }));
    // Starts one level above the content item, so that the search takes in its siblings as well as
    // the message.
    QQuickItem* question = popup->property("contentItem").value<QQuickItem*>()->parentItem();
    WaitUntil([&] { return FindVisibleItem(question, "content") != nullptr; });
    EXPECT_EQ(FindVisibleItem(question, "content")->property("text").toString(),
              "Êtes-vous sûr de vouloir annuler ce ticket ?");
    // The list stays locked while the question is open, so the selection cannot change under it.
    EXPECT_FALSE(vm->GridEnabled());
    qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR),
                     QStringLiteral("ticketlist-cancel-question"));
    Click(FindVisibleItem(question, "primaryButton"));
    // Waits for both: the posting may be counted before the operation has finished and unlocked
    // the grid.
    ASSERT_TRUE(WaitUntil([&] { return vm->GridEnabled() && posting->posts == 1; }));
    WaitUntil([&] { return vm->Rows().rowCount() == 2; });
    // The credit note is listed; the cancelled ticket offers no cancellation any more.
    EXPECT_EQ(vm->Rows().rowCount(), 2);
    const auto& rows = vm->Rows().Rows();
    // Looks the source up again, as the new credit note may have moved its row.
    vm->selectRow(int(std::find(rows.begin(), rows.end(), source) - rows.begin()));
    // The print button shows that a ticket is selected; without it, a missing cancel button could
    // just mean an empty selection.
    WaitUntil([&] { return !FindVisibleItem(page, "CancelTicketButton") && FindVisibleItem(page, "btnPrintTicket"); });
    EXPECT_EQ(FindVisibleItem(page, "CancelTicketButton"), nullptr);
    EXPECT_NE(FindVisibleItem(page, "btnPrintTicket"), nullptr);
    qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QStringLiteral("ticketlist-cancelled"));
    // Binding errors in the page do not fail a step by themselves, so the collected warnings are
    // checked at the end.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
