// A sale from the first touch to the posted ticket, through the real main window and the
// composition root (ProvideSystemServices and ConnectServices, as main() builds them), against the
// stand-in Business Central server with its sample company, the card terminal simulator and the
// receipt printer simulator on loopback. Only what would touch the machine is the test's: the data
// folder, the credential store, the launcher, the clipboard, the telemetry and the background
// task registry (AssembleTill, through TillDriver). A picture of every step goes into the build
// folder, at the window size that TILL_TEST_WINDOW_SIZE gives ("1024x768"; 1366 x 768 when unset).
#include "DataSync.h"
#include "TillDriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

class SaleEndToEnd : public TillWithDevices {
protected:
    SaleEndToEnd() : TillWithDevices(QStringLiteral("sale")) {}

    // The current ticket's lines in their order, each as "description x quantity".
    QStringList LineOrder() const
    {
        const auto ticket = Ticket();
        if (!ticket) return {};
        auto lines = ticket->SalesLines();
        std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a->LineNo() < b->LineNo(); });
        QStringList order;
        for (const auto& line : lines) order << line->Description() + " x " + QString::number(line->Quantity());
        return order;
    }
};

} // namespace

TEST_F(SaleEndToEnd, FromTheSetUpToThePostedAndPrintedTicket)
{
    OpenANewTicket();
    if (HasFatalFailure()) return;

    // Three items: a key of the grid, a scan, a search and a tile.
    ASSERT_TRUE(Click(Key(QStringLiteral("Boissons")))) << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Café")))) << State();
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 1; })) << State();
    Picture("13-key");
    const auto scanned = server.Find(CompanyId(), "items", "1a1a1a1a-0000-4000-8000-000000070002");
    ASSERT_TRUE(scanned.has_value());
    const QString barcode = QString::fromStdString((*scanned)["gtin"].get<std::string>());
    Type(barcode);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 2; })) << State();
    Picture("14-scan");
    ASSERT_TRUE(Click(QStringLiteral("SearchButton")));
    Type(QStringLiteral("coca"));
    ASSERT_NE(WaitFor(QStringLiteral("tile0"), 5000), nullptr) << State();
    Picture("15-search"); // past the debounce: the tiles of the whole text
    ASSERT_TRUE(Click(QStringLiteral("tile0"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return TicketLines() == 3; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("RootButton")));
    Picture("16-three-items");

    // The selected line made two (typed on the keyboard into the keypad, which keeps it from the
    // scanner's capture) and moved up one place; then a comment.
    ASSERT_TRUE(Click(Key(QStringLiteral("Quantité")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("digit2")), nullptr) << State();
    qml.Settle(300);
    Type(QStringLiteral("2"));
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    const auto doubledAt = [this] {
        const QStringList order = LineOrder();
        for (int i = 0; i < order.size(); ++i)
            if (order[i].endsWith(QStringLiteral(" x 2"))) return i;
        return -1;
    };
    ASSERT_TRUE(WaitUntil([&] { return doubledAt() >= 0; })) << State();
    const int at = doubledAt();
    ASSERT_GT(at, 0) << LineOrder().join('|').toStdString();
    ASSERT_TRUE(Click(QStringLiteral("btnMoveUpOneLine"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return doubledAt() == at - 1; })) << LineOrder().join('|').toStdString();
    Picture("16-quantity-moved");
    ASSERT_TRUE(Click(Key(QStringLiteral("Commentaire")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("txtComment")), nullptr) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("txtComment"), QStringLiteral("Sans sucre"))) << State();
    Picture("16-comment");
    ASSERT_TRUE(Click(QStringLiteral("btnConfirm"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return LineOrder().join('|').contains(QStringLiteral("Sans sucre")); }))
        << LineOrder().join('|').toStdString();
    ASSERT_EQ(TicketLines(), 4u);
    Picture("16-four-lines");
    const auto ticket = Ticket();
    ASSERT_NE(ticket, nullptr);
    ticket->UpdateAmounts();
    const double total = ticket->TotalAmountInclVAT;
    ASSERT_GT(total, 5);

    // The payment screen: 5 € in cash, the rest on the card terminal.
    ASSERT_TRUE(Click(Key(QStringLiteral("Espèces")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("PaymentPage")), nullptr) << State();
    Picture("17-payment");
    ASSERT_TRUE(Click(QStringLiteral("digit5"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("paymentMethod_ESPECES"))) << State();
    Picture("18-cash");
    ASSERT_TRUE(Click(QStringLiteral("paymentMethod_CB"))) << State();
    ASSERT_TRUE(terminal->WaitForRequests(1, 10000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return Find(QStringLiteral("cancelTpeButton")) == nullptr; }, 15000)) << State();
    Picture("19-card");

    // Validated and printed.
    const std::set<std::string> earlier = ServerReceiptIds();
    ASSERT_TRUE(Click(QStringLiteral("btnValidateTicket"))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("chbPrintReceipt"), 20000), nullptr) << State(); // the print options
    QQuickItem* print = WaitFor(QStringLiteral("primaryButton"));
    ASSERT_NE(print, nullptr) << State();
    Picture("20-print-options");
    ASSERT_TRUE(Click(print)) << State();
    const QString amount = QString::number(total, 'f', 2).replace('.', ',');
    // Waited for in the event loop: the till prints from this thread.
    ASSERT_TRUE(WaitUntil([&] { return QString::fromStdString(printer->Transcript()).contains(amount); }, 20000))
        << printer->Transcript() << State();
    Picture("21-after-sale");

    // Business Central holds the ticket once (under the key it gave it), with its three item lines
    // and its comment, and its two payments, and the next push sends nothing again.
    const auto posted = [&] {
        std::vector<std::string> numbers;
        for (const auto& r : server.EntitySet(CompanyId(), "receipts"))
            if (!earlier.contains(r.value("id", ""))) numbers.push_back(r.value("no", ""));
        return numbers;
    };
    ASSERT_TRUE(WaitUntil([&] { return !posted().empty(); }, 30000)) << ServerReceipts() << State();
    RunTask(DataSync::UpdateOnlyDataToPost());
    ASSERT_EQ(posted().size(), 1u) << ServerReceipts();
    const std::string number = posted()[0];
    EXPECT_EQ(number, "C01-000004"); // the next number after the sample's tickets
    int lines = 0;
    for (const auto& l : server.EntitySet(CompanyId(), "receiptLines")) lines += l.value("receiptNo", "") == number;
    EXPECT_EQ(lines, 4);
    std::vector<std::pair<std::string, double>> payments;
    for (const auto& e : server.EntitySet(CompanyId(), "cashRegisterEntries"))
        if (e.value("receiptNo", "") == number && e.value("entryType", "") == "Payment")
            payments.emplace_back(e.value("paymentMethodCode", ""), e.value("amount", 0.0));
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].first + "+" + payments[1].first, "ESPECES+CB");
    EXPECT_NEAR(std::abs(payments[0].second), 5, 0.001);
    EXPECT_NEAR(std::abs(payments[0].second) + std::abs(payments[1].second), total, 0.001);
    ExpectACleanRun();
}

// A key of the sample layout that gives the ticket a customer discount group reprices its lines,
// says so in a banner, and the ticket's total (the one the payment screen charges) follows.
TEST_F(SaleEndToEnd, ADiscountGroupKeyRepricesTheTicketAndItsTotal)
{
    pictures = QStringLiteral("reprice");
    OpenANewTicket();
    if (HasFatalFailure()) return;
    // The coffee of the drinks' keys, ground coffee of the grocery discount group.
    AddACoffee();
    if (HasFatalFailure()) return;
    const auto shownTotal = [this] {
        QQuickItem* price = Find(QStringLiteral("Price"));
        return price ? price->property("text").toString() : QString();
    };
    const QString before = shownTotal();
    const double stored = Ticket()->TotalAmountInclVAT;
    ASSERT_GT(stored, 0);

    ASSERT_TRUE(Click(Key(QStringLiteral("Plus")))) << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Groupe remise")))) << State();
    QQuickItem* reseller = nullptr;
    WaitUntil([&] {
        for (int i = 0; i < 5 && !reseller; ++i)
            if (QQuickItem* row = Find(QStringLiteral("lvDataRow%1").arg(i));
                row && row->property("detail").toString() == QStringLiteral("REVENDEUR"))
                reseller = row;
        return reseller != nullptr;
    });
    ASSERT_NE(reseller, nullptr) << State();
    Picture("01-discount-groups");
    ASSERT_TRUE(Click(reseller)) << State();

    QQuickItem* banner = WaitFor(QStringLiteral("notificationContent"));
    ASSERT_NE(banner, nullptr) << State();
    EXPECT_EQ(banner->property("text").toString(), QStringLiteral("Les prix et remises ont été recalculées."));
    EXPECT_TRUE(WaitUntil([&] { return shownTotal() != before; })) << before.toStdString() << State();
    Picture("02-repriced");
    EXPECT_EQ(Ticket()->CustomerDiscountGroup, QStringLiteral("REVENDEUR"));
    // The ticket's own total, as stored: 10 % off the coffee for resellers.
    EXPECT_NEAR(Ticket()->TotalAmountInclVAT, stored * 0.9, 0.011);
    ExpectACleanRun();
}
