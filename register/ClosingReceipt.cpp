/*
 * Fetches the report of one cash entry, keeps it as a PDF and can hand it to the platform to open.
 * FetchClosingReceipt drives the work: it checks the entry locally, sends a batch of one GET, and
 * the batch handler passes the answer to TreatResponse, which fills an optional shared with the
 * waiting coroutine. WritePdf then decodes and stores the document. GetClosingReceipt reduces the
 * outcome to a yes or no.
 */
#include "ClosingReceipt.h"

#include "BatchEngine.h"
#include "BcJson.h"
#include "CashRegisterEntries.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "PrivateFiles.h"
#include "RecordSupport.h"
#include "ServiceSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>
#include <stdexcept>

namespace {

// A member that is absent, null or not a string reads as empty instead of throwing;
// FetchClosingReceipt then turns down a report with an empty id or document.
QString Text(const nlohmann::json& body, const char* member)
{
    const auto it = body.find(member);
    if (it == body.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

void ClosingReceipt::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                   std::optional<ClosingReceipt>& into)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    // A body that is not an object leaves `into` as it was, which the fetch reads as no report.
    if (!Body.is_object()) return;
    ClosingReceipt report;
    report.Id = Text(Body, "id");
    if (const auto no = Body.find("entryNo"); no != Body.end() && no->is_number_integer())
        report.EntryNo = no->get<int>();
    report.Base64Pdf = Text(Body, "base64Pdf");
    into = std::move(report);
}

// WritePdf recognises earlier reports by this form, so its pattern must change together with it.
QString ClosingReceipt::FileName(const QString& prefix, const QDate& reportDate)
{
    return prefix + QStringLiteral("_") + reportDate.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

QString ClosingReceipt::WritePdf(const QString& base64Pdf, const QString& prefix, const QDate& reportDate)
{
    // Without the abort flag Qt skips invalid characters and would return a damaged document.
    // Characters outside Latin-1 become "?", which is not base64 either, so they fail here too.
    const auto decoded = QByteArray::fromBase64Encoding(base64Pdf.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("The cash report is not base64 text");
    const QString folder = Platform::LocalDataFolder();
    if (!PrivateFiles::CreateFolder(folder)) throw std::runtime_error("The application folder cannot be created");
    const QDir dir(folder);
    const QString name = FileName(prefix, reportDate);
    const QString path = dir.filePath(name);
    QString error;
    // The new file first, so that a failure leaves the earlier ones in place.
    if (!PrivateFiles::Replace(path, *decoded, error))
        throw std::runtime_error(("The cash report cannot be written: " + error).toStdString());
    // Only the report files the till wrote (FileName's form): no link, no other file.
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(prefix)
                                  + QStringLiteral("_[0-9]{8}\\.pdf$"));
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The file just written matches the pattern as well; without the name test it would be
        // deleted at once.
        if (file.fileName() == name || file.isSymLink() || !file.isFile()) continue;
        if (ours.match(file.fileName()).hasMatch()) QFile::remove(file.absoluteFilePath());
    }
    return path;
}

QCoro::Task<bool> ClosingReceipt::GetClosingReceipt(QString entryId, QString prefix)
{
    const QString id = entryId;
    const QString kind = prefix;
    const Fetched fetched = co_await FetchClosingReceipt(id, kind);
    // A report written but not opened also gives false; FetchClosingReceipt keeps that case apart
    // and gives its path.
    co_return fetched.outcome == Fetched::Outcome::Opened;
}

QCoro::Task<ClosingReceipt::Fetched> ClosingReceipt::FetchClosingReceipt(QString entryId, QString prefix, bool open)
{
    const Fetched none;
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(entryId)) co_return none;
    const auto entry = ORCRealmConfig::realm()->Find<CashRegisterEntries>(entryId);
    if (!entry) co_return none;
    // The posting date names the file, so an entry without a readable one is refused before a
    // request is sent.
    const QDate reportDate = QDate::fromString(entry->Posting_Date, QStringLiteral("yyyy-MM-dd"));
    if (!reportDate.isValid()) co_return none;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return none;

    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), OrvaneAPIs::closingReceipts,
                                               QStringLiteral("(") + entryId + QStringLiteral(")"),
                                               settings->Companyid));
    // The handler holds its own copy of the pointer, so the optional lives as long as either the
    // handler or this coroutine needs it.
    auto answer = std::make_shared<std::optional<ClosingReceipt>>();
    BatchHandlers handlers;
    handlers.Register(OrvaneAPIs::closingReceipts,
                      [answer](const QString& method, const nlohmann::json& body, const TreatArgs&) {
                          TreatResponse(method, body, *answer);
                      });
    const std::shared_ptr<IProgressPopup> noPopup;
    bool ok = false;
    try {
        ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600);
    } catch (const std::exception&) {
        // The engine reported the failure.
        ok = false;
    }
    // A successful exchange can still leave the optional empty, so both are tested before it is
    // dereferenced.
    if (!ok || !*answer) co_return none;
    const ClosingReceipt& report = **answer;
    // Only the report of this entry, with a document in it.
    if (report.Id.compare(entryId, Qt::CaseInsensitive) != 0 || BcJson::IsBlank(report.Base64Pdf)) co_return none;
    Fetched fetched;
    try {
        fetched.path = WritePdf(report.Base64Pdf, prefix, reportDate);
    } catch (const std::runtime_error&) {
        // A failed write counts as NotDownloaded, with no path, even though the answer arrived.
        co_return none;
    }
    // With `open` false the launcher is not called, and the outcome is NotOpened with the path
    // already set.
    fetched.outcome = open && Platform::Launcher().OpenFile(fetched.path) ? Fetched::Outcome::Opened
                                                                          : Fetched::Outcome::NotOpened;
    co_return fetched;
}
