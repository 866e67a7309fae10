#pragma once
// One row of a customer's purchase history: a ticket of the local store or a posted sales invoice
// read from Business Central, copied into a plain object (not stored) with the row's texts.

#include "ActivityLog.h"
#include "Context.h"

#include <QDateTime>
#include <QString>

#include <vector>

struct CashRegisterReceiptHeader;

// A posted sales invoice as the history reads it from Business Central ("invoices", plain
// values; the reads are InvoiceSync's, bc/sync).
struct Invoice {
    QString Odataetag;
    QString Id;
    QString No;
    QString PostingDate; // "yyyy-MM-dd"
    QString SalespersonCode;
    QString SellToCustomerNo;
    QString SellToCustomerName;
    QString SellToContactNo;
    QString SellToContactName;
    QString GenBusinessPostingGroup;
    QString VatBusinessPostingGroup;
    QString CustomerPriceGroup;
    double Amount = 0;
    double VatAmount = 0;
    double AmountIncludingVat = 0;
    double InvoiceDiscountAmount = 0;
    QString Base64Pdf;
    QString Url;

    // PostingDate as a date (midnight local time); the smallest date and time when it is empty.
    QDateTime PostingDateDTO() const;
    // PostingDate as "dd/MM/yyyy"; "" when it is empty.
    QString PostingDateString() const;
    QString AmountString() const;
    QString VatAmountString() const;
    QString AmountIncludingVatString() const;
    QString InvoiceDiscountAmountString() const;
};

struct TicketInvoiceForList {
    // The row kinds of the history.
    static inline const QString TicketType = QStringLiteral("CashRegisterReceiptHeader");
    static inline const QString InvoiceType = QStringLiteral("Invoice");

    QString Id;
    QString Type;
    QString No;
    QString PostingDate; // "yyyy-MM-dd": a ticket's local creation date, an invoice's as received
    QString SalespersonCode;
    QString SellToContactName;
    QString GenBusinessPostingGroup;
    QString VatBusinessPostingGroup;
    QString CustomerPriceGroup;
    double Amount = 0;
    double VatAmount = 0;
    double AmountIncludingVat = 0;
    double InvoiceDiscountAmount = 0; // including VAT for a ticket
    QString Base64Pdf;
    QString CashRegisterCode; // none for an invoice
    QString Url;
    bool Validated = false;

    TicketInvoiceForList() = default;
    explicit TicketInvoiceForList(const CashRegisterReceiptHeader& crrh);
    explicit TicketInvoiceForList(const Invoice& inv);

    // No when it differs from Id, else "" (a ticket not yet numbered shows no number).
    QString ListEntryNo() const;
    // "Ticket" for a ticket row, "Facture" otherwise.
    QString TypeString() const;
    QString TTCString() const;
    // PostingDate as "dd/MM/yyyy"; "" when it is empty.
    QString PostingDateString() const;
    // PostingDate as a date and time (midnight local time of a bare date); the smallest date and
    // time when it is empty.
    QDateTime PostingDateDTO() const;
    // A ticket row: "Validé" or "En cours"; an invoice row: "Payée".
    QString StateString() const;
    // A ticket row: its first three payments and refunds, "<method>: <amount>" a line each, then
    // "...et N restants" when there are more; "" for an invoice row.
    QString PaymentsString() const;
    // A numbered ticket row: "Impression ticket xN", "Impression facture xN", then a line per
    // other entry (its kind's description, a blank, its description); "" otherwise.
    QString ActivityLogsString() const;

    // The activity-log entries of the ticket numbered `receiptNo`: where the row reads them.
    static std::vector<TicketActivity> ActivityLogs(const QString& receiptNo);

private:
    bool IsTicket() const { return Type == TicketType; }
};
