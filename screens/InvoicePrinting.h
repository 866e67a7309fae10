#pragma once
// The invoice PDFs that Business Central renders, fetched, written as "Facture_" + number +
// ".pdf" in the local data folder and opened: the invoice of a posted ticket (payment screen,
// ticket list, customer history) and a customer's posted invoice by its number (history).
// Failures are told to the user; a document that is not a PDF is neither written nor opened.

#include <QCoro/QCoroTask>
#include <QString>

namespace InvoicePrinting {

// "Facture_" + the number with only its letters, digits, "_" and "-" kept (no extension).
QString PdfName(const QString& number);
// Writes the Base64 PDF as PdfName(number) + ".pdf" and opens it; earlier invoice files of the
// till are removed. Throws PdfFileError (a French text) when the content is not a PDF ("%PDF-")
// or cannot be written or opened.
QString OpenInvoicePdf(const QString& base64Pdf, const QString& number);

// The invoice of the posted ticket `ticketId` numbered `ticketNo`: downloaded first when
// `fetch` is set or none is stored yet (under "Téléchargement en cours..."), then opened. True
// when a PDF was opened; a document that is not a PDF is reported, one that Business Central did
// not return opens nothing.
QCoro::Task<bool> PrintTicketInvoice(QString ticketId, QString ticketNo, bool fetch);

// The posted invoice numbered `invoiceNo`, read from Business Central and opened. A failed
// answer shows "Une erreur de téléchargement de la facture s'est produite" with its details;
// true when a PDF was opened.
QCoro::Task<bool> ReadInvoicePDF(QString invoiceNo);

} // namespace InvoicePrinting
