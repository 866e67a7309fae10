// What a ticket may be paid with loyalty points: the lines payable in points (deleted ones
// included, unknown items not), the points already paid, the customer's payable maximum, and the
// amount a points payment takes.

#include "Loyalty.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Contact.h"
#include "Item.h"
#include "StoreTestFixture.h"

namespace {

using Refusal = LoyaltyLimits::Refusal;

// One ticket and its customer, followed by the four results expected from them. `typed` is the
// amount asked for in points, `amount` what the payment really takes.
struct LimitCase {
    const char* name;
    double customerMax; // the account's loyaltyMaxPayableAmount; < 0: the customer has no account
    double pointsPaid;
    bool payableLines; // the ticket has lines payable in points (20 + 5 deleted) beside a line of 30
    double total;
    double typed;
    bool mayPay;
    double maxAmount;
    Refusal refusal;
    double amount;
};

class LoyaltyLimitsTest : public StoreTest, public ::testing::WithParamInterface<LimitCase> {
protected:
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();

    // Calls Add without opening a transaction, so it must be called inside a Write, as Ticket
    // does.
    std::shared_ptr<Item> AddItem(const char* id, bool payable)
    {
        auto item = std::make_shared<Item>();
        item->Id = id;
        item->No = id;
        item->PayableInPoints = payable;
        return db->Add(item);
    }
    std::shared_ptr<CashRegisterReceiptLine> Line(const std::shared_ptr<Item>& item, double amount,
                                                  bool deleted = false)
    {
        auto line = std::make_shared<CashRegisterReceiptLine>();
        line->Id = NewGuid();
        line->Type = ReceiptLineTypeTexts::Item;
        line->Item = item;
        line->Amount = amount;
        line->IsDeleted = deleted;
        return line;
    }
    // Stores everything the limits are computed from, in one transaction: the setup naming the
    // points method, the contact, its account, the lines and a payment already made in points.
    std::shared_ptr<CashRegisterReceiptHeader> Ticket(const LimitCase& c, bool withSetup = true)
    {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Id = NewGuid();
        ticket->No = QStringLiteral("T000001");
        ticket->TotalAmountInclVAT = c.total;
        db->Write([&] {
            if (withSetup) {
                auto setup = std::make_shared<LoyaltySetup>();
                setup->id = QStringLiteral("s1");
                setup->loyaltyPaymentMethodCode = QStringLiteral("FIDELITE");
                db->Add(setup);
            }
            auto contact = std::make_shared<Contact>();
            contact->Id = NewGuid();
            contact->No = QStringLiteral("CT1");
            contact->CustomerNo = QStringLiteral("CU1");
            ticket->Contact = db->Add(contact);
            // The account is found by the contact's customer number, CU1, not by its own number,
            // CT1. A negative maximum stores no account at all, which differs from an account with
            // nothing left.
            if (c.customerMax >= 0) {
                auto account = std::make_shared<LoyaltyCustomer>();
                account->no = QStringLiteral("CU1");
                account->loyaltyMaxPayableAmount = c.customerMax;
                db->Add(account);
            }
            db->Add(ticket);
            const auto payable = AddItem("payable", true);
            const auto other = AddItem("other", false);
            if (c.payableLines) {
                ticket->AddReceiptLine(Line(payable, 20));
                ticket->AddReceiptLine(Line(payable, 5, true));
            }
            // Present in every case and not payable in points. With the unknown item it explains
            // the totals: 20 + 5 + 30 + 7 = 62, or 37 without the payable lines.
            ticket->AddReceiptLine(Line(other, 30));
            ticket->AddReceiptLine(Line(nullptr, 7)); // an unknown item
            if (c.pointsPaid != 0) {
                // Taken while the ticket was open: linked by its key.
                auto entry = std::make_shared<CashRegisterEntries>();
                entry->Id = NewGuid();
                entry->receiptNo = ticket->Id;
                entry->EntryType = QStringLiteral("Payment");
                entry->Payment_Method_Code = QStringLiteral("FIDELITE");
                entry->Amount = c.pointsPaid;
                db->Add(entry);
            }
        });
        return ticket;
    }
};

// MayPayInPoints depends on the ticket's total, while MaxAmount and PointsPayment don't take it.
// That is why the return ticket of -5 may not be paid in points and yet shows a maximum of 10.
TEST_P(LoyaltyLimitsTest, CapsAPointsPaymentByTheCustomerAndThePayableLines)
{
    const LimitCase& c = GetParam();
    const auto limits = LoyaltyLimits::Of(*Ticket(c));
    EXPECT_EQ(limits.pointsMethodCode, QStringLiteral("FIDELITE"));
    EXPECT_EQ(limits.MayPayInPoints(c.total), c.mayPay);
    EXPECT_DOUBLE_EQ(limits.MaxAmount(), c.maxAmount);
    const auto payment = limits.PointsPayment(c.typed);
    EXPECT_EQ(payment.refusal, c.refusal);
    EXPECT_DOUBLE_EQ(payment.amount, c.amount);
}

// The smaller limit wins: min(10, 25) = 10 and min(100, 25) = 25. Points already paid reduce the
// customer's share, 10 - 4 = 6. A typed amount above the maximum is cut down to it (50 becomes
// 10), not refused; a refusal comes only when the maximum is 0, and its reason tells whether the
// customer or the lines are the cause. The names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoyaltyLimitsTest,
    ::testing::Values(
        // payable lines: 20 + 5 (deleted, still counted) = 25
        LimitCase{"CustomerCapsIt", 10, 0, true, 62, 50, true, 10, Refusal::None, 10},
        LimitCase{"PointsAlreadyPaidCount", 10, 4, true, 62, 3, true, 6, Refusal::None, 3},
        LimitCase{"PayableLinesCapIt", 100, 0, true, 62, 50, true, 25, Refusal::None, 25},
        LimitCase{"NoAccount", -1, 0, true, 62, 5, false, 0, Refusal::InsufficientPoints, 0},
        LimitCase{"NothingLeftToTheCustomer", 10, 10, true, 62, 5, false, 0, Refusal::InsufficientPoints, 0},
        LimitCase{"NoLinePayable", 10, 0, false, 37, 5, false, 0, Refusal::NothingPayable, 0},
        LimitCase{"ReturnTicket", 10, 0, true, -5, 5, false, 10, Refusal::None, 5}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(LoyaltyLimitsTest, WithoutLoyaltyNothingMayBePaidInPoints)
{
    // A plain TEST_F has no parameter, so the case is built here. The customer has 10 and the
    // lines are worth 25: only the missing setup can bring the limits to nothing.
    const LimitCase c{"", 10, 0, true, 62, 5, false, 0, Refusal::None, 0};
    const auto limits = LoyaltyLimits::Of(*Ticket(c, false));
    EXPECT_TRUE(limits.pointsMethodCode.isEmpty());
    EXPECT_FALSE(limits.MayPayInPoints(c.total));
    // The payable lines aren't even counted when no points method is known.
    EXPECT_DOUBLE_EQ(limits.payableAmountInclVAT, 0);
}

} // namespace
