#pragma once
// The bodies that tickets and quotes travel in to Business Central ("receipts", "draftReceipts",
// "draftReceiptLines") and come back in, with the builders that make them from the local
// documents. Writing leaves out members without value and writes numbers as JSON numbers, zero
// included; the payload members are JSON texts inside strings. Every amount goes out rounded
// half away from zero to the cent; dates are the till's local dates and times. Reading ignores
// members a body does not have.

#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "DraftReceiptLine.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What tickets and quotes have in common.
struct BCReceipt {
    std::optional<QString> id;
    std::optional<QString> no;
    std::optional<QString> cashRegisterCode;
    std::optional<QString> salespersonCode;
    std::optional<QString> sellToContactNo;
    std::optional<QString> sellToContactPayload;
    std::optional<QString> dimensionsPayload;
    double amount = 0;
    double vatAmount = 0;
    double amountIncludingVat = 0;
    double invoiceDiscountAmount = 0;
    double invoiceDiscountAmountIncludingVat = 0;
    std::optional<QString> sendByEmail;
    std::optional<QString> vatBusinessPostingGroup;
    std::optional<QString> genBusinessPostingGroup;
    std::optional<QString> customerDiscountGroup;
    std::optional<QString> customerPriceGroup;
    std::optional<QString> clientAppVersion;
    std::optional<QString> deviceId;

    void WriteMembers(nlohmann::ordered_json& j) const;
    void ReadMembers(const nlohmann::json& j);
};

// What ticket and quote lines have in common.
struct BCReceiptLine {
    std::optional<QString> type;
    std::optional<QString> no;
    double quantity = 0;
    std::optional<QString> description;
    double vatPercent = 0;
    double amount = 0;
    double vatAmount = 0;
    double discountPercent = 0;
    double amountIncludingVAT = 0;
    std::optional<QString> unitOfMeasureCode;
    std::optional<QString> reasonCode;
    double invoiceDiscountAmount = 0;
    double invoiceDiscountAmountIncludingVat = 0;
    double grossUnitPriceIncludingVat = 0;

    void WriteMembers(nlohmann::ordered_json& j) const;
    void ReadMembers(const nlohmann::json& j);
};

// A ticket line.
struct BCCashRegisterReceiptLine : BCReceiptLine {
    nlohmann::ordered_json ToJson() const;
    static BCCashRegisterReceiptLine FromJson(const nlohmann::json& j);

    // One body per line not marked deleted, in ascending LineNo; lines still linked by the
    // ticket's key are relinked to its number first. Called outside any write transaction.
    static std::vector<BCCashRegisterReceiptLine> GetBCCashRegisterReceiptLines(
        const std::shared_ptr<CashRegisterReceiptHeader>& tickettopost);
};

// A ticket. "id" is never set by the builder.
struct BCCashRegisterReceiptHeader : BCReceipt {
    std::optional<QString> postingDate; // local "yyyy-MM-dd"
    std::optional<QString> postingTime; // local "HH:mm:ss"
    std::optional<QString> relatedEntriesPayload;
    std::optional<QString> activityLogPayload;
    std::vector<BCCashRegisterReceiptLine> receiptLines;

    nlohmann::ordered_json ToJson() const;
    static BCCashRegisterReceiptHeader FromJson(const nlohmann::json& j);

    // The body of `crrh`, none for no ticket. Brings the ticket's register entries (sale or
    // return line, numbering) and its lines' links up to date in write transactions of its own:
    // called inside an open write transaction it throws TransactionStateError.
    static std::optional<BCCashRegisterReceiptHeader> GetBCReceiptFromReceipt(
        const std::shared_ptr<CashRegisterReceiptHeader>& crrh);
};

// A ticket read from a ticket body, not stored yet: key `id`, number `no`, the body's totals,
// register, salesperson, groups and document-discount amounts, not waiting to be sent; and its
// lines in the body's order, numbered 10000, 20000, ... under `no`, an item line linked to the
// item of its number, each line's price including VAT turned into one without (its amount
// follows). TotalQuantity and TotalDRMItems are the quantities of the item lines (bottled items
// for the second). The caller sets the contact, the state, the dates and the document discount,
// then stores the ticket and adds the lines to it in its write transaction.
struct TicketFromBody {
    std::shared_ptr<CashRegisterReceiptHeader> ticket;
    std::vector<std::shared_ptr<CashRegisterReceiptLine>> lines;

    static TicketFromBody Build(Store::Database& db, const BCCashRegisterReceiptHeader& body, const QString& id,
                                const QString& no);
};

// A quote line.
struct BCDraftReceiptLine : BCReceiptLine {
    std::optional<QString> id;
    std::optional<QString> receiptNo;
    int lineNo = 0;

    nlohmann::ordered_json ToJson() const;
    static BCDraftReceiptLine FromJson(const nlohmann::json& j);

    // One body per line of the quote, all lines, in ascending LineNo.
    static std::vector<BCDraftReceiptLine> GetBCDraftReceiptLines(const std::shared_ptr<DraftReceipt>& tickettopost,
                                                                  bool withoutLineReceiptNo);
    // The body of `line`; without `ticket` the quote is the first whose No is the line's
    // ReceiptNo, and none is returned when there is no such quote. Without "receiptNo" when
    // `withoutLineReceiptNo`. Joins an open write transaction to relink the line.
    static std::optional<BCDraftReceiptLine> GetBCDraftReceiptLine(const std::shared_ptr<DraftReceiptLine>& line,
                                                                   std::shared_ptr<DraftReceipt> ticket,
                                                                   bool withoutLineReceiptNo);
};

// A quote. "id" is never set by the builder; "no" is left out until the server numbered it.
struct BCDraftReceipt : BCReceipt {
    std::optional<QString> documentDate; // local "yyyy-MM-dd"
    std::optional<QString> receiptType;
    std::vector<BCDraftReceiptLine> draftReceiptLines;

    nlohmann::ordered_json ToJson() const;
    static BCDraftReceipt FromJson(const nlohmann::json& j);

    // The body of `crrh`, none for no quote; the salesperson is the one signed in at the till
    // (the quote's own without one), the register the one selected on this device.
    static std::optional<BCDraftReceipt> GetBCDraftReceiptFromDraftReceipt(const std::shared_ptr<DraftReceipt>& crrh,
                                                                           bool withoutLineReceiptNo);
};
