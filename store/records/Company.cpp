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

// An answer without companies becomes the error's message, cut to this length.
constexpr int kMaxQuotedAnswer = 500;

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
    int stored = 0;
    const auto storePage = [&](const nlohmann::json& page) {
        const bool hasCompanies = page.is_object() && page.contains("value") && page["value"].is_array()
            && !page["value"].empty();
        if (!hasCompanies) {
            const QString text = page.is_string() ? QString::fromStdString(page.get<std::string>())
                                                  : QString::fromStdString(page.dump());
            throw CompanyReadError(text.left(kMaxQuotedAnswer).toStdString());
        }
        auto master = ORCRealmConfig::MasterRealm();
        stored += int(StoreDownloadedPage<Company>(*master, page, nullptr, QString()).size());
        if (progress) {
            const int total = page.contains("@odata.count") && page["@odata.count"].is_number()
                ? page["@odata.count"].get<int>()
                : stored;
            progress(GetDescription(OrvaneAPIs::companies) + QStringLiteral(" %1 / %2").arg(stored).arg(total));
        }
        return true;
    };
    std::exception_ptr failure;
    try {
        co_await ReadPages(OrvaneAPIs::companies, serviceSettings.ToConnection(), QString(), 5000, cts, storePage);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return ReadFailed(failure, QStringLiteral("Company"), cts);
    co_return BaseResult{true, QString()};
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
