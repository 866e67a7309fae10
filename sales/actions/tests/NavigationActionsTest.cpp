// The navigation, message and print actions on a real store, and the custom action against the
// stand-in server.
#include "NavigationActions.h"
#include "ActionFactory.h"
#include "ActionTestFixture.h"
#include "ActionTexts.h"
#include "ActivityLog.h"
#include "Config.h"
#include "CustomAction.h"
#include "CustomActions.h"
#include "LineActions.h"
#include "ServerTestSupport.h"
#include "TicketServices.h"

using nlohmann::json;

namespace {

// Two groups of tests cover the actions that leave the ticket lines mostly alone. The first calls
// Execute directly and compares the recorded calls on the order screen, the pane and the window
// navigation, or the notices and dialogs shown. The second presses whole keys holding a custom
// action: the request goes to a local server, and the commands in its answer run on the pane as
// further actions. That server must be started and connected before a key is pressed, and each
// test sets its scripted answer or fault beforehand.
class NavigationActionsTest : public ActionTest {};

} // namespace

TEST_F(NavigationActionsTest, NavigationStaysInTheOrderScreenUnlessItGoesToARootPage)
{
    // A second article beside 1000, so that the list case can ask for two numbers.
    db->Write([&] { AddItem("i3", "3000", 1); });
    struct Case {
        // A factory instead of an action, so that each case starts from a fresh object. `screen`
        // holds the calls expected on the order screen or its pane, `window` those expected on the
        // navigation.
        std::function<std::shared_ptr<OrderAction>()> make;
        bool root;
        OrderActionBehaviours result;
        std::vector<QString> screen, window;
    };
    const auto goHome = [] { return std::make_shared<ActionGoHome>(); };
    const auto contacts = [] { return std::make_shared<ActionGoToContactList>(); };
    const auto items = [](std::optional<QStringList> nos) {
        // `nos` is captured by value, because the inner function is called from the loop, long
        // after the outer call has returned.
        return [nos] {
            auto a = std::make_shared<ActionGoToItemList>();
            a->itemNos = nos;
            return a;
        };
    };
    constexpr auto Leave = OrderActionBehaviours::Return;
    // The root flag moves a call from the screen to the window. For the item list, numbers display
    // those articles, in the order 1000 3000 although 3000 was given first, while an empty list
    // opens the search. The ticket list goes to the window even without the flag.
    const Case cases[] = {
        {goHome, false, Leave, {"GoHome"}, {}},
        {goHome, true, Leave, {}, {"GoToHomePage"}},
        {contacts, false, Leave, {"OpenContactList"}, {}},
        {contacts, true, Leave, {}, {"GoToContactListPage"}},
        {items(QStringList{"3000", "1000"}), false, Leave, {"DisplayItems 1000 3000"}, {}},
        {items(QStringList{}), false, Leave, {"SearchItems"}, {}},
        {items(std::nullopt), true, Leave, {}, {"GoToItemListPage"}},
        {[] { return std::make_shared<ActionGoToContactCard>(); }, false, Leave, {"OpenContactCard"}, {}},
        {[] { return std::make_shared<ActionGoToTicketList>(); }, false, Leave, {}, {"DisplayReceiptsList"}},
        {[] { return std::make_shared<ActionShowTicketList>(); }, false, OrderActionBehaviours::LoopNotAllowed, {}, {}},
    };
    for (const auto& c : cases) {
        auto action = c.make();
        action->GoToRootPage = c.root;
        SCOPED_TRACE(int(action->Kind()));
        // The three recordings are emptied before the run, so that a case sees its own calls only.
        order.calls.clear();
        pane.calls.clear();
        navigation->calls.clear();
        EXPECT_EQ(RunTask(action->Execute(&order, nullptr)), c.result);
        // Calls of the order screen come first, then those of the pane. A case does not tell which
        // of the two took the call, only that it stayed within the screen.
        std::vector<QString> screen = order.calls;
        screen.insert(screen.end(), pane.calls.begin(), pane.calls.end());
        EXPECT_EQ(screen, c.screen);
        EXPECT_EQ(navigation->calls, c.window);
    }
    // The list follows the pane's document.
    pane.document = DraftReceipt::Create("Quote", true);
    navigation->calls.clear();
    ActionGoToTicketList list;
    RunTask(list.Execute(&order, nullptr));
    EXPECT_EQ(navigation->calls, std::vector<QString>{"DisplayDraftReceiptsList"});
}

TEST_F(NavigationActionsTest, AMessageOrANotificationWithoutContentLetsTheKeyGoOn)
{
    // Neither action has content or an order screen. They must still let the key continue, and
    // must show no empty dialog or notification.
    ActionMessage emptyMessage;
    ActionNotify emptyNotice;
    EXPECT_EQ(RunTask(emptyMessage.Execute(nullptr, nullptr)), OrderActionBehaviours::LoopAllowed);
    EXPECT_EQ(RunTask(emptyNotice.Execute(nullptr, nullptr)), OrderActionBehaviours::LoopAllowed);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->notifications.empty());

    ActionNotify notice;
    notice.content = "Pensez au ticket cadeau";
    notice.type = NotificationTypes::error;
    EXPECT_EQ(RunTask(notice.Execute(nullptr, nullptr)), OrderActionBehaviours::LoopAllowed);
    ASSERT_EQ(dialogs->notifications.size(), 1u);
    const auto& shown = dialogs->notifications[0];
    EXPECT_EQ(shown.notification->Content(), "Pensez au ticket cadeau");
    EXPECT_EQ(shown.notification->Type, NotificationTypes::error);
    EXPECT_EQ(shown.durationMs, 0);
    EXPECT_EQ(shown.notification->SecondaryButtonTitle(), "Fermer");
    EXPECT_FALSE(shown.notification->PrimaryButtonVisibility());

    ActionMessage message;
    message.content = "Bonjour";
    // Queued before the run, because the dialog opens while the action is executing.
    dialogs->Answer(ContentDialogResult::None);
    EXPECT_EQ(RunTask(message.Execute(nullptr, nullptr)), OrderActionBehaviours::LoopAllowed);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    ASSERT_TRUE(dialogs->shown[0]->error);
    EXPECT_EQ(dialogs->shown[0]->error->Title(), "Message");
    EXPECT_EQ(dialogs->shown[0]->error->SimpleMessage(), "Bonjour");
}

TEST_F(NavigationActionsTest, OnlyAValidatedTicketIsPrinted)
{
    auto receipts = std::make_shared<RecordingTicketReceipts>();
    // The recording service takes the place of the printer, so the test can see which ticket was
    // laid out and how often it was printed.
    ctx->Provide<ITicketReceipts>(receipts);
    ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>("S1"); }));
    Sell(item, 1);
    // One action object serves both runs. The difference in result comes from the state of the
    // ticket alone, which Validate changes in between.
    ActionPrintReceipt print;
    EXPECT_EQ(RunTask(print.Execute(&order, nullptr)), OrderActionBehaviours::Return);
    EXPECT_EQ(Notices(),
              std::vector<QString>{
                  "Ce ticket n'est pas encore validé.\nVeuillez valider le ticket pour pouvoir l'imprimer."});
    EXPECT_TRUE(receipts->laidOut.empty());

    ticket->Validate("S1");
    EXPECT_EQ(RunTask(print.Execute(&order, nullptr)), OrderActionBehaviours::LoopNotAllowed);
    EXPECT_EQ(receipts->laidOut, std::vector<QString>{ticket->No});
    EXPECT_EQ(receipts->printed, 1);
    const auto logged = db->All<ActivityLog>().ToList();
    // The log is read after both runs, so a single entry means that the refused print was not
    // logged.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->ReceiptNo, ticket->No);
}

namespace {

// The company is used for the server data, for the connection and for the record written by a
// test. The three must agree, or the requests would not find their data.
constexpr const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";

class CustomActionTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        server.LoadFixture(ServerFixture("d0d0d0d0-0000-4000-8000-000000000001", kCompany, json::object()));
        scripts = fakebc::RegisterCustomActions(server);
        server.Start();
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>("S1"); }));
        Sell(item, 1);
        Sell(other, 1);
        pane.selected = 1;
    }
    void TearDown() override { DisconnectFromServer(server); }

    // A custom key of type `type`, its settings read from `parameters`.
    ActionList Key(const char* type, json parameters = json::object())
    {
        Root node;
        node.type = QString::fromLatin1(type);
        QStringList problems;
        // The parameters go through the same kind of reading as a layout key, from JSON to typed
        // parameters, before the factory turns the node into an action.
        node.parameters = KeyLayouts::ParametersFromJson(parameters, problems);
        return {CashRegisterActions::GenerateActionKS(&node)};
    }
    // The list runs through RunKeyActions and not through Execute, so the tests also see whether
    // the actions after the custom one are reached.
    void Press(ActionList actions) { RunTask(order.RunKeyActions(std::move(actions), nullptr)); }
    // The requests the server received for the custom action, their "requestPayload" read.
    std::vector<json> Requests() const
    {
        std::vector<json> sent;
        for (const auto& r : server.Requests())
            if (r.path.find("customAction") != std::string::npos)
                sent.push_back(json::parse(json::parse(r.body).value("requestPayload", std::string("{}"))));
        return sent;
    }

    fakebc::FakeBc server;
    // The answers the server gives, set by action name. Tests may add them after the start, since
    // SetUp has already registered the handler that uses them.
    std::shared_ptr<fakebc::CustomActionScripts> scripts;
};

} // namespace

TEST_F(CustomActionTest, ASuccessAnswerRunsItsCommandsOnThePane)
{
    // The commands run in the order of the array: the comment is added while the second line is
    // selected and lands last, then the selection moves.
    scripts->Set("custom.doIt",
                 {{"result", "success"},
                  {"commands",
                   json::array({{{"command", "addComment"}, {"comment", "Offert par la maison"}},
                                {{"command", "selectLine"}, {"lineNumber", 1}}})}});
    Press(Key("custom.doIt", {{"code", "X1"}, {"itemNos", {"1000"}}}));

    const auto sent = Requests();
    ASSERT_EQ(sent.size(), 1u); // phase one sends nothing
    EXPECT_EQ(sent[0]["actionName"], "custom.doIt");
    EXPECT_EQ(sent[0]["parameters"]["code"], "X1");
    EXPECT_EQ(sent[0]["parameters"]["itemNos"], json::array({"1000"}));
    EXPECT_EQ(sent[0]["parameters"]["reasonMandatory"], false); // always written
    EXPECT_FALSE(sent[0]["parameters"].contains("comment"));    // missing texts left out
    EXPECT_EQ(sent[0]["context"]["cashRegisterCode"], "C1");
    EXPECT_EQ(sent[0]["context"]["location"], 0);
    EXPECT_EQ(sent[0]["context"]["data"]["receiptLines"].size(), 2u); // the ticket as the till posts it
    EXPECT_FALSE(sent[0]["context"].contains("selection"));

    const auto lines = ticket->SalesLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]->Type(), "Comment");
    EXPECT_EQ(lines[2]->Description(), "Offert par la maison");
    EXPECT_EQ(pane.selected, 0); // selectLine 1
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
    ASSERT_FALSE(dialogs->progress.empty());
    EXPECT_EQ(dialogs->progress[0]->Title(), "Téléchargement des données Business Central");
}

TEST_F(CustomActionTest, AnErrorResultLetsTheKeyGoOnSilently)
{
    auto key = Key("custom.unknown"); // no script: the server answers "error"
    // A second action on the same key. Its comment on the ticket is the proof that the key went on
    // after the error result.
    auto comment = std::make_shared<ActionAddComment>();
    comment->Text = "Suite";
    key.push_back(comment);
    Press(key);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(ticket->SalesLines().back()->Description(), "Suite");
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

// The answer's only command is the custom action itself, so every success would send one more
// request. The chain must stop after MaxDepth requests, with one notice and no progress dialog
// left open.
TEST_F(CustomActionTest, ACustomAnswerAskingForItselfStopsAtTheDepthBound)
{
    scripts->Set("custom.loop", {{"result", "success"}, {"commands", json::array({{{"command", "custom.loop"}}})}});
    Press(Key("custom.loop"));
    EXPECT_EQ(Requests().size(), std::size_t(ActionCustom::MaxDepth));
    EXPECT_EQ(Notices(), std::vector<QString>{ActionTexts::CustomActionTooDeep});
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

TEST_F(CustomActionTest, AFailedRequestClosesTheBusyDialogAndSaysSo)
{
    // The fault matches the PATCH on customAction, so the request is answered with status 500.
    fakebc::Fault fault;
    fault.kind = fakebc::FaultKind::Status;
    fault.method = "PATCH";
    fault.target = "customAction";
    fault.status = 500;
    server.AddFault(fault);
    auto key = Key("custom.doIt");
    auto comment = std::make_shared<ActionAddComment>();
    // This comment must never reach the ticket: unlike an error result, a failed request ends the
    // key, and the two sold lines remain alone.
    comment->Text = "Jamais";
    key.push_back(comment);
    Press(key);
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    ASSERT_TRUE(dialogs->shown[0]->error);
    EXPECT_EQ(dialogs->shown[0]->error->Title(), "Erreur");
    EXPECT_EQ(dialogs->shown[0]->error->SimpleMessage(), ActionTexts::CustomActionFailed);
    EXPECT_EQ(ticket->SalesLines().size(), 2u); // the key ended there
}

TEST_F(CustomActionTest, AnAnswerWithoutPayloadShowsTheServerError)
{
    server.Put(kCompany, "customAction", {{"id", fakebc::customActionKey}, {"requestPayload", ""}});
    // A handler that answers an error record instead of a result, as a failing extension does.
    server.OnPatch("customAction", [](const fakebc::WriteContext&, json&) -> std::optional<fakebc::Reply> {
        // The reply has status 200, so the failure can only be recognised from the body. Its code
        // and message are both shown to the cashier.
        return fakebc::Reply{200, {{"error", {{"code", "Custom_Failed"}, {"message", "Action inconnue"}}}}};
    });
    Press(Key("custom.doIt"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    ASSERT_TRUE(dialogs->shown[0]->error);
    EXPECT_EQ(dialogs->shown[0]->error->SimpleMessage(), "Erreur code : Custom_Failed\nMessage : Action inconnue");
    EXPECT_EQ(dialogs->shown[0]->error->Title(), "Erreur");
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

TEST_F(CustomActionTest, WithoutNetworkNothingIsSent)
{
    // The connection is checked before anything else is done: no request leaves, and not even the
    // progress dialog may appear.
    online = false;
    Press(Key("custom.doIt"));
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Notices(), std::vector<QString>{"Vous ne pouvez pas effectuer cette action sans connexion internet."});
    EXPECT_TRUE(dialogs->progress.empty());
}
