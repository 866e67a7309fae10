#pragma once
// Behaviour of the document sets of the stand-in server, as a Business Central company holds
// them: posted tickets ("receipts" with their lines "receiptLines"), quotes ("draftReceipts"
// with "draftReceiptLines"), quote prints ("draftReceiptPrint"), cash-register entries
// ("cashRegisterEntries"), ticket invoices ("receiptInvoices"), register reports
// ("closingReceipts") and posted sales invoices ("invoices"). Also the sample tickets, quotes
// and invoices of the sample company.

#include "FakeBc.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace fakebc {

// Registers the behaviour of the document sets (README, "Document sets"): numbers from a number
// series per register, entry numbers, deep inserts of lines, the entries of a posted ticket, and
// the PDF documents rendered on reading.
void RegisterDocumentSets(FakeBc& server);

// Fills the empty document sets of every company of a fixture with a few posted tickets (with
// their lines and cash entries, and an opening entry per register), quotes with lines and posted
// sales invoices of the fixture's customers; the same at every call. Items and contacts are
// taken from the fixture when it has them, so call it after AddSampleItems and AddSampleContacts.
void AddSampleDocuments(nlohmann::json& fixture);

// A valid one-page PDF document (PDF 1.4, Helvetica) with a title and lines of text; texts are
// UTF-8, written in the WinAnsi encoding (characters outside it become "?").
std::string MakePdf(const std::string& title, const std::vector<std::string>& lines);

// Standard base64 with padding.
std::string Base64(const std::string& bytes);

} // namespace fakebc
