// Rows of a customer's purchase history: the ticket's local date, the invoice rows, the
// payments of a ticket from the cash journal and the activity-log texts.

#include "TicketInvoiceForList.h"
#include "ActivityLog.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "StoreTestFixture.h"
#include "ToolsFormat.h"

#include <QUuid>

#include <map>

namespace {

// Builds list rows from tickets and invoices held in memory and compares the texts they show with
// literal strings. Payments and log entries take another path: they are written to the database,
// and the row's text methods look them up there when called, so a row built before an entry is
// stored still shows it. Entries are tied to a ticket by plain text, its number or its Id, so a
// test must choose which of the two it stores.
class TicketInvoiceForListTest : public StoreTest {
protected:
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();

    // The ticket is not stored. 08:00 UTC is 10:00 in Paris in July, so both zones give the same
    // date.
    static CashRegisterReceiptHeader Numbered(const char* no)
    {
        CashRegisterReceiptHeader ticket;
        ticket.No = QString::fromUtf8(no);
        ticket.CreationDateTime = QDateTime(QDate(2026, 7, 15), QTime(8, 0), Qt::UTC);
        return ticket;
    }

    void AddEntry(const QString& receiptNo, EntryTypeCodes type, const char* method, double amount)
    {
        auto entry = std::make_shared<CashRegisterEntries>();
        // The counter belongs to the fixture object, which is created anew for each test, so keys
        // run E1, E2 and stay distinct within a test.
        entry->Id = QStringLiteral("E%1").arg(++entries_);
        entry->receiptNo = receiptNo;
        entry->EntryType = GetEnumName(type);
        entry->Payment_Method_Code = QString::fromUtf8(method);
        entry->Amount = amount;
        db->Write([&] { db->Add(entry); });
    }

    int entries_ = 0;
};

// Expected amounts use the shared formatter, so the tests pin which amount is shown, not the
// currency sign or the separators.
QString Money(double amount)
{
    return Tools::FormatToMonetary(amount);
}

} // namespace

TEST_F(TicketInvoiceForListTest, ATicketShowsItsLocalDate)
{
    // The tests run in Europe/Paris: UTC+2 in summer, UTC+1 in winter.
    struct Case {
        QDateTime created;
        const char* postingDate;
        const char* shown;
    };
    // The first and last rows are the same instant: 00:30 at UTC+2 is 22:30 UTC the day before.
    // Both must give 15 July, so the UTC date must not reach the result, nor may the form in which
    // the time was given change it.
    const Case cases[] = {
        {QDateTime(QDate(2026, 7, 14), QTime(22, 30), Qt::UTC), "2026-07-15", "15/07/2026"}, // 00:30 local
        {QDateTime(QDate(2026, 7, 14), QTime(21, 59), Qt::UTC), "2026-07-14", "14/07/2026"}, // 23:59 local
        {QDateTime(QDate(2026, 1, 14), QTime(23, 30), Qt::UTC), "2026-01-15", "15/01/2026"},
        {QDateTime(QDate(2026, 7, 15), QTime(0, 30), Qt::OffsetFromUTC, 2 * 3600), "2026-07-15", "15/07/2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.postingDate);
        CashRegisterReceiptHeader ticket;
        ticket.CreationDateTime = c.created;
        const TicketInvoiceForList row(ticket);
        EXPECT_EQ(row.PostingDate, c.postingDate);
        EXPECT_EQ(row.PostingDateString(), c.shown);
        EXPECT_EQ(row.PostingDateDTO().date(), QDate::fromString(QString::fromUtf8(c.postingDate), Qt::ISODate));
    }
}

TEST_F(TicketInvoiceForListTest, TicketAndInvoiceRows)
{
    auto contact = std::make_shared<Contact>();
    contact->Name = QStringLiteral("Dupont SA");
    contact->Type = QStringLiteral("Company");
    CashRegisterReceiptHeader ticket = Numbered("T000042");
    ticket.Contact = contact;
    ticket.SalespersonCode = QStringLiteral("SP1");
    ticket.CashRegisterCode = QStringLiteral("CAISSE01");
    ticket.TotalAmount = 10;
    ticket.TotalVATAmount = 2;
    ticket.TotalAmountInclVAT = 12;
    ticket.InvoiceDiscountAmount = 0.5;
    ticket.InvoiceDiscountAmountIncludingVat = 0.6;
    ticket.Validated = true;
    const TicketInvoiceForList row(ticket);
    EXPECT_EQ(row.Type, "CashRegisterReceiptHeader");
    EXPECT_EQ(row.TypeString(), "Ticket");
    EXPECT_EQ(row.ListEntryNo(), "T000042");
    EXPECT_EQ(row.SellToContactName, "Dupont SA");
    EXPECT_DOUBLE_EQ(row.InvoiceDiscountAmount, 0.6); // including VAT
    EXPECT_EQ(row.TTCString(), Money(12));
    EXPECT_EQ(row.StateString(), "Validé");
    EXPECT_EQ(row.CashRegisterCode, "CAISSE01");
    EXPECT_EQ(row.Base64Pdf, "");
    ticket.Validated = false;
    ticket.Contact = nullptr;
    EXPECT_EQ(TicketInvoiceForList(ticket).StateString(), "En cours");
    EXPECT_EQ(TicketInvoiceForList(ticket).SellToContactName, "");

    Invoice invoice;
    invoice.Id = QStringLiteral("inv-1");
    invoice.No = QStringLiteral("FV0001");
    invoice.PostingDate = QStringLiteral("2026-03-05");
    invoice.AmountIncludingVat = 30;
    invoice.Url = QStringLiteral("https://example.test/FV0001");
    // Nothing marks this invoice as validated, yet it shows as paid: the state text of an invoice
    // does not come from the Validated flag, which stays false.
    const TicketInvoiceForList invoiceRow(invoice);
    EXPECT_EQ(invoiceRow.Type, "Invoice");
    EXPECT_EQ(invoiceRow.TypeString(), "Facture");
    EXPECT_EQ(invoiceRow.StateString(), "Payée");
    EXPECT_EQ(invoiceRow.PostingDateString(), "05/03/2026");
    // isNull tells a null string from an empty one, so a row whose register code is merely empty
    // fails here.
    EXPECT_TRUE(invoiceRow.CashRegisterCode.isNull());
    EXPECT_FALSE(invoiceRow.Validated);
    EXPECT_EQ(invoiceRow.PaymentsString(), "");
    EXPECT_EQ(invoiceRow.ActivityLogsString(), ""); // no activity source asked

    // Without a date the text is empty, but the sortable value is still a valid date, the first
    // day of year 1, so undated rows sort before dated ones.
    invoice.PostingDate = QString();
    const TicketInvoiceForList undated(invoice);
    EXPECT_EQ(undated.PostingDateString(), "");
    EXPECT_EQ(undated.PostingDateDTO(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_LT(undated.PostingDateDTO(), invoiceRow.PostingDateDTO());

    const TicketInvoiceForList empty;
    EXPECT_EQ(empty.ListEntryNo(), "");
}

TEST_F(TicketInvoiceForListTest, PaymentsOfATicket)
{
    const CashRegisterReceiptHeader ticket = Numbered("T000042");
    const TicketInvoiceForList row(ticket);
    EXPECT_EQ(row.PaymentsString(), "");

    AddEntry(ticket.Id, EntryTypeCodes::Payment, "CB", 10); // recorded before numbering
    AddEntry(ticket.No, EntryTypeCodes::Sales, "", 17);     // not a payment
    AddEntry(ticket.No, EntryTypeCodes::Payment, "ESP", 5);
    AddEntry(QStringLiteral("T000043"), EntryTypeCodes::Payment, "ESP", 99);
    // Of the five entries three are listed: 17 is a sale and 99 belongs to another ticket.
    AddEntry(ticket.No, EntryTypeCodes::Refund, "CHQ", 2);
    const QString three = "CB: " + Money(10) + "\nESP: " + Money(5) + "\nCHQ: " + Money(2);
    EXPECT_EQ(row.PaymentsString(), three);

    // Five payments now match and three are shown, so the tail counts 5 - 3 = 2. The new CB
    // payments are not merged into the first line, which stays at 10.
    AddEntry(ticket.No, EntryTypeCodes::Payment, "CB", 1);
    AddEntry(ticket.No, EntryTypeCodes::Payment, "CB", 1);
    EXPECT_EQ(row.PaymentsString(), three + "\n...et 2 restants");
}

TEST_F(TicketInvoiceForListTest, ActivityLogTexts)
{
    const auto log = [&](const QString& receiptNo, const char* type, const char* description) {
        auto entry = std::make_shared<ActivityLog>();
        entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry->ReceiptNo = receiptNo;
        entry->ActivityType = QString::fromUtf8(type);
        entry->Description = QString::fromUtf8(description);
        db->Write([&] { db->Add(entry); });
    };
    // The upper-case kind must be recognised like the others, so kinds are matched without regard
    // to case.
    const std::pair<const char*, const char*> receipt{"receiptPrinted", ""}, invoice{"INVOICEPRINTED", ""},
        linked{"linkedToReceiptNo", "T000050"}, cancelled{"cancelledByReceiptNo", "T000051"};
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries;
        const char* text;
    };
    // The order of the text is fixed whatever the order of logging: ticket prints, invoice prints,
    // then details. A kind of print that was not logged gets no line rather than x0.
    const Case cases[] = {
        {"nothing logged", {}, ""},
        {"printed twice, linked once", {receipt, linked, receipt}, "Impression ticket x2\nLié au ticket n° T000050"},
        {"a ticket and an invoice printed", {invoice, receipt}, "Impression ticket x1\nImpression facture x1"},
        {"an invoice printed, then details",
         {linked, invoice, cancelled},
         "Impression facture x1\nLié au ticket n° T000050\nAnnulé par ticket n° T000051"},
        {"details only", {cancelled}, "Annulé par ticket n° T000051"},
    };
    // The history lists stored tickets.
    auto ticket = std::make_shared<CashRegisterReceiptHeader>(Numbered("T000042"));
    db->Write([&] { db->Add(ticket); });
    const TicketInvoiceForList row(*ticket);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries left from the previous case would raise the print counts of the next one.
        db->Write([&] { db->All<ActivityLog>().Remove(); });
        for (const auto& [type, description] : c.entries) log(QStringLiteral("T000042"), type, description);
        // Another ticket's entries are not this ticket's.
        log(QStringLiteral("T000043"), "receiptPrinted", "");
        EXPECT_EQ(row.ActivityLogsString(), QString::fromUtf8(c.text));
    }

    // A ticket not yet numbered has no log to read, even under its key.
    const CashRegisterReceiptHeader openTicket;
    // PaymentsOfATicket finds a payment stored under the Id; the log is looked up by number, so
    // this entry must stay unseen.
    log(openTicket.Id, "receiptPrinted", "");
    const TicketInvoiceForList open{openTicket};
    EXPECT_EQ(open.ListEntryNo(), "");
    EXPECT_EQ(open.ActivityLogsString(), "");
}
