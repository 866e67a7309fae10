/*
 * Shows a document, ticket or quote, with its lines and totals, and reacts to what the line list
 * raises. SetReceipt is the one way a document enters: it moves the contact handler, feeds the
 * line list and refreshes it. Taps and contact changes then pass the closing and validation tests
 * that apply to them before they open a contact page or run an action of the register's key
 * layout. In consultation mode neither the list's signals nor the contact handler is connected, so
 * the document is only displayed.
 */
#include "ReceiptPageVM.h"

#include "ActionFactory.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "Contact.h"
#include "ContactPages.h"
#include "CustomerScreen.h"
#include "DraftReceipt.h"
#include "Formatting.h"
#include "MainPage.h"
#include "ScreenServices.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

namespace {

inline const QString ContactRemoved = QStringLiteral("Contact supprimé");
inline const QString TicketAlreadyValidated = QStringLiteral("Ce ticket a déjà été validé.");
// The top button's glyphs in the platform icon font: close (read-only view), contact (pane).
inline const QString GlyphClose = QStringLiteral("\ue711");
inline const QString GlyphContact = QStringLiteral("\ue748");

// A null document counts as no ticket, since dynamic_cast of null gives null; callers need no test
// of their own.
bool IsTicket(const IReceipt* document)
{
    return dynamic_cast<const CashRegisterReceiptHeader*>(document) != nullptr;
}

// The closing message when `document` is a ticket and the register must be closed.
bool TicketBlockedByClosing(const IReceipt* document)
{
    // The kind is tested first, so a quote is never held up by a due closing and does not even ask
    // for it.
    if (!IsTicket(document) || !CashRegisterEntries::ClosingRequired()) return false;
    Tools::SimpleError(Config::ClosingMandatory);
    return true;
}

} // namespace

// Tells whether the contact's card may open, and shows the reason itself for a due closing or a
// missing or blocked contact. The register's default contact is refused without a message. The
// closing test comes first, so at most one message appears.
bool ContactCardAllowed(const IReceipt& document)
{
    if (TicketBlockedByClosing(&document)) return false;
    const auto contact = document.Contact();
    if (!contact || contact->Blocked) {
        const QString name = contact ? contact->GlobalName() : QString();
        Tools::SimpleError(Fmt::Format(Config::ContactDeleted, {name}));
        return false;
    }
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    return !(cashRegister && contact->No == cashRegister->defaultContactNo);
}

ReceiptPageVM::ReceiptPageVM(std::shared_ptr<IReceipt> document, IOrderPage* orderPage, bool openInConsultation,
                             QObject* parent)
    : BaseViewModel(parent), orderPage_(orderPage), openInConsultation_(openInConsultation)
{
    // The list gets its parent and its connections before SetReceipt fills it, so signals raised
    // by the first refresh already reach this object.
    lines_.SetParentReceiptPageVM(this);
    // The read-only view's host answers the list itself (its top button closes it).
    if (!openInConsultation_) {
        connect(&lines_, &ReceiptTemplate::salesLineSelectionChanged, this,
                &ReceiptPageVM::OnSalesLineSelectionChanged);
        connect(&lines_, &ReceiptTemplate::salesLineDoubleTapped, this, &ReceiptPageVM::OnSalesLineDoubleTapped);
        connect(&lines_, &ReceiptTemplate::modifyContactClicked, this, &ReceiptPageVM::OnModifyContactClicked);
        connect(&lines_, &ReceiptTemplate::topButtonClicked, this, &ReceiptPageVM::OnTopButtonClicked);
        connect(&lines_, &ReceiptTemplate::ticketChanged, this, &ReceiptPageVM::OnTicketChanged);
    }
    SetReceipt(std::move(document));
}

ReceiptPageVM::~ReceiptPageVM()
{
    // The handler captures this object and the document is shared, so it can live on; a handler
    // left behind would call into a destroyed pane.
    if (receipt_ && contactToken_) receipt_->RemoveContactChangedHandler(contactToken_);
}

void ReceiptPageVM::SetReceipt(std::shared_ptr<IReceipt> document)
{
    // The old document must lose its handler before receipt_ is replaced, because the token
    // belongs to that document. A token of 0 means that no handler is registered.
    if (receipt_ && contactToken_) receipt_->RemoveContactChangedHandler(contactToken_);
    contactToken_ = 0;
    receipt_ = std::move(document);
    // Also done for a null document, so the list lets go of the previous one before the early
    // return.
    lines_.SetParentReceipt(receipt_);
    if (!receipt_) return;
    // The customer screen follows only a ticket being worked on; quotes and read-only views leave
    // it as it is.
    if (!openInConsultation_ && IsTicket(receipt_.get())) CustomerScreen::SetSecondPageTicket(receipt_);
    if (!openInConsultation_)
        contactToken_ = receipt_->AddContactChangedHandler(
            [this](IReceipt&, const ContactChangedEventArgs&) { ContactChanged(); });
    // A validated ticket is shown as it was stored.
    if (!ValidatedTicket() && !openInConsultation_) receipt_->UpdateAmounts();
    lines_.RefreshTicket(-1, true);
}

bool ReceiptPageVM::ValidatedTicket() const
{
    // A quote never counts as validated here, whatever its own flag says. The kind test also
    // covers a null document.
    return IsTicket(receipt_.get()) && receipt_->Validated();
}

// ---- IReceiptPage ----

int ReceiptPageVM::SelectedIndex() const
{
    return lines_.SelectedIndex();
}

void ReceiptPageVM::SetSelectedIndex(int index)
{
    lines_.select(index);
}

std::shared_ptr<IReceiptLine> ReceiptPageVM::SelectedLine() const
{
    return lines_.SelectedLine();
}

int ReceiptPageVM::LineCount() const
{
    return lines_.LineCount();
}

void ReceiptPageVM::UpdateTicket(int selectedIndex, const QString& itemNo, const QString& uom)
{
    lines_.UpdateTicket(selectedIndex, itemNo, uom);
}

void ReceiptPageVM::RefreshTicket()
{
    // The number and the kind; the lines follow the ticket through their own model.
    Q_EMIT receiptChanged();
    // These two properties are announced by name as text, so renaming one means changing the
    // string here too.
    OnPropertyChanged(QStringLiteral("ReceiptContactName"));
    OnPropertyChanged(QStringLiteral("InvoiceDiscountAmountVisibility"));
    Q_EMIT totalsChanged();
}

void ReceiptPageVM::UpdateSecondScreen(int index)
{
    CustomerScreen::UpdateSecondScreen(index);
}

// ---- contact list and card ----

void ReceiptPageVM::OpenContactList()
{
    // The message, if due, has already been shown by the test. An order screen that is null or has
    // no contact frame makes the next step do nothing.
    if (TicketBlockedByClosing(receipt_.get())) return;
    // The contact search results, in the order screen's action frame.
    if (auto* screen = dynamic_cast<IContactOrderScreen*>(orderPage_)) ContactPages::ShowContactList(*screen);
}

void ReceiptPageVM::OpenContactCard()
{
    // The order matters: ContactCardAllowed takes a reference and may show a message, so the null
    // tests come first.
    if (!receipt_ || !orderPage_ || !ContactCardAllowed(*receipt_)) return;
    // The opener is looked up at each call; when none is provided nothing opens.
    if (const auto opener = Services::Find<ContactCardOpener>()) (*opener)(receipt_->Contact(), *orderPage_, IsQuote());
}

// ---- what the line list raises ----

void ReceiptPageVM::OnSalesLineSelectionChanged(int index)
{
    // An index without a line leaves the keys as they were and sends no signal.
    const auto line = lines_.LineAt(index);
    if (!line) return;
    // Starts from the last state, so a line of a type not named below keeps it. A comment gives
    // false and true, a subtotal false and false, an item true and true; after a subtotal, an
    // unnamed type therefore stays at false and false.
    bool commentRelated = commentRelatedKeys_;
    bool addSubtotal = addSubtotalKey_;
    const QString type = line->Type();
    if (type == ReceiptLineTypeTexts::Comment) {
        commentRelated = false;
        addSubtotal = true;
    } else if (type == ReceiptLineTypeTexts::Subtotal) {
        commentRelated = false;
        addSubtotal = false;
    } else if (type == ReceiptLineTypeTexts::Item) {
        commentRelated = true;
        addSubtotal = true;
    }
    commentRelatedKeys_ = commentRelated;
    addSubtotalKey_ = addSubtotal;
    Q_EMIT keyEnablingChanged(commentRelated, addSubtotal);
}

void ReceiptPageVM::OnSalesLineDoubleTapped(int index)
{
    const auto line = lines_.LineAt(index);
    if (!line) return;
    if (TicketBlockedByClosing(receipt_.get())) return;
    // A validated ticket ignores the double tap silently, whereas the top button explains the
    // refusal.
    if (ValidatedTicket()) return;
    const QString type = line->Type();
    if (type == ReceiptLineTypeTexts::Item) RunTrigger(int(LayoutTriggers::onItemLineDoubleClicked));
    else if (type == ReceiptLineTypeTexts::Comment) RunTrigger(int(LayoutTriggers::onCommentLineDoubleClicked));
    else if (type == ReceiptLineTypeTexts::Subtotal) RunTrigger(int(LayoutTriggers::onSubtotalLineDoubleClicked));
}

void ReceiptPageVM::OnModifyContactClicked()
{
    // Returning here keeps the same test in ContactCardAllowed from showing the closing message a
    // second time.
    if (TicketBlockedByClosing(receipt_.get())) return;
    OpenContactCard();
}

void ReceiptPageVM::OnTopButtonClicked()
{
    if (TicketBlockedByClosing(receipt_.get())) return;
    // The contact of a validated ticket must not change, so the list that would choose another one
    // stays shut.
    if (ValidatedTicket()) {
        Tools::SimpleError(TicketAlreadyValidated);
        return;
    }
    OpenContactList();
}

void ReceiptPageVM::OnTicketChanged(int index)
{
    UpdateSecondScreen(index);
}

// Called by the handler SetReceipt registers, so never for a read-only view. On a validated ticket
// the layout's action is skipped.
void ReceiptPageVM::ContactChanged()
{
    if (ValidatedTicket()) return;
    RunTrigger(int(LayoutTriggers::onContactChanged));
}

QString ReceiptPageVM::KeyLayoutText() const
{
    // Quotes and tickets have separate layouts, so the same trigger can run different actions for
    // them. Without a selected register the text is empty.
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    if (!cashRegister) return {};
    return IsQuote() ? cashRegister->draftReceiptKeyLayout : cashRegister->receiptKeyLayout;
}

void ReceiptPageVM::RunTrigger(int trigger)
{
    auto action = CashRegisterActions::GetTriggerAction(KeyLayoutText(), LayoutTriggers(trigger));
    // A layout with no action for this trigger is normal and ends quietly.
    if (!action) return;
    ActionList actions{std::move(action)};
    // The action is started without being waited for, so callers return before it has finished. It
    // gets an empty ButtonSource, as no button was pressed.
    Async::Start(ActionsPerformed(std::move(actions), ButtonSource{}));
}

// ---- shown ----

QString ReceiptPageVM::ReceiptNo() const
{
    return receipt_ ? receipt_->No() : QString();
}

QString ReceiptPageVM::GlyphValue() const
{
    return openInConsultation_ ? GlyphClose : GlyphContact;
}

// The removed-contact text also appears when there is no document at all.
QString ReceiptPageVM::ReceiptContactName() const
{
    const auto contact = receipt_ ? receipt_->Contact() : nullptr;
    return contact ? contact->GlobalName() : ContactRemoved;
}

bool ReceiptPageVM::InvoiceDiscountAmountVisibility() const
{
    // Shown only above 0: a discount of 0 or a negative one hides the line.
    return receipt_ && receipt_->InvoiceDiscountAmount() > 0;
}

QString ReceiptPageVM::TotalText() const
{
    return receipt_ ? receipt_->TTCString() : QString();
}

QString ReceiptPageVM::TotalExclVatText() const
{
    return receipt_ ? receipt_->HTString() : QString();
}

QString ReceiptPageVM::VatText() const
{
    return receipt_ ? receipt_->TVAString() : QString();
}

QString ReceiptPageVM::InvoiceDiscountDesc() const
{
    return receipt_ ? receipt_->InvoiceDiscountAmountInclVatDesc() : QString();
}

QString ReceiptPageVM::InvoiceDiscountText() const
{
    return receipt_ ? receipt_->InvoiceDiscountAmountInclVatStr() : QString();
}

QString ReceiptPageVM::TotalQuantityText() const
{
    return receipt_ ? Fmt::Number(receipt_->TotalQuantity()) : QString();
}

bool ReceiptPageVM::TotalDRMItemsVisible() const
{
    return receipt_ && receipt_->TotalDRMItemsVisibility() == Visibility::Visible;
}

QString ReceiptPageVM::TotalDRMItemsText() const
{
    return receipt_ ? Fmt::Number(receipt_->TotalDRMItems()) : QString();
}

// Registers the maker of the pane and the opener that OpenContactCard looks up. The opener ignores
// its last argument, so a quote and a ticket open the same card.
void ProvideReceiptPanes(Context& context)
{
    context.Provide(std::make_shared<ReceiptPaneMaker>(
        [](std::shared_ptr<IReceipt> document, IOrderPage& orderPage) -> std::shared_ptr<QObject> {
            return std::make_shared<ReceiptPageVM>(std::move(document), &orderPage);
        }));
    // The customer card of a document's contact, in the order screen's action frame.
    context.Provide(
        std::make_shared<ContactCardOpener>([](std::shared_ptr<Contact> contact, IOrderPage& orderPage, bool) {
            // An order screen that does not implement IContactOrderScreen has no place for the
            // card, and nothing is shown.
            if (auto* screen = dynamic_cast<IContactOrderScreen*>(&orderPage))
                ContactPages::ShowContactCard(*screen, std::move(contact));
        }));
}
