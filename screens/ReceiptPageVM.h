#pragma once
// The receipt pane of the order screen: the open ticket or quote with its line list
// (ReceiptTemplate), its totals and its contact. It is the order screen's IReceiptPage: the
// keys' action lists run on it (ActionsPerformed), the layout triggers of the line double tap
// and the contact change run from it, it opens the customer list and card, tells the order
// screen which keys the selected line allows, and feeds the customer screen.
//
// Made for the order screen by the context's ReceiptPaneMaker (ProvideReceiptPanes); the
// read-only ticket view makes one with `openInConsultation` and no order screen.
//
// A validated ticket is never changed from the pane: putting it in does not recompute it, and
// its action runs, moves, selections and double taps change nothing.

#include "BaseViewModel.h"
#include "Context.h"
#include "OrderAction.h"
#include "ReceiptTemplate.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

struct Contact;

class ReceiptPageVM : public BaseViewModel, public IReceiptPage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the order screen")
    Q_PROPERTY(ReceiptTemplate* lines READ Lines CONSTANT)
    Q_PROPERTY(QString receiptNo READ ReceiptNo NOTIFY receiptChanged)
    Q_PROPERTY(bool isQuote READ IsQuote NOTIFY receiptChanged)
    Q_PROPERTY(bool openInConsultation READ OpenInConsultation CONSTANT)
    Q_PROPERTY(QString glyphValue READ GlyphValue CONSTANT)
    Q_PROPERTY(QString receiptContactName READ ReceiptContactName NOTIFY receiptContactNameChanged)
    Q_PROPERTY(bool invoiceDiscountAmountVisibility READ InvoiceDiscountAmountVisibility NOTIFY
                   invoiceDiscountAmountVisibilityChanged)
    // The totals shown under the lines.
    Q_PROPERTY(QString totalText READ TotalText NOTIFY totalsChanged)
    Q_PROPERTY(QString totalExclVatText READ TotalExclVatText NOTIFY totalsChanged)
    Q_PROPERTY(QString vatText READ VatText NOTIFY totalsChanged)
    Q_PROPERTY(QString invoiceDiscountDesc READ InvoiceDiscountDesc NOTIFY totalsChanged)
    Q_PROPERTY(QString invoiceDiscountText READ InvoiceDiscountText NOTIFY totalsChanged)
    Q_PROPERTY(QString totalQuantityText READ TotalQuantityText NOTIFY totalsChanged)
    Q_PROPERTY(bool totalDRMItemsVisible READ TotalDRMItemsVisible NOTIFY totalsChanged)
    Q_PROPERTY(QString totalDRMItemsText READ TotalDRMItemsText NOTIFY totalsChanged)
    // Which keys of the order screen the selected line allows: the keys that work on a line's
    // value (quantity, price, discount...) and the add-sub-total key.
    Q_PROPERTY(bool commentRelatedKeysEnabled READ CommentRelatedKeysEnabled NOTIFY keyEnablingChanged)
    Q_PROPERTY(bool addSubtotalKeyEnabled READ AddSubtotalKeyEnabled NOTIFY keyEnablingChanged)
public:
    // The pane of `document` (a ticket or a quote) on `orderPage` (none in the read-only view),
    // the document put in as SetReceipt does.
    ReceiptPageVM(std::shared_ptr<IReceipt> document, IOrderPage* orderPage, bool openInConsultation = false,
                  QObject* parent = nullptr);
    ~ReceiptPageVM() override;

    // ---- IReceiptPage ----
    std::shared_ptr<IReceipt> receipt() const override { return receipt_; }
    IOrderPage* OrderPage() const override { return orderPage_; }
    int SelectedIndex() const override;
    void SetSelectedIndex(int index) override;
    std::shared_ptr<IReceiptLine> SelectedLine() const override;
    int LineCount() const override;
    void UpdateTicket(int selectedIndex, const QString& itemNo, const QString& uom) override;
    void OpenContactList() override;
    void OpenContactCard() override;

    // Puts a document into the pane: the line list shows it, the customer screen shows a
    // ticket, the contact change runs the layout trigger, its amounts are recomputed (not a
    // validated ticket's) and the list is refreshed without selection.
    void SetReceipt(std::shared_ptr<IReceipt> document);
    // The customer screen's lines refreshed, `index` selected there.
    void UpdateSecondScreen(int index);
    // Announces that the document, its lines, its contact name and its discount changed.
    void RefreshTicket();

    ReceiptTemplate* Lines() { return &lines_; }
    ReceiptTemplate& _ReceiptTemplate() { return lines_; }

    QString ReceiptNo() const;
    bool IsQuote() const { return ShowsQuote(); }
    bool OpenInConsultation() const { return openInConsultation_; }
    // The top button's glyph, by its code in the platform icon font (the theme maps it).
    QString GlyphValue() const;
    // The contact's name, "Contact supprimé" without one.
    QString ReceiptContactName() const;
    bool InvoiceDiscountAmountVisibility() const;
    QString TotalText() const;
    QString TotalExclVatText() const;
    QString VatText() const;
    QString InvoiceDiscountDesc() const;
    QString InvoiceDiscountText() const;
    QString TotalQuantityText() const;
    bool TotalDRMItemsVisible() const;
    QString TotalDRMItemsText() const;
    bool CommentRelatedKeysEnabled() const { return commentRelatedKeys_; }
    bool AddSubtotalKeyEnabled() const { return addSubtotalKey_; }

Q_SIGNALS:
    void receiptChanged();
    void receiptContactNameChanged();
    void invoiceDiscountAmountVisibilityChanged();
    void totalsChanged();
    // The selected line changed which keys may work: the order screen's key grid follows.
    void keyEnablingChanged(bool commentRelatedKeysEnabled, bool addSubtotalKeyEnabled);

private:
    void OnSalesLineSelectionChanged(int index);
    void OnSalesLineDoubleTapped(int index);
    void OnModifyContactClicked();
    void OnTopButtonClicked();
    void OnTicketChanged(int index);
    void ContactChanged();
    // The key layout of the pane's document kind; empty without a selected register.
    QString KeyLayoutText() const;
    void RunTrigger(int trigger);
    bool ValidatedTicket() const;

    std::shared_ptr<IReceipt> receipt_;
    IOrderPage* orderPage_ = nullptr;
    bool openInConsultation_ = false;
    ReceiptTemplate lines_;
    int contactToken_ = 0;
    bool commentRelatedKeys_ = true;
    bool addSubtotalKey_ = true;
};

// The contact card of a document's customer (the customer card of the contact pages): shown in
// the order screen's key frame for `contact`. Provided with the panes (ProvideReceiptPanes) from
// the customer card; tests give their own.
using ContactCardOpener = ServiceFunction<struct ContactCardOpenerTag,
                                          void(std::shared_ptr<Contact> contact, IOrderPage& orderPage, bool isQuote)>;

// The gate before a document's contact card: the closing message for a ticket while the
// register must be closed; the deletion message when the document has no contact or a blocked
// one; nothing for the register's default customer. True when the card may open.
bool ContactCardAllowed(const IReceipt& document);

// Provides the context's ReceiptPaneMaker: the pane of a document for an order screen.
void ProvideReceiptPanes(Context& context);
