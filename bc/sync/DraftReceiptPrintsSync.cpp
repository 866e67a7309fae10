// The prints of a quote: Business Central renders and e-mails quotes; the till sends the quote
// first, lets the salesperson choose in the print dialog, downloads the PDF and opens it.

#include "DraftReceiptSync.h"

#include "BatchEngine.h"
#include "BcJson.h"
#include "Clock.h"
#include "Config.h"
#include "DataProvider.h"
#include "DraftReceipt.h"
#include "DraftReceiptPrints.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "RecordJson.h"
#include "SyncSupport.h"
#include "ToolsFormat.h"

#include <stdexcept>

namespace {

using Store::Field;
using Json = nlohmann::json;

const QString kSyncing = QStringLiteral("Synchronisation en cours...");
const QString kDownloading = QStringLiteral("Téléchargement en cours...");
const QString kPrefix = QStringLiteral("Devis_");
const QString kExtension = QStringLiteral(".pdf");

bool KeptInName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

// The pause between two print jobs, on the event loop.
QCoro::Task<void> Cooldown()
{
    co_await Time::Timers().Delay(Config::printCooldownTime);
}

// The options chosen in the dialog for the quote numbered (or keyed) `ticketNo`.
QCoro::Task<void> CarryOut(std::vector<QuotePrintOption> options, QString ticketNo)
{
    co_await Cooldown();
    auto db = ORCRealmConfig::realm();
    const auto quote = db->All<DraftReceipt>()
                           .Where(Field(&DraftReceipt::No) == ticketNo || Field(&DraftReceipt::Id) == ticketNo)
                           .First();
    if (!quote) co_return;
    IQuoteScreens& screens = Services::Get<IQuoteScreens>();
    for (const QuotePrintOption option : options) {
        if (option == QuotePrintOption::PrintInvoice) {
            screens.DisplaySync(kDownloading);
            const QString no = quote->No;
            if (const auto numbered = db->All<DraftReceipt>().Where(Field(&DraftReceipt::No) == no).First()) {
                const QString id = numbered->Id;
                co_await DraftReceiptPrintsSync::GetReceiptInvoice(id);
            }
            // A failed download leaves the PDF of an earlier one, when there is one. A PDF that
            // cannot be decoded, written or opened closes the progress dialog and says why.
            QString failure;
            if (const auto print = DraftReceiptPrints::FindFromNo(no)) {
                const QString name = DraftReceiptPrintsSync::PdfFileName(print->No);
                try {
                    Tools::CreateAndOpenPdfFile(print->Base64Pdf, name.chopped(kExtension.size()), kExtension);
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                }
            }
            screens.HideSync();
            if (!failure.isEmpty()) screens.SimpleError(failure);
        } else if (option == QuotePrintOption::SendByEmailInvoice) {
            if (quote->toPost) {
                // The request travels with the quote's next sending.
                db->Write([&] { quote->SendByEmail = SendByEmailCodeText(SendByEmailCodes::quote); });
            } else {
                DraftReceiptSync::PATCHSendByEmail(quote->Id, SendByEmailCodes::quote);
            }
        }
        co_await Cooldown();
    }
}

} // namespace

QCoro::Task<void> DraftReceiptPrintsSync::PrintDraftReceipt(QString receiptId)
{
    if (receiptId.isEmpty()) co_return;
    IQuoteScreens& screens = Services::Get<IQuoteScreens>();
    IQuotePrintDialog& dialog = Services::Get<IQuotePrintDialog>();
    screens.DisplaySync(kSyncing);
    auto db = ORCRealmConfig::realm();
    QString printId;
    std::exception_ptr failure;
    try {
        const auto quote = db->Find<DraftReceipt>(receiptId);
        if (quote && quote->No != quote->Id) {
            // Business Central has the quote: it gets the till's version first; a failure is
            // reported by the batch engine and the local quote is printed.
            const std::shared_ptr<IProgressPopup> noPopup;
            const bool sent = co_await DraftReceiptSync::UpdateBCDraftReceipt(receiptId, false, noPopup, true, 600);
            static_cast<void>(sent);
            printId = receiptId;
        } else if (quote) {
            // A quote never sent is created at once, so that the server can number and render it.
            const auto body = BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(quote, true);
            const std::optional<ServiceConnection> connection = DataProvider::GetServiceSettings();
            const QString method = QStringLiteral("POST");
            const QString none;
            const std::optional<nlohmann::ordered_json> sent = body->ToJson();
            const QString text = co_await DataProvider::CreateAndSendRequestAsync(
                OrvaneAPIs::draftReceipts, APIVersions::V1, BCApplications::ziduvazodadezi, method, connection, none,
                none, 5000, sent);
            const Json answer = Json::parse(text.toStdString());
            QString created;
            DraftReceiptSync::TreatResponse(method, answer, QString(), &created, receiptId);
            printId = created;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        screens.HideSync();
        std::rethrow_exception(failure);
    }
    const auto printed = printId.isEmpty() ? nullptr : db->Find<DraftReceipt>(printId);
    screens.HideSync();
    if (!printed) {
        screens.SimpleError(DraftReceiptSync::QuoteNotDownloaded);
        co_return;
    }
    const QString no = printed->No;
    const std::vector<QuotePrintOption> options = co_await dialog.Show(no);
    // Closing the dialog brings the quote list back.
    screens.ShowDraftList();
    co_await CarryOut(options, no);
}

QCoro::Task<void> DraftReceiptPrintsSync::GetReceiptInvoice(QString ticketId)
{
    co_await GetRecordByKey(OrvaneAPIs::draftReceiptPrint, std::move(ticketId));
}

void DraftReceiptPrintsSync::TreatResponse(const QString& requestMethod, const Json& Body, const QString& lastsync)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    if (!Body.is_object() || JsonText(Body, "id").isEmpty()) return;
    auto print = Store::FromJson<DraftReceiptPrints>(Body);
    print->lastsync = lastsync;
    auto db = ORCRealmConfig::realm();
    db->Write([&] { db->AddOrUpdate(print); });
}

QString DraftReceiptPrintsSync::PdfFileName(const QString& no)
{
    QString kept;
    for (const QChar c : no)
        if (KeptInName(c)) kept += c;
    return kPrefix + kept + kExtension;
}
