#pragma once
// The print and send options asked after a ticket is validated, and when a ticket or a quote is
// printed again: print the receipt, print the invoice (the quote), send the receipt or the
// invoice (the quote) by e-mail, or nothing.
//
// The boxes are pre-checked from the selected register's defaults; what does not apply to the
// document's customer is hidden (the e-mail boxes for the default customer, a blocked contact or
// one without address, the invoice for the default customer, the receipt for a quote or without
// print layout); invoices are refused (boxes disabled, the reason shown) for a customer whose
// card lacks what the register requires. At most one document goes by e-mail, and "do not
// print" excludes the rest.
//
// Confirming runs only the boxes that are checked, visible and enabled at that moment: a hidden
// or disabled box never produces its output. The caller shows PrintDialog.qml with this view
// model through the dialog host (kind `printing`) and produces the outputs it hears in
// printDialogConfirmResult.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

struct CashRegister;
struct Contact;

// The outputs, in the order the caller runs them.
enum class PrintingOptions {
    DoNotPrint = 0,
    PrintTicket = 1,
    PrintInvoice = 2,
    SendByEmailReceipt = 3,
    SendByEmailInvoice = 4
};

// What the confirmation hands to the screen that opened the dialog.
struct PrintDialogConfirmResultEventArgs {
    PrintDialogConfirmResultEventArgs(std::vector<PrintingOptions> options, QString no, bool sync)
        : printingOptions(std::move(options)), ticketNo(std::move(no)), syncRequired(sync)
    {
    }
    std::vector<PrintingOptions> printingOptions;
    QString ticketNo;
    bool syncRequired = false; // posting is needed before the outputs
};

// One option check box of the dialog.
class PrintOptionBox : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by PrintDialogVM")
    Q_PROPERTY(QString text READ Text NOTIFY changed)
    Q_PROPERTY(bool checked READ Checked NOTIFY changed)
    Q_PROPERTY(bool shown READ Shown NOTIFY changed)
    Q_PROPERTY(bool enabled READ Enabled NOTIFY changed)
public:
    PrintOptionBox(PrintingOptions option, QString text, QObject* parent);

    PrintingOptions Option() const { return option_; }
    QString Text() const { return text_; }
    bool Checked() const { return checked_; }
    bool Shown() const { return shown_; }
    bool Enabled() const { return enabled_; }

    // The salesperson's tap: asks the dialog to check or uncheck the box (its rules apply).
    Q_INVOKABLE void toggle(bool checked);

Q_SIGNALS:
    void changed();
    void toggleRequested(bool checked);

private:
    friend class PrintDialogVM;
    void Set(bool& field, bool value);

    PrintingOptions option_;
    QString text_;
    bool checked_ = false;
    bool shown_ = true;
    bool enabled_ = true;
};

class PrintDialogVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that asks for the options")
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(PrintOptionBox* chbDoNotPrint READ DoNotPrint CONSTANT)
    Q_PROPERTY(PrintOptionBox* chbPrintReceipt READ PrintReceipt CONSTANT)
    Q_PROPERTY(PrintOptionBox* chbPrintInvoice READ PrintInvoice CONSTANT)
    Q_PROPERTY(PrintOptionBox* chbSendByMailReceipt READ SendByMailReceipt CONSTANT)
    Q_PROPERTY(PrintOptionBox* chbSendByMailInvoice READ SendByMailInvoice CONSTANT)
    Q_PROPERTY(QString errorMsg READ ErrorMsg NOTIFY messagesChanged)
    Q_PROPERTY(bool errorMsgVisible READ ErrorMsgVisible NOTIFY messagesChanged)
    Q_PROPERTY(QString cannotSendInvoiceMsg READ CannotSendInvoiceMsg NOTIFY messagesChanged)
    Q_PROPERTY(bool cannotSendInvoiceMsgVisible READ CannotSendInvoiceMsgVisible NOTIFY messagesChanged)
public:
    enum class DocumentKind { Ticket, Quote };

    // Prepares the dialog for the ticket or quote numbered `ticketNo` from the shared store:
    // the document's customer, the selected register's defaults and requirements.
    PrintDialogVM(QString ticketNo, DocumentKind kind, bool syncRequired, QObject* parent = nullptr);

    // The dialog's QML file (root: a Controls Dialog with `required property PrintDialogVM
    // viewModel`), for the dialog host.
    static QUrl Source();

    QString Title() const { return title_; }
    PrintOptionBox* DoNotPrint() const { return boxes_[0]; }
    PrintOptionBox* PrintReceipt() const { return boxes_[1]; }
    PrintOptionBox* PrintInvoice() const { return boxes_[2]; }
    PrintOptionBox* SendByMailReceipt() const { return boxes_[3]; }
    PrintOptionBox* SendByMailInvoice() const { return boxes_[4]; }
    // The five boxes in display order.
    const std::vector<PrintOptionBox*>& PrintOptionsList() const { return boxes_; }
    QString ErrorMsg() const { return errorMsg_; }
    bool ErrorMsgVisible() const { return errorMsgVisible_; }
    QString CannotSendInvoiceMsg() const { return cannotSendInvoiceMsg_; }
    bool CannotSendInvoiceMsgVisible() const { return cannotSendInvoiceMsgVisible_; }
    const std::shared_ptr<::Contact>& contact() const { return contact_; }
    const std::vector<PrintingOptions>& ActionsResult() const { return actionsResult_; }

    // Checks or unchecks `box` as a tap would, with the rules that follow.
    void SetChecked(PrintOptionBox* box, bool checked);

    // The contact's e-mail address is valid (an empty one is); otherwise shows why.
    bool CheckContactEmail();
    // Disables the invoice boxes and shows why when the customer's card lacks what the
    // register requires of an invoice.
    void CheckContactInvoiceRequirements();

    // The primary button: the checked, visible and enabled boxes in display order (DoNotPrint
    // when there is none) into ActionsResult, then printDialogConfirmResult.
    Q_INVOKABLE void confirm();
    // The secondary button.
    Q_INVOKABLE void cancel();
    // The dialog has closed.
    Q_INVOKABLE void closing();

Q_SIGNALS:
    void messagesChanged();
    void printDialogConfirmResult(const PrintDialogConfirmResultEventArgs& args);
    void printDialogCancelResult();
    void printDialogClosingResult();

private:
    void Checked(PrintOptionBox* box);
    void Unchecked(PrintOptionBox* box);
    bool IsDefaultCustomer() const;

    QString ticketNo_;
    bool syncRequired_;
    QString title_;
    std::vector<PrintOptionBox*> boxes_;
    std::shared_ptr<::Contact> contact_;
    std::shared_ptr<CashRegister> register_;
    QString defaultCustomerNo_;
    QString errorMsg_;
    bool errorMsgVisible_ = false;
    QString cannotSendInvoiceMsg_;
    bool cannotSendInvoiceMsgVisible_ = false;
    std::vector<PrintingOptions> actionsResult_;
};
