// The payment screen's amounts, payments, change, points and refreshes on a real store.
#include "PaymentTestSupport.h"

#include "Config.h"
#include "ToolsFormat.h"

using Store::Field;

namespace {

// One row of the change test: a ticket of one line, the payments that overpay it, and the state
// expected after the change is given.
struct ChangeCase {
    const char* name;
    double price;
    std::vector<std::pair<const char*, double>> payments; // method, amount
    QString description;                                  // the change button before
    std::vector<std::pair<QString, double>> after;        // the payments after the change
    // Left empty when the change is made by reducing an existing payment, in which case the checks
    // on the last entry are skipped.
    QString refundType;                                   // type of the last entry after, when a line was added
};

class PaymentChangeTest : public PaymentTest, public ::testing::WithParamInterface<ChangeCase> {};

} // namespace

// Overpays the ticket, gives the change once, and checks that the balance reaches zero. A second
// request must change nothing more and answer with a notification.
TEST_P(PaymentChangeTest, ChangeReducesACoveringCashPaymentOrGivesCashBack)
{
    const ChangeCase& c = GetParam();
    Ticket({{"A1", c.price}});
    // The method code also serves as the payment's description here.
    for (const auto& [method, amount] : c.payments) vm->SavePayment(ticket->No, method, method, amount);

    // A negative amount left to pay is money owed to the customer, and it switches the title and
    // enables the change button.
    EXPECT_LT(vm->LeftToPay(), 0);
    EXPECT_EQ(vm->LeftToPayTitle(), QStringLiteral("Reste à rendre"));
    EXPECT_EQ(vm->RendreMonnaieDescription(), c.description);
    EXPECT_TRUE(vm->RendreMonnaieEnabled());

    vm->RendreMonnaie();
    EXPECT_EQ(Payments(), c.after);
    EXPECT_EQ(vm->LeftToPay(), 0);
    EXPECT_EQ(vm->LeftToPayTitle(), QStringLiteral("Reste à payer"));
    EXPECT_FALSE(vm->RendreMonnaieEnabled());
    // Nothing is left to pay: no method takes a payment.
    EXPECT_FALSE(vm->EnableButtons());
    if (!c.refundType.isEmpty()) {
        const auto last = vm->PaymentsList().back();
        EXPECT_EQ(last->EntryType, c.refundType);
        EXPECT_EQ(last->Description, PaymentPageVM::Remboursement);
    }
    // Nothing more to give back.
    vm->RendreMonnaie();
    EXPECT_EQ(LastNotification(), QStringLiteral("Il n'y a plus de monnaie à rendre."));
}

// A cash payment large enough to cover the change is reduced: 20 against 10 becomes 10. A card
// payment is left alone, so 10 is given back as a cash refund of -10. With cash of 15 and 5
// against 12, the change is 8, which the 15 can cover, so it drops to 7 and the 5 stays. The case
// names become part of the test names and must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaymentChangeTest,
    ::testing::Values(
        ChangeCase{"CashOverpaid", 10, {{"ESP", 20}}, "RENDRE " + Tools::FormatToMonetary(10), {{"ESP", 10}}, {}},
        ChangeCase{"CardOnly",
                   10,
                   {{"CB", 20}},
                   "RENDRE " + Tools::FormatToMonetary(10),
                   {{"CB", 20}, {"ESP", -10}},
                   "Refund"},
        ChangeCase{"FirstCoveringCash",
                   12,
                   {{"ESP", 15}, {"ESP", 5}},
                   "RENDRE " + Tools::FormatToMonetary(8),
                   {{"ESP", 7}, {"ESP", 5}},
                   {}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(PaymentTest, TheTypedAmountIsSignedByTheTicketAndRoundedToTheCent)
{
    struct Case {
        double price;
        QString typed;
        double recorded;
        const char* type;
    };
    // The typed text uses a decimal comma: 12,3456 becomes 12.35 and leaves 17.65 of 30. On the
    // return ticket the typed 5 is recorded as -5, a refund, and leaves -15.
    for (const Case& c : {Case{30, "12,3456", 12.35, "Payment"}, Case{-20, "5", -5, "Refund"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        Ticket({{"A1", c.price}});
        Pay(kCash, c.typed);
        ASSERT_EQ(vm->PaymentsList().size(), 1u);
        EXPECT_DOUBLE_EQ(vm->PaymentsList()[0]->Amount, c.recorded);
        EXPECT_EQ(vm->PaymentsList()[0]->EntryType, QString::fromLatin1(c.type));
        EXPECT_DOUBLE_EQ(vm->LeftToPay(), c.price - c.recorded);
        // The keypad proposes what is left; a return ticket keeps its buttons while money is due.
        EXPECT_EQ(vm->selector()->SelectorValue(), Fmt::Format(u"{0:N2}", {std::fabs(c.price - c.recorded)}));
        EXPECT_TRUE(vm->EnableButtons());
    }
}

TEST_F(PaymentTest, DeletingThePaymentProposesTheTotalAgain)
{
    Ticket({{"A1", 10}});
    Pay(kCash, "4");
    EXPECT_EQ(vm->LeftToPay(), 6);
    vm->BtnDeletePayment_Click(vm->PaymentsList()[0]->Id);
    EXPECT_TRUE(vm->PaymentsList().empty());
    EXPECT_EQ(vm->LeftToPay(), 10);
    // The proposal is back to the full 10 and does not stay at the 6 left by the deleted payment.
    EXPECT_EQ(vm->selector()->SelectorValue(), Fmt::Format(u"{0:N2}", {10.0}));
    // An empty keypad records nothing.
    Pay(kCash, "");
    EXPECT_TRUE(vm->PaymentsList().empty());
}

TEST_F(PaymentTest, AValidatedTicketWithNothingLeftTakesNoPayment)
{
    Ticket({{"A1", 10}});
    // Pays the ticket exactly, so that nothing is left when it is marked validated.
    Pay(kCash, "10");
    db->Write([&] { ticket->Validated = true; });
    vm->RefreshData(); // the lists are set when the screen refreshes, not when they are read
    Pay(kCash, "5");
    // The count stays at one: the 5 typed after validation was not recorded.
    EXPECT_EQ(vm->PaymentsList().size(), 1u);
    for (const auto& row : vm->PaymentMethodsModel()->Rows()) EXPECT_FALSE(row.active);
    vm->RendreMonnaie();
    // Validation is reported ahead of the lack of change: this message differs from the one an
    // open ticket gives when nothing is left to give back.
    EXPECT_EQ(LastNotification(), QStringLiteral("Ce ticket a déjà été validé."));
}

namespace {

// One row of the points test: the customer's limit, the points already used on this ticket, the
// amount typed, and the label and payment expected.
struct PointsCase {
    const char* name;
    double customerMax;
    double alreadyPaid;
    QString typed;
    QString label;   // the points button, empty when it is not offered
    double recorded; // the points payment made, 0: refused
};

class PaymentPointsTest : public PaymentTest, public ::testing::WithParamInterface<PointsCase> {};

} // namespace

// 20 payable in points (A1) beside 10 that is not (A3), and a payable line of 30 taken off the
// ticket: points never pay for it.
TEST_P(PaymentPointsTest, PointsPayWithinTheCustomerAndThePayableLines)
{
    const PointsCase& c = GetParam();
    Ticket({{"A1", 20}, {"A3", 10}, {"A2", 30}});
    // The line is marked deleted and the amounts recomputed in the same write, so the total is 30
    // and not 60 when the screen is built.
    db->Write([&] {
        for (const auto& line : ticket->OrderedLines(false))
            if (line->Item.get() && line->Item.get()->No == "A2") line->IsDeleted = true;
        AmountEngine::UpdateAmountsTreatment(*ticket);
    });
    EnableLoyalty(c.customerMax);
    // Saved before the screen is built again, so that the new view model starts with these points
    // already spent.
    if (c.alreadyPaid != 0) vm->SavePayment(ticket->No, kPoints, "Points fidélité", c.alreadyPaid);
    MakeScreen();

    // Kept for the comparison further down: the maximum shown in the label is added for display
    // and must not end up in the stored method.
    const QString stored = db->Find<PaymentMethod>("m-points")->LibelleList;
    QString label;
    for (const auto& row : vm->PaymentMethodsModel()->Rows())
        if (row.code == kPoints) label = row.label;
    EXPECT_EQ(label, c.label);
    // Reading the buttons writes nothing.
    db->Refresh();
    EXPECT_EQ(db->Find<PaymentMethod>("m-points")->LibelleList, stored);

    Pay(kPoints, c.typed);
    double points = 0;
    for (const auto& entry : vm->PaymentsList())
        if (entry->Payment_Method_Code == kPoints) points += entry->Amount;
    // The sum includes the points paid beforehand, so they are taken off to leave what this
    // attempt recorded.
    EXPECT_DOUBLE_EQ(points - c.alreadyPaid, c.recorded);
    if (c.recorded == 0) {
        // The message quotes the customer's limit, 3 in the refused case, and not the 0 that
        // remains of it.
        EXPECT_EQ(LastNotification(), Fmt::Format(Config::NotEnoughLoyaltyMessage, {Fmt::Number(c.customerMax), "€"}));
    }
}

// First case: 8 less the 3 already paid leaves 5, so the typed 10 is cut to 5. Second: the
// customer could pay 100, but A1 is worth 20, so 50 is cut to 20. Third: 3 less 3 leaves nothing,
// so the button is not offered and the payment is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaymentPointsTest,
    ::testing::Values(PointsCase{"CappedByTheCustomer", 8, 3, "10", "Points fidélité\n(Max: 5€)", 5},
                      PointsCase{"CappedByThePayableLines", 100, 0, "50", "Points fidélité\n(Max: 20€)", 20},
                      PointsCase{"NothingLeftToTheCustomer", 3, 3, "1", "", 0}),
    [](const ::testing::TestParamInfo<PointsCase>& info) { return std::string(info.param.name); });

TEST_F(PaymentTest, TheZeroTotalWarningIsOnlyForAZeroTicket)
{
    const QString warning = Fmt::Format(Config::PostZeroValueReceiptError, {"€"});
    Ticket({{"A1", 10}});
    vm->RefreshData();
    EXPECT_TRUE(dialogs->notifications.empty());
    Ticket({{"A1", 0}});
    // The warning arrives while the ticket is being set up, without an explicit refresh.
    EXPECT_EQ(LastNotification(), warning);
    EXPECT_FALSE(vm->ValidateTicketEnabled());
    Grant(PermissionTypes::PostZeroValueReceipt);
    // Cleared so that the check below sees what the refresh itself notifies and not the earlier
    // warning.
    dialogs->notifications.clear();
    vm->RefreshData();
    EXPECT_TRUE(dialogs->notifications.empty());
    EXPECT_TRUE(vm->ValidateTicketEnabled());
}

TEST_F(PaymentTest, SettingATicketIdNeverMakesATicket)
{
    Ticket({{"A1", 10}});
    const auto count = db->All<CashRegisterReceiptHeader>().Count();
    // An unknown id must neither add a header to the store nor take the screen off its present
    // ticket.
    vm->SetTicketId("no-such-ticket");
    EXPECT_EQ(db->All<CashRegisterReceiptHeader>().Count(), count);
    EXPECT_EQ(vm->Receipt(), ticket);
}

TEST_F(PaymentTest, TheMakerBuildsTheScreenForTheOrderScreensTicket)
{
    Ticket({{"A1", 10}});
    ProvidePaymentPage(*ctx);
    // The cast gives null if the maker builds some other page type, which the assertion reports
    // before the receipt is read.
    const auto made = std::dynamic_pointer_cast<PaymentPageVM>(Services::Get<PaymentPageMaker>()(order));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Receipt(), ticket);
}

TEST_F(PaymentTest, ATicketWithoutANumberCountsThePaymentsFiledUnderItsKey)
{
    Ticket({{"A1", 10}});
    // Without a number, payments can no longer be matched by it, so the one below is filed under
    // the ticket's Id. It must still count: 10 less 4 leaves 6.
    db->Write([&] { ticket->No = QString(); });
    CashRegisterEntries::AddPaymentToCashRegister(ticket->Id, 4, EntryTypeCodes::Payment, kCash);
    EXPECT_EQ(Payments(), (std::vector<std::pair<QString, double>>{{kCash, 4}}));
    EXPECT_EQ(vm->LeftToPay(), 6);
}
