// The print and send options on a real store file: what is checked, shown and enabled for the
// document's customer and the register's settings, the rules between the boxes, and what a
// confirmation gives.

#include "PrintDialogVM.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "RecordSupport.h"
#include "ReferenceTables.h"
#include "StoreTestFixture.h"

#include <QSignalSpy>

#include <functional>

namespace {

using Kind = PrintDialogVM::DocumentKind;
using O = PrintingOptions;

// Gives each test a store holding a selected register, a company and a person salutation, and the
// register's default customer. Tests then adjust the register with Settings, store a ticket or a
// quote, and only then make the view model, whose constructor reads all of this.
class PrintDialogVMTest : public StoreTest {
public:
    void SetUp() override
    {
        db->Write([&] {
            reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            reg->IsSelect = true;
            reg->defaultContactNo = QStringLiteral("COMPTOIR");
            reg->printReceiptLayout = QStringLiteral(R"({"sections":[]})");
            // Keeps the record that Add returns, since Settings later changes the stored register
            // through `reg`.
            reg = db->Add(reg);
            // The salutation's CustomerType decides which invoice requirements apply to a contact:
            // "STE" leads to the company ones, "M" to the person ones.
            for (const auto& [code, type] : {std::pair{"STE", "Company"}, std::pair{"M", "Person"}}) {
                auto salutation = std::make_shared<Salutation>();
                salutation->Id = NewGuid();
                salutation->Code = code;
                salutation->CustomerType = type;
                db->Add(salutation);
            }
            // Runs inside the open transaction, so AddContact takes its direct branch. The number
            // matches defaultContactNo, which is what makes this contact the default customer.
            walkIn = AddContact("COMPTOIR", "");
        });
    }

    // A contact of salutation "STE" (a company) with a complete card unless `change` says
    // otherwise.
    std::shared_ptr<Contact> AddContact(const char* no, const char* email,
                                        const std::function<void(Contact&)>& change = {})
    {
        auto c = std::make_shared<Contact>();
        c->Id = NewGuid();
        c->No = no;
        c->SalutationCode = QStringLiteral("STE");
        c->Name = QStringLiteral("Boulangerie Durand");
        c->Surname = QStringLiteral("Durand");
        c->Address = QStringLiteral("3 rue des Lilas");
        c->PostCode = QStringLiteral("69002");
        c->City = QStringLiteral("Lyon");
        c->CountryRegionCode = QStringLiteral("FR");
        c->RegistrationNumber = QStringLiteral("123456789");
        c->VatRegistrationNo = QStringLiteral("FR12123456789");
        c->EMail = QString::fromUtf8(email);
        // Applied after the defaults and before storing, so a test can clear or replace any field
        // of the complete card.
        if (change) change(*c);
        // Inside a transaction the contact is added directly; otherwise it gets a transaction of
        // its own. This lets SetUp and the tests share the helper without nesting Write.
        if (db->IsInTransaction()) return db->Add(c);
        db->Write([&] { c = db->Add(c); });
        return c;
    }
    void Settings(const std::function<void(CashRegister&)>& change)
    {
        db->Write([&] { change(*reg); });
    }
    // A stored ticket numbered "T000042" of `contact`.
    void Ticket(const std::shared_ptr<Contact>& contact, bool validated = true)
    {
        // The number is fixed, so a test that stores several tickets removes the earlier one
        // first. A null contact gives a ticket without customer, and an unvalidated ticket is one
        // that may still offer "do not print".
        db->Write([&] {
            auto t = std::make_shared<CashRegisterReceiptHeader>();
            t->No = QStringLiteral("T000042");
            t->Contact = contact;
            t->Validated = validated;
            db->Add(t);
        });
    }
    void Quote(const std::shared_ptr<Contact>& contact)
    {
        // A quote is a DraftReceipt, a different record type from the ticket, so the view model
        // must be made with Kind::Quote and this number to find it.
        db->Write([&] {
            auto q = std::make_shared<DraftReceipt>();
            q->No = QStringLiteral("D000007");
            q->Contact = contact;
            db->Add(q);
        });
    }

    // Initialised while the fixture is constructed, after its StoreTest base, so SetUp can already
    // write to it.
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::shared_ptr<CashRegister> reg;
    std::shared_ptr<Contact> walkIn;
};

// The boxes as a text: one letter per box in display order (N do not print, R receipt,
// I invoice, r receipt by e-mail, i invoice by e-mail), upper case when checked, "-" when hidden,
// "/" after a disabled one.
std::string Boxes(const PrintDialogVM& vm)
{
    // Matched by index with PrintOptionsList, so the order must stay the display order. The e-mail
    // boxes are m for the receipt and f for the invoice: "-RImF" means "do not print" hidden, both
    // prints checked, receipt e-mail unchecked, invoice e-mail checked.
    const char letters[] = {'n', 'r', 'i', 'm', 'f'};
    std::string out;
    for (std::size_t i = 0; i < vm.PrintOptionsList().size(); ++i) {
        const auto* box = vm.PrintOptionsList()[i];
        // Hidden wins over checked, so a box that is checked but hidden still reads "-"; tests
        // that care ask the box for Checked() as well.
        out += !box->Shown() ? '-' : box->Checked() ? char(std::toupper(letters[i])) : letters[i];
        // The slash also follows a hidden box: "--I/--/" is two hidden boxes, a checked but
        // disabled invoice, a hidden box, and one that is hidden and disabled.
        if (!box->Enabled()) out += '/';
    }
    return out;
}

std::vector<O> Confirm(PrintDialogVM& vm)
{
    std::vector<O> heard;
    // The slot writes to the local `heard`, so it is disconnected before returning; a later
    // confirm() on the same view model would otherwise write to a dead variable. The connection is
    // direct, so `heard` is filled by the time confirm() returns.
    const auto connection = QObject::connect(
        &vm, &PrintDialogVM::printDialogConfirmResult,
        [&](const PrintDialogConfirmResultEventArgs& args) { heard = args.printingOptions; });
    vm.confirm();
    QObject::disconnect(connection);
    // The signal and ActionsResult must carry the same list. A signal that was never raised would
    // leave `heard` empty and fail here too, as a confirmation gives at least DoNotPrint.
    EXPECT_EQ(heard, vm.ActionsResult());
    return heard;
}

TEST_F(PrintDialogVMTest, PreparationFollowsTheCustomerAndTheRegister)
{
    // Letters: n do not print, r receipt, i invoice, m receipt by e-mail, f invoice by e-mail.
    const auto customer = AddContact("CT1", "achats@durand.fr");
    const auto blocked = AddContact("CT2", "compta@martin.fr", [](Contact& c) { c.Blocked = true; });
    struct Case {
        const char* name;
        std::shared_ptr<Contact> contact;
        bool validated;
        bool printReceipt, printInvoice;
        const char* sendByEmail;
        bool layout;
        const char* boxes;
    };
    // In the row "customer", the ticket is validated and the register asks for both prints and the
    // invoice by e-mail, which gives "-RImF". In "walk-in without layout", the register asks for
    // the receipt, but its box is hidden without a layout; the open ticket then has only "do not
    // print" to show, hence "N----".
    const Case cases[] = {
        // The default customer: no invoice nor e-mail; only the receipt is pre-checked.
        {"walk-in", walkIn, true, true, true, "Receipt", true, "-R---"},
        // Without layout, on the ticket being paid: only "do not print" is left, so it is checked.
        {"walk-in without layout", walkIn, false, true, false, "", false, "N----"},
        // An open ticket may print nothing.
        {"open ticket", walkIn, false, false, false, "", true, "nr---"},
        {"customer", customer, true, true, true, "Invoice", true, "-RImF"},
        {"customer, receipt by e-mail", customer, true, false, false, "Receipt", true, "-riMf"},
        // A blocked customer gets no e-mail, even pre-checked by the register.
        {"blocked", blocked, true, false, false, "Receipt", true, "-ri--"},
        // Without customer the invoice stays offered, the e-mails are not.
        {"no contact", nullptr, true, false, true, "Receipt", true, "-ri--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores T000042 again; without the removal the view model could find the ticket
        // of an earlier case.
        db->Write([&] { db->RemoveAll<CashRegisterReceiptHeader>(); });
        Ticket(c.contact, c.validated);
        Settings([&](CashRegister& r) {
            r.defaultPrintReceipt = c.printReceipt;
            r.defaultPrintInvoice = c.printInvoice;
            r.defaultSendReceiptByEMail = QString::fromUtf8(c.sendByEmail);
            r.printReceiptLayout = c.layout ? QStringLiteral(R"({"sections":[]})") : QString();
        });
        PrintDialogVM vm(QStringLiteral("T000042"), Kind::Ticket, false);
        EXPECT_EQ(vm.Title(), "Imprimer le ticket");
        EXPECT_EQ(Boxes(vm), c.boxes);
    }
}

TEST_F(PrintDialogVMTest, AQuoteOffersItsPrintAndItsEmail)
{
    Quote(AddContact("CT1", "achats@durand.fr"));
    Settings([](CashRegister& r) { r.defaultPrintReceipt = true; }); // checked, then hidden
    PrintDialogVM vm(QStringLiteral("D000007"), Kind::Quote, true);
    EXPECT_EQ(vm.Title(), "Imprimer / envoyer le devis");
    EXPECT_EQ(vm.PrintInvoice()->Text(), "Imprimer le devis");
    EXPECT_EQ(vm.SendByMailInvoice()->Text(), "Envoyer le devis par e-mail");
    // "Do not print" and both receipt boxes are hidden; the quote's print and e-mail reuse the
    // invoice boxes, and neither is pre-checked.
    EXPECT_EQ(Boxes(vm), "--i-f");
    EXPECT_TRUE(vm.PrintReceipt()->Checked());

    // The hidden receipt box does not print the quote as a ticket.
    std::optional<PrintDialogConfirmResultEventArgs> heard;
    // Connected by hand instead of through Confirm because the number and the sync flag are
    // checked too. The optional tells a signal that was not raised from one with default values.
    QObject::connect(&vm, &PrintDialogVM::printDialogConfirmResult,
                     [&](const PrintDialogConfirmResultEventArgs& args) { heard = args; });
    vm.confirm();
    ASSERT_TRUE(heard);
    // The receipt box is the only one checked and it is hidden, so the filter leaves nothing and
    // DoNotPrint stands in.
    EXPECT_EQ(heard->printingOptions, std::vector<O>{O::DoNotPrint});
    EXPECT_EQ(heard->ticketNo, "D000007");
    EXPECT_TRUE(heard->syncRequired);
}

TEST_F(PrintDialogVMTest, ConfirmationRunsOnlyTheBoxesVisibleAndEnabled)
{
    // A blocked customer with the e-mail pre-checked by the register: hidden, so not sent.
    const auto blocked = AddContact("CT2", "compta@martin.fr", [](Contact& c) { c.Blocked = true; });
    Ticket(blocked);
    Settings([](CashRegister& r) { r.defaultSendReceiptByEMail = QStringLiteral("Receipt"); });
    PrintDialogVM hidden(QStringLiteral("T000042"), Kind::Ticket, false);
    // Preparation leaves the register's check on the hidden box; it is the confirmation that drops
    // it.
    EXPECT_TRUE(hidden.SendByMailReceipt()->Checked());
    EXPECT_EQ(Confirm(hidden), std::vector<O>{O::DoNotPrint});

    // Both prints and one e-mail, in display order.
    db->Write([&] { blocked->Blocked = false; });
    // A new view model is needed, because the boxes were prepared for the blocked customer when
    // `hidden` was constructed.
    PrintDialogVM shown(QStringLiteral("T000042"), Kind::Ticket, false);
    shown.SetChecked(shown.PrintInvoice(), true);
    shown.SetChecked(shown.PrintReceipt(), true);
    // The invoice was checked before the receipt, yet the result follows the display order. The
    // e-mail comes from the register's "Receipt" default, set above and now visible.
    EXPECT_EQ(Confirm(shown), (std::vector<O>{O::PrintTicket, O::PrintInvoice, O::SendByEmailReceipt}));

    // Nothing checked gives exactly "do not print".
    for (auto* box : {shown.PrintReceipt(), shown.PrintInvoice(), shown.SendByMailReceipt()})
        shown.SetChecked(box, false);
    EXPECT_TRUE(shown.DoNotPrint()->Checked()); // hidden: a validated ticket
    EXPECT_EQ(Confirm(shown), std::vector<O>{O::DoNotPrint});

    // A quote whose only box is the invoice, refused for the card: checked, but disabled.
    Settings([](CashRegister& r) { r.InvoiceMandatoryFieldCompanyRegistrationNumber = true; });
    Quote(AddContact("CT3", "", [](Contact& c) { c.RegistrationNumber.clear(); }));
    PrintDialogVM refused(QStringLiteral("D000007"), Kind::Quote, false);
    // The register does not ask for a printed invoice here: the box is checked because it is the
    // only one shown. With no e-mail address, the invoice e-mail is hidden, and it is disabled as
    // well by the refusal.
    EXPECT_EQ(Boxes(refused), "--I/--/");
    EXPECT_EQ(Confirm(refused), std::vector<O>{O::DoNotPrint});

    // Cancelling and closing are separate signals, each raised by its own method: one call to each
    // must count exactly once, even on a view model that has already confirmed.
    QSignalSpy cancelled(&shown, &PrintDialogVM::printDialogCancelResult);
    QSignalSpy closed(&shown, &PrintDialogVM::printDialogClosingResult);
    shown.cancel();
    shown.closing();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(PrintDialogVMTest, OneEmailAtMostAndDoNotPrintExcludesTheRest)
{
    // An unvalidated ticket keeps "do not print" visible, so its changes can be read in the text
    // of the boxes.
    Ticket(AddContact("CT1", "achats@durand.fr"), false);
    PrintDialogVM vm(QStringLiteral("T000042"), Kind::Ticket, false);
    // The steps below build on each other from this state, so the test stops here if it is wrong.
    ASSERT_EQ(Boxes(vm), "nrimf");
    vm.SetChecked(vm.SendByMailReceipt(), true);
    vm.SetChecked(vm.SendByMailInvoice(), true);
    // Checking the invoice e-mail has unchecked the receipt e-mail: nrimf, then nriMf, then nrimF.
    EXPECT_EQ(Boxes(vm), "nrimF");
    vm.SetChecked(vm.PrintReceipt(), true);
    vm.SetChecked(vm.PrintInvoice(), true);
    // The limit of one applies to the e-mails only; both prints can join the checked e-mail.
    EXPECT_EQ(Boxes(vm), "nRImF");
    vm.SetChecked(vm.DoNotPrint(), true);
    // One check clears three outputs at once, and the next step shows the reverse: checking any
    // output clears "do not print".
    EXPECT_EQ(Boxes(vm), "Nrimf");
    vm.SetChecked(vm.PrintReceipt(), true);
    EXPECT_EQ(Boxes(vm), "nRimf");
    // Unchecking the last output checks "do not print" again.
    vm.SetChecked(vm.PrintReceipt(), false);
    EXPECT_EQ(Boxes(vm), "Nrimf");
}

TEST_F(PrintDialogVMTest, AnInvalidEmailAddressIsShownAndItsBoxUnchecksItself)
{
    // A display name with the address in angle brackets is refused; the bare address alone would
    // be valid.
    Ticket(AddContact("CT1", "Jean <jean@durand.fr>"), false);
    Settings([](CashRegister& r) { r.defaultSendReceiptByEMail = QStringLiteral("Receipt"); });
    PrintDialogVM vm(QStringLiteral("T000042"), Kind::Ticket, false);
    // The register asks for the receipt by e-mail, but the invalid address takes the check away
    // during preparation. The boxes stay visible and enabled, unlike those of a contact without
    // address.
    EXPECT_EQ(Boxes(vm), "nrimf"); // not pre-checked
    EXPECT_TRUE(vm.ErrorMsgVisible());
    // Checked first so that one output remains when the e-mail boxes uncheck themselves; with none
    // left, "do not print" would be checked and the text below would be "Nrimf".
    vm.SetChecked(vm.PrintReceipt(), true);
    for (auto* box : {vm.SendByMailReceipt(), vm.SendByMailInvoice()}) {
        vm.SetChecked(box, true);
        EXPECT_FALSE(box->Checked());
    }
    EXPECT_EQ(Boxes(vm), "nRimf");
    EXPECT_TRUE(vm.ErrorMsgVisible());
    EXPECT_EQ(vm.ErrorMsg(),
              "L'adresse e-mail du contact est incorrecte : Jean <jean@durand.fr>\n"
              " Veuillez vérifier les informations du contact.");
}

TEST_F(PrintDialogVMTest, AnInvoiceNeedsWhatTheRegisterRequiresOfTheCard)
{
    Settings([](CashRegister& r) {
        // Pre-checking the invoice makes a refusal visible in the boxes: "I" when it is allowed,
        // "i/" when it is refused.
        r.defaultPrintInvoice = true;
        // Every requirement is on, so the first missing field in the order of the checks decides
        // the message. The person's list below has no registration number, which is why a person
        // without SIREN passes.
        r.InvoiceMandatoryFieldCompanyName = r.InvoiceMandatoryFieldCompanyRegistrationNumber =
            r.InvoiceMandatoryFieldCompanyAddress = r.InvoiceMandatoryFieldCompanyPostCode =
                r.InvoiceMandatoryFieldCompanyCity = r.InvoiceMandatoryFieldCompanyCountry = true;
        r.InvoiceMandatoryFieldPersonName = r.InvoiceMandatoryFieldPersonAddress =
            r.InvoiceMandatoryFieldPersonPostCode = r.InvoiceMandatoryFieldPersonCity =
                r.InvoiceMandatoryFieldPersonCountry = true;
    });
    const auto person = [](Contact& c) { c.SalutationCode = QStringLiteral("M"); };
    struct Case {
        const char* name;
        std::function<void(Contact&)> change;
        const char* message; // empty: the invoice is allowed
    };
    // The rows alter a complete company card. One address line is enough, be it the first or the
    // second. A salutation that is not in the store is neither company nor person, so nothing is
    // required of it, not even a name.
    const Case cases[] = {
        {"company without name", [](Contact& c) { c.Name.clear(); },
         "Impossible d'éditer la facture, le contact ne possède pas de nom."},
        {"French company without SIREN", [](Contact& c) { c.RegistrationNumber.clear(); },
         "Impossible d'éditer la facture, le contact ne possède pas de n° de SIREN."},
        {"foreign company without VAT number",
         [](Contact& c) {
             // Outside France the VAT number is asked for instead of the SIREN, so the
             // RegistrationNumber still on the card does not help.
             c.CountryRegionCode = QStringLiteral("BE");
             c.VatRegistrationNo.clear();
         },
         "Impossible d'éditer la facture, le contact ne possède pas de n° de TVA intracommunautaire."},
        {"company without address nor country: the VAT number first",
         [](Contact& c) {
             // A blank country counts as not French, so the missing VAT number is reported before
             // the country. The row that clears only the country keeps its VAT number and
             // therefore gets as far as the country message.
             c.CountryRegionCode.clear();
             c.VatRegistrationNo.clear();
         },
         "Impossible d'éditer la facture, le contact ne possède pas de n° de TVA intracommunautaire."},
        {"company with a second address line only", [](Contact& c) { c.Address.clear(), c.Address2 = "Bât. B"; }, ""},
        {"company without address", [](Contact& c) { c.Address.clear(); },
         "Impossible d'éditer la facture, le contact ne possède pas d'adresse."},
        {"company without post code", [](Contact& c) { c.PostCode.clear(); },
         "Impossible d'éditer la facture, le contact ne possède pas de code postal."},
        {"company without city", [](Contact& c) { c.City.clear(); },
         "Impossible d'éditer la facture, le contact ne possède pas de ville."},
        {"company without country", [](Contact& c) { c.CountryRegionCode.clear(); },
         "Impossible d'éditer la facture, le contact ne possède pas de pays."},
        {"person without surname, named",
         [&](Contact& c) {
             // Name is still filled in on this card: a person is judged by Surname, a company by
             // Name.
             person(c);
             c.Surname.clear();
         },
         "Impossible d'éditer la facture, le contact ne possède pas de nom."},
        {"person without SIREN", [&](Contact& c) { person(c), c.RegistrationNumber.clear(); }, ""},
        {"person without country",
         [&](Contact& c) {
             person(c);
             c.CountryRegionCode.clear();
         },
         "Impossible d'éditer la facture, le contact ne possède pas de pays."},
        {"unknown salutation", [](Contact& c) { c.SalutationCode = "XX", c.Name.clear(); }, ""},
    };
    // The contacts of earlier cases stay in the store, so each one needs its own number: CT1, CT2
    // and so on.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->Write([&] { db->RemoveAll<CashRegisterReceiptHeader>(); });
        // The temporary byte array behind constData() lives until the end of the whole statement,
        // so the pointer is valid throughout AddContact. The empty address hides both e-mail
        // boxes.
        Ticket(AddContact(QStringLiteral("CT%1").arg(++number).toUtf8().constData(), "", c.change));
        PrintDialogVM vm(QStringLiteral("T000042"), Kind::Ticket, false);
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(vm.CannotSendInvoiceMsgVisible(), !message.isEmpty());
        // An allowed invoice must leave the message empty, not merely hidden.
        EXPECT_EQ(vm.CannotSendInvoiceMsg(), message);
        // Allowed, the register's check stays: "-rI--". Refused, the check is removed and both
        // invoice boxes are disabled, the hidden e-mail one included: "-ri/--/".
        EXPECT_EQ(Boxes(vm), message.isEmpty() ? "-rI--" : "-ri/--/");
    }
    // Without the register's requirement the same card may have its invoice.
    Settings([](CashRegister& r) { r.InvoiceMandatoryFieldCompanyRegistrationNumber = false; });
    db->Write([&] { db->RemoveAll<CashRegisterReceiptHeader>(); });
    // The same card as in the row "French company without SIREN", so the only difference is the
    // requirement switched off just above. The other requirements stay on and the card meets them.
    Ticket(AddContact("CT99", "", [](Contact& c) { c.RegistrationNumber.clear(); }));
    PrintDialogVM allowed(QStringLiteral("T000042"), Kind::Ticket, false);
    EXPECT_FALSE(allowed.CannotSendInvoiceMsgVisible());
    EXPECT_EQ(Boxes(allowed), "-rI--");
}

} // namespace
