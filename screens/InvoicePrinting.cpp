#include "InvoicePrinting.h"

#include "Config.h"
#include "InvoiceSync.h"
#include "ReceiptInvoices.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

namespace {

const QString kPrefix = QStringLiteral("Facture_");
const QString kExtension = QStringLiteral(".pdf");

bool KeptInName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

void ShowDownloadError(const QString& details)
{
    Tools::DetailedError(Config::DownloadInvoiceError, details, QStringLiteral("Erreur"));
}

} // namespace

namespace InvoicePrinting {

QString PdfName(const QString& number)
{
    QString kept;
    for (const QChar c : number)
        if (KeptInName(c)) kept += c;
    return kPrefix + kept;
}

QString OpenInvoicePdf(const QString& base64Pdf, const QString& number)
{
    QByteArray text = base64Pdf.toLatin1();
    text.removeIf([](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !decoded.decoded.startsWith("%PDF-"))
        throw Tools::PdfFileError("Le document reçu pour la facture " + number.toStdString()
                                  + " n'est pas un fichier PDF.");
    return Tools::CreateAndOpenPdfFile(base64Pdf, PdfName(number), kExtension);
}

QCoro::Task<bool> PrintTicketInvoice(QString ticketId, QString ticketNo, bool fetch)
{
    if (ticketNo.isEmpty() || ticketNo == ticketId) co_return false; // not posted: Business Central has no invoice
    if (fetch || !ReceiptInvoices::FindFromNo(ticketNo)) {
        Tools::DisplaySync(Tools::Downloading, QString());
        std::exception_ptr failure;
        try {
            co_await ReceiptInvoicesSync::GetReceiptInvoice(ticketId);
        } catch (...) {
            failure = std::current_exception();
        }
        Tools::HideSync();
        if (failure) std::rethrow_exception(failure);
    }
    // Not returned: the batch engine has reported a failed exchange; nothing is opened.
    const auto invoice = ReceiptInvoices::FindFromNo(ticketNo);
    if (!invoice) co_return false;
    try {
        OpenInvoicePdf(invoice->Base64Pdf, invoice->No);
    } catch (const std::exception& e) {
        ShowDownloadError(QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ReadInvoicePDF(QString invoiceNo)
{
    if (invoiceNo.isEmpty()) co_return false;
    const InvoiceSync::InvoicePdfReply reply = co_await InvoiceSync::ReadInvoicePdf(invoiceNo);
    if (!reply.answered || reply.status != 200) {
        ShowDownloadError(reply.details);
        co_return false;
    }
    if (!reply.found) {
        ShowDownloadError(QStringLiteral("Aucune facture ne porte le numéro ") + invoiceNo + QStringLiteral("."));
        co_return false;
    }
    try {
        OpenInvoicePdf(reply.base64Pdf, invoiceNo);
    } catch (const std::exception& e) {
        ShowDownloadError(QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

} // namespace InvoicePrinting
