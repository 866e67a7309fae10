/*
 * Decides which print and e-mail options a document offers, keeps their check marks consistent,
 * and reports the confirmed choice by signal; it prints nothing itself. The constructor loads the
 * document, its customer and the register, checks the register's defaults, then applies the
 * restrictions, which may undo those defaults. Check marks change through SetChecked, whose rules
 * in Checked and Unchecked call it again for other boxes. A box may stay checked while hidden or
 * disabled, so confirm filters on all three flags.
 */
#include "PrintDialogVM.h"

#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Contact.h"
#include "DraftReceipt.h"
#include "ORCRealmConfig.h"
#include "ReferenceTables.h"
#include "ToolsFormat.h"

#include <optional>

namespace {

const QString kFrance = QStringLiteral("FR");

// The message of the first requirement of an invoice that the card lacks; none when it has all.
std::optional<QString> MissingInvoiceRequirement(const Contact& c, const CashRegister& r, const QString& customerType)
{
    // An entry blocks the invoice only when the card lacks the value and the register demands it.
    struct Requirement {
        bool missing;
        bool required;
        const char* message;
    };
    std::vector<Requirement> requirements;
    // One filled address line out of the two is enough.
    const bool noAddress = (c.Address + c.Address2).isEmpty();
    if (customerType == GetEnumName(ContactTypes::Company)) {
        // Country FR is asked for the registration number, any other code for the VAT number,
        // under the same register setting. An empty country code counts as not FR, so the VAT
        // number is checked.
        requirements = {
            {c.Name.isEmpty(), r.InvoiceMandatoryFieldCompanyName,
             "Impossible d'éditer la facture, le contact ne possède pas de nom."},
            {c.CountryRegionCode == kFrance && c.RegistrationNumber.isEmpty(),
             r.InvoiceMandatoryFieldCompanyRegistrationNumber,
             "Impossible d'éditer la facture, le contact ne possède pas de n° de SIREN."},
            {c.CountryRegionCode != kFrance && c.VatRegistrationNo.isEmpty(),
             r.InvoiceMandatoryFieldCompanyRegistrationNumber,
             "Impossible d'éditer la facture, le contact ne possède pas de n° de TVA intracommunautaire."},
            {noAddress, r.InvoiceMandatoryFieldCompanyAddress,
             "Impossible d'éditer la facture, le contact ne possède pas d'adresse."},
            {c.PostCode.isEmpty(), r.InvoiceMandatoryFieldCompanyPostCode,
             "Impossible d'éditer la facture, le contact ne possède pas de code postal."},
            {c.City.isEmpty(), r.InvoiceMandatoryFieldCompanyCity,
             "Impossible d'éditer la facture, le contact ne possède pas de ville."},
            {c.CountryRegionCode.isEmpty(), r.InvoiceMandatoryFieldCompanyCountry,
             "Impossible d'éditer la facture, le contact ne possède pas de pays."},
        };
    } else if (customerType == GetEnumName(ContactTypes::Person)) {
        requirements = {
            {c.Surname.isEmpty(), r.InvoiceMandatoryFieldPersonName,
             "Impossible d'éditer la facture, le contact ne possède pas de nom."},
            {noAddress, r.InvoiceMandatoryFieldPersonAddress,
             "Impossible d'éditer la facture, le contact ne possède pas d'adresse."},
            {c.PostCode.isEmpty(), r.InvoiceMandatoryFieldPersonPostCode,
             "Impossible d'éditer la facture, le contact ne possède pas de code postal."},
            {c.City.isEmpty(), r.InvoiceMandatoryFieldPersonCity,
             "Impossible d'éditer la facture, le contact ne possède pas de ville."},
            {c.CountryRegionCode.isEmpty(), r.InvoiceMandatoryFieldPersonCountry,
             "Impossible d'éditer la facture, le contact ne possède pas de pays."},
        };
    }
    // The order of the entries picks the message: a company lacking both name and city is told
    // about the name only. A customer type that is neither company nor person has no entries and
    // so lacks nothing.
    for (const auto& requirement : requirements)
        if (requirement.missing && requirement.required) return QString::fromUtf8(requirement.message);
    return std::nullopt;
}

} // namespace

// ---- PrintOptionBox ----

PrintOptionBox::PrintOptionBox(PrintingOptions option, QString text, QObject* parent)
    : QObject(parent), option_(option), text_(std::move(text))
{
}

// Leaves the box's own flag alone; PrintDialogVM receives the request and may refuse it or change
// other boxes.
void PrintOptionBox::toggle(bool checked)
{
    Q_EMIT toggleRequested(checked);
}

// The field is one of the box's own flags, passed by reference. The signal goes out only on a real
// change.
void PrintOptionBox::Set(bool& field, bool value)
{
    if (field == value) return;
    field = value;
    Q_EMIT changed();
}

// ---- PrintDialogVM ----

PrintDialogVM::PrintDialogVM(QString ticketNo, DocumentKind kind, bool syncRequired, QObject* parent)
    : QObject(parent), ticketNo_(std::move(ticketNo)), syncRequired_(syncRequired)
{
    const bool quote = kind == DocumentKind::Quote;
    boxes_ = {
        new PrintOptionBox(PrintingOptions::DoNotPrint, QStringLiteral("Ne rien imprimer"), this),
        new PrintOptionBox(PrintingOptions::PrintTicket, QStringLiteral("Imprimer le ticket"), this),
        new PrintOptionBox(PrintingOptions::PrintInvoice,
                           quote ? QStringLiteral("Imprimer le devis") : QStringLiteral("Imprimer la facture"), this),
        new PrintOptionBox(PrintingOptions::SendByEmailReceipt, QStringLiteral("Envoyer le ticket par e-mail"), this),
        new PrintOptionBox(PrintingOptions::SendByEmailInvoice,
                           quote ? QStringLiteral("Envoyer le devis par e-mail")
                                 : QStringLiteral("Envoyer la facture par e-mail"),
                           this),
    };
    for (auto* box : boxes_)
        connect(box, &PrintOptionBox::toggleRequested, this, [this, box](bool checked) { SetChecked(box, checked); });

    // The document and its customer.
    using Store::Field;
    auto db = ORCRealmConfig::realm();
    using H = CashRegisterReceiptHeader;
    // Both kinds are looked up under the same number; the contact comes from the draft for a quote
    // and from the receipt header otherwise.
    const auto ticket = db->All<H>().Where(Field(&H::No) == ticketNo_).First();
    const auto draft = db->All<DraftReceipt>().Where(Field(&DraftReceipt::No) == ticketNo_).First();
    if (quote) contact_ = draft ? draft->Contact.Shared() : nullptr;
    else contact_ = ticket ? ticket->Contact.Shared() : nullptr;
    title_ = quote ? QStringLiteral("Imprimer / envoyer le devis") : QStringLiteral("Imprimer le ticket");

    register_ = CashRegister::GetCashRegisterSelected(db);
    // The default customer is looked up only with a register; while no number is stored,
    // IsDefaultCustomer answers false.
    if (register_)
        if (const auto walkIn = Contact::GetDefault(db)) defaultCustomerNo_ = walkIn->No;
    const bool customer = contact_ && !IsDefaultCustomer();

    // The register's defaults.
    if (register_ && register_->defaultPrintInvoice && customer) SetChecked(PrintInvoice(), true);
    if (register_ && register_->defaultPrintReceipt) SetChecked(PrintReceipt(), true);
    // The blank test comes first because CheckContactEmail shows an error for a bad address, which
    // a customer without any address should not cause on opening.
    if (register_ && customer && !contact_->EMail.trimmed().isEmpty()) {
        if (register_->defaultSendReceiptByEMail == u"Invoice" && CheckContactEmail())
            SetChecked(SendByMailInvoice(), true);
        else if (register_->defaultSendReceiptByEMail == u"Receipt" && CheckContactEmail())
            SetChecked(SendByMailReceipt(), true);
    }

    // What applies to the customer and the document.
    if (contact_) {
        // An address made only of spaces counts as none.
        const bool noMail = IsDefaultCustomer() || contact_->Blocked || contact_->EMail.trimmed().isEmpty();
        SendByMailReceipt()->Set(SendByMailReceipt()->shown_, !noMail);
        SendByMailInvoice()->Set(SendByMailInvoice()->shown_, !noMail);
        PrintInvoice()->Set(PrintInvoice()->shown_, !IsDefaultCustomer());
        // Runs after the defaults so that it can uncheck an invoice box they have just checked.
        CheckContactInvoiceRequirements();
    } else {
        SendByMailReceipt()->Set(SendByMailReceipt()->shown_, false);
        SendByMailInvoice()->Set(SendByMailInvoice()->shown_, false);
    }
    DoNotPrint()->Set(DoNotPrint()->shown_, !((ticket && ticket->Validated) || quote));
    // Has to follow the customer rules because it overrides them: a quote for the default customer
    // shows its print box again after it was hidden above.
    if (quote) {
        PrintReceipt()->Set(PrintReceipt()->shown_, false);
        SendByMailReceipt()->Set(SendByMailReceipt()->shown_, false);
        PrintInvoice()->Set(PrintInvoice()->shown_, true);
    }
    if (!register_ || register_->printReceiptLayout.isEmpty()) PrintReceipt()->Set(PrintReceipt()->shown_, false);

    PrintOptionBox* single = nullptr;
    int shown = 0;
    // Keeps the last visible box; it is used only if the count ends at one.
    for (auto* box : boxes_)
        if (box->Shown()) {
            ++shown;
            single = box;
        }
    // A quote whose customer has no e-mail address leaves only its print box visible, so that box
    // starts checked. If it is disabled, confirm still leaves it out.
    if (shown == 1) SetChecked(single, true);
}

QUrl PrintDialogVM::Source()
{
    return QUrl(QStringLiteral("qrc:/Till/Printing/PrintDialog.qml"));
}

bool PrintDialogVM::IsDefaultCustomer() const
{
    return contact_ && !defaultCustomerNo_.isNull() && contact_->No == defaultCustomerNo_;
}

void PrintDialogVM::SetChecked(PrintOptionBox* box, bool checked)
{
    // Ends the mutual calls between the rules: a box already in the wanted state triggers nothing
    // more.
    if (box->checked_ == checked) return;
    // The flag changes before the rules run, because Unchecked reads the flags to see whether
    // anything is left.
    box->Set(box->checked_, checked);
    if (checked) Checked(box);
    else Unchecked(box);
}

void PrintDialogVM::Checked(PrintOptionBox* box)
{
    switch (box->Option()) {
    case PrintingOptions::DoNotPrint:
        // Clearing the last of these makes Unchecked ask for DoNotPrint again, which has no effect
        // since it is already checked.
        for (auto* other : {PrintReceipt(), PrintInvoice(), SendByMailReceipt(), SendByMailInvoice()})
            SetChecked(other, false);
        break;
    case PrintingOptions::PrintTicket:
    case PrintingOptions::PrintInvoice: SetChecked(DoNotPrint(), false); break;
    case PrintingOptions::SendByEmailReceipt:
    case PrintingOptions::SendByEmailInvoice:
        if (CheckContactEmail()) {
            SetChecked(DoNotPrint(), false);
            // The two e-mail options exclude each other. The new box is already checked, so
            // clearing the other does not bring DoNotPrint back.
            SetChecked(box == SendByMailReceipt() ? SendByMailInvoice() : SendByMailReceipt(), false);
        } else {
            // With a bad address the box is cleared again; if no other option is checked,
            // Unchecked makes sure DoNotPrint is.
            SetChecked(box, false);
        }
        break;
    }
}

void PrintDialogVM::Unchecked(PrintOptionBox* box)
{
    // DoNotPrint may be cleared with nothing else checked; without this return it would be checked
    // again at once. confirm covers the empty choice.
    if (box == DoNotPrint()) return;
    const bool none = !PrintInvoice()->Checked() && !PrintReceipt()->Checked() && !SendByMailInvoice()->Checked()
        && !SendByMailReceipt()->Checked();
    if (none) SetChecked(DoNotPrint(), true);
}

// Also updates the error display: a valid address hides an earlier message, an invalid one or a
// missing contact shows it.
bool PrintDialogVM::CheckContactEmail()
{
    const QString address = contact_ ? contact_->EMail : QString();
    const bool valid = Tools::CheckEmail(address);
    errorMsgVisible_ = !valid;
    if (!valid)
        errorMsg_ = QStringLiteral("L'adresse e-mail du contact est incorrecte : %1").arg(address)
            + QStringLiteral("\n Veuillez vérifier les informations du contact.");
    Q_EMIT messagesChanged();
    return valid;
}

void PrintDialogVM::CheckContactInvoiceRequirements()
{
    if (!contact_ || IsDefaultCustomer() || !register_) return;
    using Store::Field;
    const auto salutation = ORCRealmConfig::realm()
                                ->All<Salutation>()
                                .Where(Field(&Salutation::Code) == contact_->SalutationCode)
                                .First();
    // The customer type comes from the salutation; without one no requirement can be chosen and
    // the invoice stays available.
    if (!salutation) return;
    const auto missing = MissingInvoiceRequirement(*contact_, *register_, salutation->CustomerType);
    if (!missing) return;
    cannotSendInvoiceMsg_ = *missing;
    cannotSendInvoiceMsgVisible_ = true;
    Q_EMIT messagesChanged();
    for (auto* box : {PrintInvoice(), SendByMailInvoice()}) {
        // Goes through SetChecked so that DoNotPrint returns if the invoice was the only choice.
        SetChecked(box, false);
        box->Set(box->enabled_, false);
    }
}

void PrintDialogVM::confirm()
{
    // Starts from nothing, so a second confirm does not repeat the options of the first.
    actionsResult_.clear();
    // A register default may have checked the receipt box although no layout exists; that box is
    // hidden and must not count.
    for (auto* box : boxes_)
        if (box->Checked() && box->Shown() && box->Enabled()) actionsResult_.push_back(box->Option());
    // Receivers get at least one option, even when DoNotPrint is hidden or was cleared by hand.
    if (actionsResult_.empty()) actionsResult_.push_back(PrintingOptions::DoNotPrint);
    Q_EMIT printDialogConfirmResult(PrintDialogConfirmResultEventArgs(actionsResult_, ticketNo_, syncRequired_));
}

void PrintDialogVM::cancel()
{
    Q_EMIT printDialogCancelResult();
}

void PrintDialogVM::closing()
{
    Q_EMIT printDialogClosingResult();
}
