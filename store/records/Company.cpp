#include "Company.h"

#include "ApiEnums.h"
#include "Cancellation.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "ServiceSettings.h"
#include "Telemetry.h"

#include <stdexcept>

namespace {

class CompanyReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("L'opération a été annulée.") {}
};

// An answer without companies becomes the error's message, cut to this length.
constexpr int kMaxQuotedAnswer = 500;

constexpr int kMaxPages = 10000;

} // namespace

const Store::ClassInfo& Company::Class()
{
    static const Store::ClassInfo info = Store::ClassBuilder<Company>("Company")
        .Key(&Company::Id, "Id", "id")
        .Field(&Company::SystemVersion, "SystemVersion", "systemVersion")
        .Field(&Company::Name, "Name", "name")
        .Field(&Company::DisplayName, "DisplayName", "displayName")
        .Field(&Company::BusinessProfileId, "BusinessProfileId", "businessProfileId")
        .Build();
    return info;
}

QString Company::CompanyName() const
{
    return DisplayName.isEmpty() ? Name : DisplayName;
}

QCoro::Task<BaseResult> Company::Read(ProgressReporter progress, ServiceSettings serviceSettings,
                                      std::shared_ptr<CancellationSource> cts)
{
    const ServiceConnection connection = serviceSettings.ToConnection();
    try {
        QString nextLink;
        int stored = 0;
        for (int page = 0; page < kMaxPages; ++page) {
            if (cts && cts->IsCancellationRequested()) throw CancelledError();
            const QString answer = co_await DataProvider::CreateAndSendRequestAsync(
                OrvaneAPIs::companies, APIVersions::V1, BCApplications::ziduvazodadezi,
                QStringLiteral("GET"), connection, QString(), nextLink, 5000);
            if (answer.isEmpty()) break;
            const auto envelope = nlohmann::json::parse(answer.toStdString(), nullptr, false);
            const bool hasCompanies = envelope.is_object() && envelope.contains("value")
                && envelope["value"].is_array() && !envelope["value"].empty();
            if (!hasCompanies) throw CompanyReadError(answer.left(kMaxQuotedAnswer).toStdString());

            auto master = ORCRealmConfig::MasterRealm();
            stored += int(StoreDownloadedPage<Company>(*master, envelope, nullptr, QString()).size());
            if (progress) {
                const int total = envelope.contains("@odata.count") && envelope["@odata.count"].is_number()
                    ? envelope["@odata.count"].get<int>()
                    : stored;
                progress(GetDescription(OrvaneAPIs::companies) + QStringLiteral(" %1 / %2").arg(stored).arg(total));
            }
            nextLink = EnvelopeNextLink(envelope);
            if (nextLink.isEmpty()) break;
        }
        co_return BaseResult{true, QString()};
    } catch (const std::exception& e) {
        AppInsightsHelper::AITrackEvent(AIEvents::Exception, std::nullopt, std::nullopt,
                                        QString::fromUtf8(e.what()), QStringLiteral("Company"),
                                        QStringLiteral("Read"));
        if (cts) throw;
        co_return BaseResult{false, QString::fromUtf8(e.what())};
    }
}

void Company::DeleteAll()
{
    auto master = ORCRealmConfig::MasterRealm();
    master->Write([&] { master->RemoveAll<Company>(); });
}

std::optional<QString> Company::GetCompanyName(const QString& id)
{
    auto master = ORCRealmConfig::MasterRealm();
    const auto company = master->All<Company>().Where(Store::Field(&Company::Id) == id).First();
    if (!company) return std::nullopt;
    return company->CompanyName();
}
