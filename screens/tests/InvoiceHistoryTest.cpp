// Customer invoices and the customer's history against the stand-in server: the invoice PDF of
// a ticket (Facture_000123.pdf, only a PDF is opened), the customer's invoices read by number
// (none sent for an empty number), the PDF of one invoice and its failures, and the history's
// rows, filters, search and visibilities.
#include "TicketListFixture.h"

#include "AfterSale.h"
#include "ContactHistory.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "InvoicePrinting.h"
#include "InvoiceSync.h"
#include "Item.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "Query.h"
#include "ReceiptInvoices.h"
#include "SalesPerson.h"
#include "ScreenServices.h"
#include "ServerTestSupport.h"
#include "TicketInvoiceForListVM.h"
#include "TicketLisPageVM.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

using json = nlohmann::json;
using H = CashRegisterReceiptHeader;

// The fixture and the connection must name the same company. The ticket id is shared by the
// server's receipt and the local ticket, so both stand for one ticket; the other id exists on the
// server only.
const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const char* kTicketId = "7a7a7a7a-0000-4000-8000-000000000123";
const char* kOtherId = "7a7a7a7a-0000-4000-8000-000000000999";

// A real PDF in Base64, the form in which the invoice records carry it.
std::string Pdf(const std::string& title)
{
    return fakebc::Base64(fakebc::MakePdf(title, {"ligne"}));
}

// The total includes 20% VAT and is split back: 60 gives 50 net and 10 VAT, 24 gives 20 and 4. The
// address and the PDF title are built from the number, so a test can tell which invoice was
// opened.
json InvoiceRecord(const char* id, const char* no, const char* customer, const char* date, double total)
{
    return {{"id", id},
            {"no", no},
            {"postingDate", date},
            {"salespersonCode", "S1"},
            {"sellToCustomerNo", customer},
            {"sellToCustomerName", "Dupont"},
            {"sellToContactNo", "CT0001"},
            {"sellToContactName", "Dupont"},
            {"amount", total / 1.2},
            {"vatAmount", total - total / 1.2},
            {"amountIncludingVat", total},
            {"invoiceDiscountAmount", 0},
            {"url", std::string("https://bc.example.com/invoice?no=") + no},
            {"base64Pdf", Pdf(std::string("Facture ") + no)}};
}

class InvoiceHistoryTest : public TicketListTest {
protected:
    InvoiceHistoryTest()
    {
        json receipts = json::array({{{"id", kTicketId},
                                      {"no", "000123"},
                                      {"cashRegisterCode", "C1"},
                                      {"sellToContactNo", "CT0001"},
                                      {"postingDate", "2026-03-09"},
                                      {"postingTime", "10:00:00"},
                                      {"amountIncludingVAT", 24}},
                                     // A ticket of the other register, rung up for the same customer.
                                     {{"id", kOtherId},
                                      {"no", "X000007"},
                                      {"cashRegisterCode", "C2"},
                                      {"sellToContactNo", "CT0001"},
                                      {"postingDate", "2026-03-08"},
                                      {"postingTime", "16:00:00"},
                                      {"amountIncludingVAT", 12}}});
        // Three cases: an invoice of the customer, one that bears the number of the posted ticket
        // and must not be listed twice, and one of customer C0002 that must not appear at all.
        json invoices = json::array(
            {InvoiceRecord("1f1f1f1f-0000-4000-8000-000000000001", "FV-0001", "C0001", "2026-02-14", 60),
             // The posted ticket as Business Central invoiced it.
             InvoiceRecord("1f1f1f1f-0000-4000-8000-000000000002", "000123", "C0001", "2026-03-09", 24),
             InvoiceRecord("1f1f1f1f-0000-4000-8000-000000000003", "FV-0009", "C0002", "2026-01-02", 5)});
        server.LoadFixture(ServerFixture("d0d0d0d0-0000-4000-8000-000000000001", kCompany,
                                         {{"receipts", receipts},
                                          {"receiptLines", json::array()},
                                          {"receiptInvoices", json::array()},
                                          {"invoices", invoices}}));
        fakebc::RegisterDocumentSets(server);
        server.Start();
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        // The signed-in salesperson is always S1, the code the invoice records and the permission
        // rows below use.
        ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> { return "S1"; }));
        // The members keep what Add returns, so the tests work on the stored objects.
        db->Write([&] {
            auto customer = std::make_shared<Contact>();
            customer->Id = NewGuid();
            customer->No = QStringLiteral("CT0001");
            customer->CustomerNo = QStringLiteral("C0001");
            customer->Name = QStringLiteral("Dupont");
            contact = db->Add(customer);
            auto shirt = std::make_shared<Item>();
            shirt->Id = NewGuid();
            shirt->No = QStringLiteral("1000");
            shirt->Description = QStringLiteral("Chemise en lin Blanche");
            shirt->GTIN = QStringLiteral("3760000000017");
            item = db->Add(shirt);
        });
        // Made last, because Ticket links the contact and the item stored just above.
        posted = Ticket(kTicketId, "000123", QDate(2026, 3, 9), "C1");
    }
    // The members are still alive while this body runs, so the context is disconnected before the
    // server is destroyed.
    ~InvoiceHistoryTest() override { DisconnectFromServer(server); }

    // A validated, posted ticket of the customer with one shirt, paid by card.
    std::shared_ptr<H> Ticket(const QString& id, const QString& no, QDate day, const char* code)
    {
        auto ticket = std::make_shared<H>();
        ticket->Id = id;
        ticket->No = no;
        ticket->CashRegisterCode = code;
        ticket->CreationDateTime = QDateTime(day, QTime(10, 0), Qt::LocalTime);
        ticket->Validated = true;
        ticket->TotalAmountInclVAT = 24;
        db->Write([&] {
            ticket->Contact = contact;
            // The captured pointer is replaced by the stored object, so the line is added to that
            // one and the caller gets it back.
            ticket = db->Add(ticket);
            auto line = std::make_shared<CashRegisterReceiptLine>();
            line->LineNo = 10000;
            line->Type = ReceiptLineTypeTexts::Item;
            line->Item = item;
            line->Quantity = 2;
            ticket->AddReceiptLine(line);
            auto entry = std::make_shared<CashRegisterEntries>();
            entry->Id = NewGuid();
            // The payment is tied to its ticket by the number alone. A ticket with another number
            // would not find this entry.
            entry->receiptNo = no;
            entry->EntryType = GetEnumName(EntryTypeCodes::Payment);
            // The code by which the ticket passes the "Carte bancaire" filter of the history; the
            // amount below equals the ticket's total.
            entry->Payment_Method_Code = QStringLiteral("CB");
            entry->Amount = 24;
            db->Add(entry);
        });
        return ticket;
    }
    // The requests the server received, those of the $batch envelopes one by one ("GET
    // invoices?...", "GET receipts").
    std::vector<std::string> SubRequests() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.Requests()) {
            if (request.path.find("$batch") == std::string::npos) {
                // Cuts the path behind the last ")/", which closes the company:
                // "companies(id)/receiptInvoices(x)" becomes "receiptInvoices(x)".
                out.push_back(request.method + " " + request.path.substr(request.path.rfind(")/") + 2));
                continue;
            }
            const json envelope = json::parse(request.body);
            for (const auto& sub : envelope["requests"]) {
                const std::string url = sub["url"];
                const auto slash = url.rfind(")/");
                // An address inside an envelope may come without the company part and is then
                // taken whole.
                out.push_back(sub["method"].get<std::string>() + " "
                              + (slash == std::string::npos ? url : url.substr(slash + 2)));
            }
        }
        return out;
    }
    QString OpenedFile(std::size_t i = 0) const
    {
        // An index past the end gives an empty name, so a missing file shows up as a failed
        // comparison.
        return i < ctx.launcher->files.size() ? QFileInfo(ctx.launcher->files[i]).fileName() : QString();
    }
    QString LastError() const
    {
        // Searched from the newest dialog back, passing over those without an error, such as
        // confirmations. The short and the detailed message are joined by " | ", which the tests
        // compare against.
        for (auto it = dialogs->shown.rbegin(); it != dialogs->shown.rend(); ++it)
            if ((*it)->error) return (*it)->error->SimpleMessage() + " | " + (*it)->error->DetailedMessage();
        return {};
    }
    std::shared_ptr<TicketInvoiceForListVM> History(QObject* orderPage = nullptr)
    {
        // The load is run to its end before the view model is handed out. It reports true even
        // when the invoices can't be read, as the test of the failed read relies on. A non-null
        // orderPage means the history was opened from the order screen.
        auto vm = std::make_shared<TicketInvoiceForListVM>(posting, orderPage);
        EXPECT_TRUE(RunTask(vm->SetCurrentContact(contact->Id)));
        return vm;
    }
    static QStringList Shown(const TicketInvoiceForListVM& vm)
    {
        // The rows left by the filters, as "Ticket:000123", in the order shown; LoadedRows gives
        // the unfiltered ones.
        QStringList shown;
        for (const auto& row : vm.TicketInvoiceForLists()) shown << row.TypeString() + ":" + row.No;
        return shown;
    }

    // The history maker as the screens provide it, with the test's posting.
    void ProvideAfterSaleForHistory()
    {
        // A local copy is captured instead of the fixture, so the maker holds the posting itself
        // and doesn't depend on this object.
        auto counted = posting;
        ctx->Provide(std::make_shared<MakeContactHistory>(
            [counted](std::shared_ptr<Contact> shown, QObject* orderScreen) -> std::shared_ptr<QObject> {
                auto history = std::make_shared<TicketInvoiceForListVM>(counted, orderScreen);
                // The load is only started here, so a caller has to wait for the rows. Without a
                // contact the history stays empty.
                if (shown) history->load(shown->Id);
                return history;
            }));
    }

    fakebc::FakeBc server;
    std::shared_ptr<Contact> contact;
    std::shared_ptr<Item> item;
    std::shared_ptr<H> posted;
};

} // namespace

TEST_F(InvoiceHistoryTest, TheInvoiceOfTicket000123OpensAsFacture000123)
{
    // The last argument true asks the server even if a copy is stored; false takes the stored
    // copy.
    EXPECT_TRUE(RunTask(InvoicePrinting::PrintTicketInvoice(kTicketId, "000123", true)));
    ASSERT_EQ(ctx.launcher->files.size(), 1u);
    EXPECT_EQ(OpenedFile(), "Facture_000123.pdf");
    QFile pdf(ctx.launcher->files[0]);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Every PDF starts with these characters, so the file holds the decoded document and not its
    // Base64 text.
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    EXPECT_EQ(SubRequests(), std::vector<std::string>{std::string("GET receiptInvoices(") + kTicketId + ")"});
    // A second print fetches it again and replaces the stored one.
    EXPECT_TRUE(RunTask(InvoicePrinting::PrintTicketInvoice(kTicketId, "000123", true)));
    // Two fetches but one record: the second replaces the first under the same ticket.
    EXPECT_EQ(db->All<ReceiptInvoices>().Count(), 1);
    EXPECT_EQ(SubRequests().size(), 2u);
    // The reprint of the ticket list takes the stored one.
    EXPECT_TRUE(RunTask(InvoicePrinting::PrintTicketInvoice(kTicketId, "000123", false)));
    // The count hasn't moved since the second print, so the reprint sent nothing.
    EXPECT_EQ(SubRequests().size(), 2u);
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

TEST_F(InvoiceHistoryTest, WhatIsNotAPdfIsNeitherWrittenNorOpened)
{
    auto stored = std::make_shared<ReceiptInvoices>();
    stored->Id = kTicketId;
    stored->No = "000123";
    // Valid Base64 of a script: decoding succeeds, so it is the content itself that has to be
    // refused.
    stored->Base64Pdf = QString::fromLatin1(QByteArray("#!/bin/sh\nrm -rf ~\n").toBase64());
    db->Write([&] { db->Add(stored); });
    // With false the stored record is used, so the bad content really reaches the check instead of
    // being fetched anew.
    EXPECT_FALSE(RunTask(InvoicePrinting::PrintTicketInvoice(kTicketId, "000123", false)));
    EXPECT_TRUE(ctx.launcher->files.empty());
    EXPECT_FALSE(QFile::exists(QDir(ctx.dataFolder.Path()).filePath("Facture_000123.pdf")));
    // Only the fixed first part is compared, as the detail after the bar may vary.
    EXPECT_TRUE(LastError().startsWith("Une erreur de téléchargement de la facture s'est produite | "));
}

TEST_F(InvoiceHistoryTest, TheCustomersInvoicesAreReadByItsNumber)
{
    // An empty customer number sends nothing.
    EXPECT_EQ(RunTask(InvoiceSync::ReadInvoices("")), std::nullopt);
    // The missing value says that nothing was asked. A customer known to have no invoices gives an
    // empty list instead, as below.
    EXPECT_TRUE(server.Requests().empty());

    const auto invoices = RunTask(InvoiceSync::ReadInvoices("C0001"));
    ASSERT_TRUE(invoices);
    // Two of the three invoices on the server; FV-0009 belongs to C0002.
    ASSERT_EQ(invoices->size(), 2u);
    EXPECT_EQ(invoices->at(0).No, "FV-0001");
    EXPECT_EQ(invoices->at(0).PostingDateString(), "14/02/2026");
    EXPECT_DOUBLE_EQ(invoices->at(0).AmountIncludingVat, 60);
    // A customer without invoices, and a number that would end the filter's literal.
    for (const char* number : {"C0404", "C0001' or no ne '"}) {
        // Put unescaped into the filter, the second number would end the literal after C0001 and
        // add a condition that nearly any invoice meets. Read as one odd number, it matches none.
        SCOPED_TRACE(number);
        const auto none = RunTask(InvoiceSync::ReadInvoices(number));
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
    }
    Invoice undated;
    // An invoice without a date still gives a date to sort and compare by, the first day of year 1
    // in UTC, while its text stays empty so that this day is never shown.
    EXPECT_EQ(undated.PostingDateDTO(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(undated.PostingDateString(), "");
}

TEST_F(InvoiceHistoryTest, AnInvoiceOpensByItsNumberAndAFailureIsShown)
{
    EXPECT_TRUE(RunTask(InvoicePrinting::ReadInvoicePDF("FV-0001")));
    EXPECT_EQ(OpenedFile(), "Facture_FV-0001.pdf");

    // No invoice of that number: an error, not an index fault.
    EXPECT_FALSE(RunTask(InvoicePrinting::ReadInvoicePDF("FV-4040")));
    EXPECT_EQ(LastError(),
              "Une erreur de téléchargement de la facture s'est produite | Aucune facture ne porte le "
              "numéro FV-4040.");
    // The error dialog stays up until it is closed, so it is dismissed before the next failure is
    // provoked.
    dialogs->shown.back()->Close(ContentDialogResult::None);

    // An empty reply.
    fakebc::Fault empty;
    empty.kind = fakebc::FaultKind::EmptyReply;
    // The invoice read travels in a batch envelope, so the fault is set on that address.
    empty.target = "$batch";
    server.AddFault(empty);
    EXPECT_FALSE(RunTask(InvoicePrinting::ReadInvoicePDF("FV-0001")));
    EXPECT_EQ(LastError(), "Une erreur de téléchargement de la facture s'est produite | Aucune réponse du serveur.");
    dialogs->shown.back()->Close(ContentDialogResult::None);

    // A refused read shows the server's answer.
    fakebc::Fault refused;
    refused.target = "invoices";
    refused.status = 500;
    server.AddFault(refused);
    EXPECT_FALSE(RunTask(InvoicePrinting::ReadInvoicePDF("FV-0001")));
    // The detail is the body the server sent, JSON that opens with a brace.
    EXPECT_TRUE(LastError().startsWith("Une erreur de téléchargement de la facture s'est produite | {"));
    // Still the one file of the first read: none of the three failures opened anything.
    EXPECT_EQ(ctx.launcher->files.size(), 1u);
}

TEST_F(InvoiceHistoryTest, TheHistoryListsTicketsAndInvoicesOnce)
{
    const auto vm = History();
    // The invoice of ticket 000123 is listed once, as the ticket; the other register's ticket
    // came into the store and is listed from the next load on.
    EXPECT_EQ(Shown(*vm), (QStringList{"Ticket:000123", "Facture:FV-0001"}));
    // The number in brackets counts the rows listed, here one ticket and one invoice.
    EXPECT_EQ(vm->PivotHeader(), "Historique (2)");
    EXPECT_FALSE(vm->IbHistoryVisibility());
    // The first load stored the ticket of register C2 without listing it, which is why the second
    // load below shows one row more.
    const auto brought = db->All<H>().Where(Store::Field(&H::No) == "X000007").First();
    ASSERT_NE(brought, nullptr);

    EXPECT_TRUE(RunTask(vm->SetCurrentContact(contact->Id)));
    // The rows run from newest to oldest: 9 March, 8 March, 14 February.
    EXPECT_EQ(Shown(*vm), (QStringList{"Ticket:000123", "Ticket:X000007", "Facture:FV-0001"}));
    const auto requests = SubRequests();
    // Each load asks for the receipts once, so two loads make two requests.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET receipts"), 2);

    // A payment method drops the invoices; so does a search, which finds two words in order in
    // any case, a barcode, or nothing.
    vm->SetPaymentMethodIndex(1); // "Carte bancaire": the downloaded ticket has no entry here
    EXPECT_EQ(Shown(*vm), QStringList{"Ticket:000123"});
    vm->SetPaymentMethodIndex(2); // "Espèces"
    // No ticket here was paid in cash, and invoices are dropped under any payment method, so
    // nothing is left.
    EXPECT_TRUE(Shown(*vm).isEmpty());
    // Index 0 takes the payment filter away; left on, it would limit the searches that follow.
    vm->SetPaymentMethodIndex(0);
    // "chemise blanche" finds "Chemise en lin Blanche": the words may have others between them and
    // differ in case, but "blanche chemise" fails on the order. The digits are the shirt's GTIN.
    // One ticket is found because the server sent no lines for the other.
    for (const auto& [text, expected] : {std::pair<QString, int>{"chemise blanche", 1},
                                         {"3760000000017", 1},
                                         {"blanche chemise", 0},
                                         {"pantalon", 0}}) {
        SCOPED_TRACE(text.toStdString());
        vm->SetItemOrGTINSearchText(text);
        EXPECT_EQ(Shown(*vm).size(), expected);
        EXPECT_FALSE(Shown(*vm).join(' ').contains("Facture"));
    }
    // Emptied again, so the invoice is back among the rows and counts for the span of dates below.
    vm->SetItemOrGTINSearchText("");

    // The filters show the span of the rows; a later start leaves the older rows out.
    vm->FilterData();
    EXPECT_TRUE(vm->DisplayFilters());
    // The start is the date of the oldest row, invoice FV-0001, and the end that of the newest,
    // ticket 000123.
    EXPECT_EQ(vm->DPStartText(), "14/02/2026");
    EXPECT_EQ(vm->DPEndText(), "09/03/2026");
    vm->SetDPStartSelectedDate(QDateTime(QDate(2026, 3, 1), QTime(15, 0), Qt::LocalTime));
    // A start on 1 March drops the invoice of 14 February and keeps both tickets.
    EXPECT_EQ(Shown(*vm), (QStringList{"Ticket:000123", "Ticket:X000007"}));
}

TEST_F(InvoiceHistoryTest, AFailedInvoiceReadShowsTheBarAndKeepsTheTickets)
{
    fakebc::Fault refused;
    refused.target = "invoices";
    refused.status = 500;
    // Set before the history is made, so its very first load meets the refusal.
    server.AddFault(refused);
    const auto vm = History();
    EXPECT_TRUE(vm->IbHistoryVisibility());
    // Only the ticket already in the store: one brought in by this load would be listed at the
    // next.
    EXPECT_EQ(Shown(*vm), QStringList{"Ticket:000123"});
}

TEST_F(InvoiceHistoryTest, AContactNotYetNumberedLoadsItsTicketsOnly)
{
    db->Write([&] {
        // Both numbers go, so there is nothing to ask the server by. The ticket is still found,
        // since it refers to the contact itself and not to its number.
        contact->No.clear();
        contact->CustomerNo.clear();
    });
    const auto vm = History();
    EXPECT_EQ(Shown(*vm), QStringList{"Ticket:000123"});
    // No bar: a read that was never tried isn't a failure.
    EXPECT_FALSE(vm->IbHistoryVisibility());
    EXPECT_TRUE(SubRequests().empty());
}

TEST_F(InvoiceHistoryTest, TheCommandsFollowTheSelectedRow)
{
    // Stored locally before the load, so the first history of the loop lists it at once, unlike
    // X000007 from the server.
    const auto other = Ticket(NewGuid(), "X000008", QDate(2026, 3, 7), "C2");
    // A bare object will do: what changes the commands is whether an order screen is given.
    QObject orderScreen;
    struct Case {
        const char* name;
        QString no;
        QObject* orderPage;
        bool validated, forReturn, forCorrection, ticket, invoice;
    };
    // Two rules cross here. A ticket counts as validated only on its own register, and correction
    // is offered there alone, while a return is offered for another register's ticket too. From
    // the order screen neither return nor correction is offered.
    const Case cases[] = {
        {"own ticket", "000123", nullptr, true, true, true, true, false},
        {"own ticket from the order screen", "000123", &orderScreen, true, false, false, true, false},
        {"another register's ticket", "X000008", nullptr, false, true, false, true, false},
        {"another register's ticket from the order screen", "X000008", &orderScreen, false, false, false, true, false},
        {"an invoice", "FV-0001", nullptr, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto vm = History(c.orderPage);
        // Kept in a variable so that begin, end and the found row belong to one and the same list.
        const auto rows = vm->TicketInvoiceForLists();
        // Found by number, because the list grows: after the first load X000007 is listed as well
        // and moves the rows below it.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.No == c.no; });
        // Stops here if the number isn't listed, before the end position is turned into a row
        // index.
        ASSERT_NE(row, rows.end());
        vm->selectRow(int(row - rows.begin()));
        EXPECT_EQ(vm->VisibilityIsValidated(), c.validated);
        EXPECT_EQ(vm->VisibilityIsValidatedAndNotCancelledForReturn(), c.forReturn);
        EXPECT_EQ(vm->VisibilityIsValidatedAndNotCancelledForCorrection(), c.forCorrection);
        EXPECT_EQ(vm->CbCrrhVisibility(), c.ticket);
        EXPECT_EQ(vm->CbInvoiceVisibility(), c.invoice);
    }
    // With nothing loaded: "Historique", today in the date pickers, the no-data panel.
    TicketInvoiceForListVM empty(posting, nullptr);
    EXPECT_EQ(empty.PivotHeader(), "Historique");
    EXPECT_TRUE(empty.NoDataVisibility());
    // With no rows there is no span to offer, so both limits fall back to the current time of the
    // test clock.
    EXPECT_EQ(empty.DatePickerMinYear(), clock->Now());
    EXPECT_EQ(empty.DatePickerMaxYear(), clock->Now());
}

TEST_F(InvoiceHistoryTest, TheHistoryOpensInvoicesOnlyOverHttps)
{
    db->Write([&] {
        // A template whose placeholder is replaced by the customer's number. It is set before the
        // history is loaded, as its presence goes with the command's visibility checked below.
        CashRegister::GetCashRegisterSelectedNoRefresh(*db)->customerPostedSalesInvoicesUrl = QStringLiteral(
            "https://bc.example.com/?page=143&filter='Sell-to Customer No.' IS __CUSTOMER_NO__");
    });
    const auto vm = History();
    EXPECT_TRUE(vm->VisibilityPostedInvoices());
    vm->OpenSalesInvoiceHeaderBC();
    ASSERT_EQ(ctx.launcher->urls.size(), 1u);
    EXPECT_EQ(ctx.launcher->urls[0].scheme(), "https");
    // The number is C0001 of the invoices, not CT0001 of the contact. It stands between doubled
    // quotes, and %27 is a quote in encoded form.
    EXPECT_TRUE(ctx.launcher->urls[0].toString(QUrl::FullyEncoded).contains("%27%27C0001%27%27"));
    // An invoice row opens its own address; the print reads its PDF.
    const auto rows = vm->TicketInvoiceForLists();
    vm->selectRow(
        int(std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.No == "FV-0001"; }) - rows.begin()));
    vm->OpenTicket();
    ASSERT_EQ(ctx.launcher->urls.size(), 2u);
    // The address comes from the invoice's own record, not from the template above.
    EXPECT_EQ(ctx.launcher->urls[1].toString(), "https://bc.example.com/invoice?no=FV-0001");
    RunTask(vm->PrintInvoice());
    EXPECT_EQ(OpenedFile(), "Facture_FV-0001.pdf");
    // The list is usable again once the print has ended.
    EXPECT_TRUE(vm->ListEnabled());
}

TEST_F(InvoiceHistoryTest, TheListsInvoiceOptionOpensTheTicketsInvoice)
{
    // The invoice is the only option chosen, and the ticket is named by its number alone, so the
    // rest has to be looked up from that.
    RunTask(TicketOutputs::PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::PrintInvoice}, "000123", false), {}));
    EXPECT_EQ(OpenedFile(), "Facture_000123.pdf");
    // The store held no invoice before, so this record was fetched and kept on the way to opening
    // the file.
    EXPECT_EQ(db->All<ReceiptInvoices>().Count(), 1);
}

TEST_F(InvoiceHistoryTest, ACancellationFromTheHistoryReloadsItWithoutTelemetryNorSignOut)
{
    db->Write([&] {
        using P = CashRegisterSalespersonPermission;
        auto person = std::make_shared<SalesPerson>();
        person->Id = NewGuid();
        person->Code = QStringLiteral("S1");
        // The salesperson and the right belong together by register and code; both must read C1
        // and S1, or the cancellation would be refused.
        person->CashRegisterCode = QStringLiteral("C1");
        person->IsSelected = true;
        db->Add(person);
        auto right = std::make_shared<P>();
        right->Id = NewGuid();
        right->CashRegisterCode = QStringLiteral("C1");
        right->Code = QStringLiteral("S1");
        right->PermissionType = GetDescription(PermissionTypes::CancelReceipt);
        db->Add(right);
        // Signing out after a sale is switched on, so that the empty navigation at the end means
        // something: the history doesn't follow this setting.
        CashRegister::GetCashRegisterSelectedNoRefresh(*db)->logoutAfterTransaction = true;
    });
    const auto vm = History();
    // Row 0 is ticket 000123, the newest row of the first load.
    vm->selectRow(0);
    ASSERT_TRUE(vm->CbCrrhVisibility());
    // Prepared before the command, which asks for confirmation and waits for the answer.
    dialogs->Answer(ContentDialogResult::Primary);
    RunTask(vm->CancelTicket());
    EXPECT_EQ(posting->posts, 1);
    EXPECT_TRUE(vm->ListEnabled());
    // Loaded again: the credit note and the other register's ticket of the first load are listed;
    // the cancelled ticket offers no return nor correction.
    EXPECT_EQ(vm->LoadedRows().size(), 4u);
    // Read anew after the cancellation: the reload has added rows, so the ticket is searched by
    // number instead of being expected on row 0.
    const auto rows = vm->TicketInvoiceForLists();
    vm->selectRow(
        int(std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.No == "000123"; }) - rows.begin()));
    EXPECT_FALSE(vm->VisibilityIsValidatedAndNotCancelledForReturn());
    for (const auto& event : ctx.telemetry->events) EXPECT_NE(event.name, "FeatureUsage");
    // A sign-out would leave a navigation call here.
    EXPECT_TRUE(navigation.calls.isEmpty());
}

namespace {

// The history page in a window with the dialog layer, as the customer card's tab shows it.
class InvoiceHistoryPageTest : public InvoiceHistoryTest {
protected:
    InvoiceHistoryPageTest()
    {
        // Registered under its own type and under the interface, so both lookups give the same
        // host. This happens before the window is loaded, which may ask for it.
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        // The cast gives null if the window can't be loaded; the test checks that first and prints
        // the QML warnings.
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_SCREENS_TEST_QML_DIR "/TicketListWindow.qml")));
    }
    // Withdrawn from the context while the host member still exists, so later cleanup doesn't
    // reach it as the dialog host.
    ~InvoiceHistoryPageTest() override { ctx->Provide<IDialogHost>(nullptr); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // QML engine goes before the history and the host that its page uses.
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::shared_ptr<QObject> history; // outlives the page
    QmlTestHelper qml;
    // Not owned here: it belongs to what the helper loaded and is valid only as long as that
    // lives.
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(InvoiceHistoryPageTest, TheTabShowsTheRowsAndTheCommandsOfTheSelectedOne)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    // The card's maker: the history of its contact, loaded at once.
    ProvideAfterSaleForHistory();
    history = (*ctx->Shared<MakeContactHistory>())(contact, nullptr);
    // A plain view of the object that the history member keeps alive.
    auto* vm = qobject_cast<TicketInvoiceForListVM*>(history.get());
    ASSERT_NE(vm, nullptr);
    // The maker has only started the load. Two rows, ticket 000123 and invoice FV-0001, mark its
    // end.
    ASSERT_TRUE(WaitUntil([&] { return vm->Rows().rowCount() == 2; }));
    // The function is defined in QML and called by name, so its arguments have to be wrapped as
    // QVariant.
    QMetaObject::invokeMethod(window, "showPage", Q_ARG(QVariant, QVariant(HistoryPageUrl())),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(vm)));
    QQuickItem* page = window->contentItem();
    // The page and its bound header appear over several turns of the event loop. The result of the
    // wait isn't used, as the checks after it name what is missing.
    WaitUntil([&] {
        QQuickItem* header = FindVisibleItem(page, "PivotHeader");
        return FindVisibleItem(page, "TicketInvoiceHistory") && header
            && header->property("text").toString() == "Historique (2)";
    });
    ASSERT_NE(FindVisibleItem(page, "TicketInvoiceHistory"), nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(FindVisibleItem(page, "PivotHeader")->property("text").toString(), "Historique (2)");
    EXPECT_EQ(FindVisibleItem(page, "IbHistory"), nullptr);
    QQuickItem* grid = FindVisibleItem(page, "HistoryDataGrid");
    ASSERT_NE(grid, nullptr);
    // Cells are created only when the grid is laid out. Their names give the row, then the column,
    // so cell_0_0 is the first cell of the first row.
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(grid, "cell_0_0") != nullptr; }));

    // The ticket row: its commands; the return and correction of the register's own ticket.
    Click(FindVisibleItem(grid, "cell_0_1"));
    // Waits for all five buttons together; the loop after it checks them one by one, so that a
    // failure names the missing button.
    WaitUntil([&] {
        for (const char* name : {"btnOpenRow", "btnPrintTicket", "btnCancelTicket", "btnCreateReturn", "btnRectifyTicket"})
            if (!FindVisibleItem(page, name)) return false;
        return true;
    });
    for (const char* name : {"btnOpenRow", "btnPrintTicket", "btnCancelTicket", "btnCreateReturn", "btnRectifyTicket"})
        EXPECT_NE(FindVisibleItem(page, name), nullptr) << name;
    EXPECT_EQ(FindVisibleItem(page, "btnPrintInvoice"), nullptr);
    Click(FindVisibleItem(page, "btnFilters"));
    WaitUntil([&] { return FindVisibleItem(page, "ItemOrGTINSearch") != nullptr; });
    EXPECT_NE(FindVisibleItem(page, "ItemOrGTINSearch"), nullptr);
    qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QStringLiteral("history-ticket"));

    // The invoice row: print it.
    Click(FindVisibleItem(grid, "cell_1_1"));
    // Both conditions are needed: the ticket's commands gone and the invoice's shown. Otherwise
    // the click below could come while the bar is still changing.
    WaitUntil([&] { return !FindVisibleItem(page, "btnCancelTicket") && FindVisibleItem(page, "btnPrintInvoice"); });
    EXPECT_EQ(FindVisibleItem(page, "btnCancelTicket"), nullptr);
    Click(FindVisibleItem(page, "btnPrintInvoice"));
    // The print runs in the background after the click, so the file is awaited before its name is
    // read.
    ASSERT_TRUE(WaitUntil([&] { return ctx.launcher->files.size() == 1; }));
    EXPECT_EQ(OpenedFile(), "Facture_FV-0001.pdf");
    qml.SavePictures(window, QStringLiteral(TILL_SCREENS_TEST_OUTPUT_DIR), QStringLiteral("history-invoice"));
    // Checked last, so that it covers the warnings of every step above.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
