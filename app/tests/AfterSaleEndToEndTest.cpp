// A ticket sold through the assembled till (the real composition root and main window, as
// main() builds them), then cancelled from the ticket list as a salesperson would: against the
// stand-in Business Central server, the credit note reaches it once, its amounts the ticket's
// negated to the cent, and the cancelled ticket carries the link to it. The till's own stand-ins
// are AssembleTill's (through TillDriver); the pictures go into the build folder ("aftersale-...").
#include "AfterSale.h"
#include "ContentFrame.h"
#include "DataSync.h"
#include "DialogHost.h"
#include "Services.h"
#include "TicketLisPageVM.h"
#include "TillDriver.h"

#include <QQuickItem>

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

// A coffee sold in cash, then the ticket list with every ticket of the day and that ticket
// selected, as a salesperson does it.
class AfterSaleFlow : public TillWithDevices {
protected:
    AfterSaleFlow() : TillWithDevices(QStringLiteral("aftersale")) {}

    // The tickets Business Central holds that it did not hold before the sale.
    std::vector<nlohmann::json> NewReceipts() const
    {
        std::vector<nlohmann::json> fresh;
        for (const auto& r : server.EntitySet(CompanyId(), "receipts"))
            if (!earlier.contains(r.value("id", ""))) fresh.push_back(r);
        return fresh;
    }
    void SellACoffee()
    {
        OpenANewTicket();
        if (HasFatalFailure()) return;
        AddACoffee();
        if (HasFatalFailure()) return;
        const auto sold = Ticket();
        ASSERT_NE(sold, nullptr);
        ASSERT_TRUE(Click(Key(QStringLiteral("Espèces")))) << State();
        ASSERT_NE(WaitFor(QStringLiteral("PaymentPage")), nullptr) << State();
        ASSERT_TRUE(Click(QStringLiteral("paymentMethod_ESPECES"))) << State();
        ASSERT_TRUE(WaitUntil([&] { return std::abs(sold->LeftToPay()) < 0.005; })) << State();
        earlier = ServerReceiptIds();
        ASSERT_TRUE(Click(QStringLiteral("btnValidateTicket"))) << State();
        ASSERT_NE(WaitFor(QStringLiteral("chbPrintReceipt"), 20000), nullptr) << State();
        QQuickItem* confirm = WaitFor(QStringLiteral("primaryButton"));
        ASSERT_NE(confirm, nullptr) << State();
        ASSERT_TRUE(Click(confirm)) << State();
        // Posted: Business Central holds it (the push run sends what waits).
        ASSERT_TRUE(WaitUntil([&] { return NoDialogOpen(); }, 30000)) << State();
        RunTask(DataSync::UpdateOnlyDataToPost());
        ASSERT_EQ(NewReceipts().size(), 1u) << ServerReceipts();
        original = NewReceipts()[0];
        originalNo = QString::fromStdString(original.value("no", ""));
        Picture("13-sold");
    }
    // The ticket list, every ticket of the day, the sold ticket selected.
    void SelectTheSoldTicket()
    {
        ASSERT_TRUE(Click(QStringLiteral("btnOrder"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::TicketListPage; })) << State();
        ASSERT_TRUE(Click(QStringLiteral("btnDisplayFilters"))) << State();
        ASSERT_TRUE(Click(QStringLiteral("ToggleValidated"))) << State();
        ASSERT_TRUE(WaitUntil([&] { return List() && List()->DisplayAllTicket(); })) << State();
        const auto& rows = List()->Rows().Rows();
        int row = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->No == originalNo) row = int(i);
        ASSERT_GE(row, 0) << State();
        ASSERT_TRUE(Click(QStringLiteral("cell_%1_0").arg(row))) << State();
        WaitUntil([&] { return List()->SelectedTicketNo() == originalNo; });
        ASSERT_EQ(List()->SelectedTicketNo(), originalNo);
        Picture("14-selected");
    }
    // Answers "Oui" to the question `text`.
    void Confirm(const QString& text)
    {
        QQuickItem* content = WaitFor(QStringLiteral("content"));
        ASSERT_NE(content, nullptr) << State();
        EXPECT_EQ(content->property("text").toString(), text);
        Picture("15-question");
        ASSERT_TRUE(Click(QStringLiteral("primaryButton"))) << State();
    }
    TicketLisPageVM* List() const { return Services::Get<ContentFrame>().CurrentPage<TicketLisPageVM>(); }
    // The credit note among the new tickets of the server.
    nlohmann::json Credit() const
    {
        for (const auto& r : NewReceipts())
            if (r.value("no", "") != originalNo.toStdString()) return r;
        return {};
    }
    // The credit note mirrors the ticket to the cent, its entries too.
    void ExpectMirrored(const nlohmann::json& credit)
    {
        for (const char* amount : {"amount", "amountIncludingVat", "vatAmount"}) {
            SCOPED_TRACE(amount);
            ASSERT_TRUE(original.contains(amount)) << original.dump();
            EXPECT_EQ(credit.value(amount, 0.0), -original.value(amount, 0.0));
        }
        double sum = 0;
        std::set<std::string> kinds;
        for (const auto& e : server.EntitySet(CompanyId(), "cashRegisterEntries"))
            if (e.value("receiptNo", "") == credit.value("no", "")) {
                sum += e.value("amount", 0.0);
                kinds.insert(e.value("entryType", ""));
            }
        EXPECT_NEAR(sum, 0, 1e-9);
        EXPECT_EQ(kinds, (std::set<std::string>{"Refund", "Return"}));
        // The cancelled ticket carries the link to its credit note, here and in Business Central.
        EXPECT_TRUE(AfterSale::IsCancelled(originalNo));
        const auto stored = server.Find(CompanyId(), "receipts", original.value("id", ""));
        ASSERT_TRUE(stored.has_value());
        const std::string log = stored->value("activityLogPayload", "");
        EXPECT_NE(log.find("cancelledByReceiptNo"), std::string::npos) << log;
        EXPECT_NE(log.find(credit.value("no", "")), std::string::npos) << log;
    }

    std::set<std::string> earlier;
    nlohmann::json original;
    QString originalNo;
};

} // namespace

TEST_F(AfterSaleFlow, ASoldTicketIsCancelledFromTheTicketListAndPostedOnce)
{
    SellACoffee();
    if (HasFatalFailure()) return;
    SelectTheSoldTicket();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(QStringLiteral("CancelTicketButton"))) << State();
    Confirm(QStringLiteral("Êtes-vous sûr de vouloir annuler ce ticket ?"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return NewReceipts().size() == 2; }, 30000)) << ServerReceipts() << State();
    ASSERT_TRUE(WaitUntil([&] { return NoDialogOpen(); }, 30000)) << State();
    Picture("16-cancelled");

    // Once: a later push sends nothing again.
    RunTask(DataSync::UpdateOnlyDataToPost());
    ASSERT_EQ(NewReceipts().size(), 2u) << ServerReceipts();
    ExpectMirrored(Credit());
    ExpectACleanRun();
}

// A correction: the credit note posted, the ticket reopened with its lines and payments, opened in
// the order screen and validated again under a number of its own.
TEST_F(AfterSaleFlow, ACorrectedTicketIsReopenedAndValidatedAgain)
{
    pictures = QStringLiteral("aftersale-correct");
    SellACoffee();
    if (HasFatalFailure()) return;
    SelectTheSoldTicket();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(QStringLiteral("RectifyTicketButton"))) << State();
    Confirm(QStringLiteral("Êtes-vous sûr de vouloir corriger ce ticket ?"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return NewReceipts().size() == 2; }, 30000)) << ServerReceipts() << State();
    ASSERT_TRUE(WaitUntil([&] { return List() && List()->GridEnabled(); }, 30000)) << State();
    ExpectMirrored(Credit());

    // The reopened copy: open, already paid; the salesperson opens it and validates it again.
    std::shared_ptr<CashRegisterReceiptHeader> reopened;
    const auto& rows = List()->Rows().Rows();
    int row = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i]->Validated && rows[i]->TotalAmountInclVAT != 0) {
            reopened = rows[i];
            row = int(i);
        }
    ASSERT_NE(reopened, nullptr) << State();
    EXPECT_NEAR(reopened->LeftToPay(), 0, 0.005);
    Picture("16-reopened");
    ASSERT_TRUE(Click(QStringLiteral("cell_%1_0").arg(row))) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnOpenTicket"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << State();
    ASSERT_TRUE(Click(Key(QStringLiteral("Espèces")))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("PaymentPage")), nullptr) << State();
    Picture("17-reopened-payment");
    ASSERT_TRUE(Click(QStringLiteral("btnValidateTicket"))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("chbPrintReceipt"), 20000), nullptr) << State();
    ASSERT_TRUE(Click(QStringLiteral("primaryButton"))) << State();
    ASSERT_TRUE(WaitUntil([&] { return reopened->Validated; }, 30000)) << State();
    RunTask(DataSync::UpdateOnlyDataToPost());
    // Three tickets in Business Central: the sale, its credit note, the corrected sale, each once.
    ASSERT_EQ(NewReceipts().size(), 3u) << ServerReceipts();
    std::set<std::string> numbers;
    for (const auto& r : NewReceipts()) numbers.insert(r.value("no", ""));
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_NE(reopened->No, reopened->Id);
    ExpectACleanRun();
}
