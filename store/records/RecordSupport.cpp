#include "RecordSupport.h"

#include "Cancellation.h"
#include "DataProvider.h"
#include "Telemetry.h"

#include <QUuid>

namespace {

class ReadCancelledError : public std::runtime_error {
public:
    ReadCancelledError() : std::runtime_error("L'opération a été annulée.") {}
};

// Far more pages than any entity set has: a server that keeps sending next links ends here.
constexpr int kMaxPages = 100000;

} // namespace

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

void RequireBody(const nlohmann::json& body)
{
    if (body.is_null()) throw TreatResponseError("TreatResponse:Body cannot be null");
}

void NotImplementedMethod(const QString& method)
{
    throw TreatResponseError("Not implemented parameter requestMethod: " + method.toStdString());
}

const nlohmann::json& EnvelopeValues(const nlohmann::json& envelope)
{
    static const nlohmann::json empty = nlohmann::json::array();
    if (!envelope.is_object()) throw Store::StoreError("The answer is not a collection of records");
    const auto it = envelope.find("value");
    if (it == envelope.end() || it->is_null()) return empty;
    if (!it->is_array()) throw Store::StoreError("The \"value\" of the answer is not an array");
    return *it;
}

QString EnvelopeNextLink(const nlohmann::json& envelope)
{
    if (!envelope.is_object()) return {};
    const auto it = envelope.find("@odata.nextLink");
    if (it == envelope.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<void> ReadPages(OrvaneAPIs api, ServiceConnection connection, QString filter, int timeout,
                            std::shared_ptr<CancellationSource> cts, PageHandler onPage)
{
    QString nextLink;
    for (int page = 0; page < kMaxPages; ++page) {
        if (cts && cts->IsCancellationRequested()) throw ReadCancelledError();
        // Arguments are locals: g++ 12 frees a temporary built inside a co_await expression twice.
        const QString pageFilter = nextLink.isEmpty() ? filter : QString();
        const QString method = QStringLiteral("GET");
        const QString answer = co_await DataProvider::CreateAndSendRequestAsync(
            api, APIVersions::V1, BCApplications::ziduvazodadezi, method, connection, pageFilter, nextLink, timeout);
        if (answer.isEmpty()) co_return;
        const auto parsed = nlohmann::json::parse(answer.toStdString(), nullptr, false);
        if (!onPage(parsed.is_discarded() ? nlohmann::json(answer.toStdString()) : parsed)) co_return;
        nextLink = EnvelopeNextLink(parsed);
        if (nextLink.isEmpty()) co_return;
    }
    throw Store::StoreError(GetDescription(api) + QStringLiteral(": too many pages"));
}

BaseResult ReadFailed(std::exception_ptr failure, const QString& className,
                      const std::shared_ptr<CancellationSource>& cts)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, std::nullopt, std::nullopt, message, className,
                                    QStringLiteral("Read"));
    if (cts) std::rethrow_exception(failure);
    return BaseResult{false, message};
}
