#include "ReasonCode.h"

#include "Cancellation.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"
#include "ServiceSettings.h"

namespace {

// Each code of the page is added as a new record (its key is local), then the codes of earlier
// downloads go.
void StoreReasonPage(const nlohmann::json& page, const QString& lastsync)
{
    auto db = ORCRealmConfig::realm();
    const auto& values = EnvelopeValues(page);
    db->Write([&] {
        for (const auto& value : values) {
            auto code = std::make_shared<ReasonCode>();
            Store::FromJson(value, *code, ReasonCode::Class());
            code->lastsync = lastsync;
            db->Add(code);
        }
        db->All<ReasonCode>().Where(Store::Field(&ReasonCode::lastsync) != lastsync).Remove();
    });
}

} // namespace

ReasonCode::ReasonCode() : Id(NewGuid()) {}

const Store::ClassInfo& ReasonCode::Class()
{
    static const Store::ClassInfo info = Store::ClassBuilder<ReasonCode>("ReasonCode")
        .Key(&ReasonCode::Id, "Id")
        .Field(&ReasonCode::Code, "Code", "code")
        .Field(&ReasonCode::Description, "Description", "description")
        .Local(&ReasonCode::lastsync, "lastsync")
        .Build();
    return info;
}

QCoro::Task<BaseResult> ReasonCode::Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                                         std::shared_ptr<CancellationSource> cts)
{
    const auto storePage = [lastsync](const nlohmann::json& page) {
        StoreReasonPage(page, lastsync);
        return true;
    };
    std::exception_ptr failure;
    try {
        co_await ReadPages(OrvaneAPIs::reasonCodes, serviceSettings.ToConnection(), filter, 5000, cts, storePage);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return ReadFailed(failure, QStringLiteral("ReasonCode"), cts);
    co_return BaseResult{true, QString()};
}

void ReasonCode::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                               const QString&)
{
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    RequireBody(Body);
    StoreReasonPage(Body, lastsync);
}

QCoro::Task<void> ReasonCode::DeleteAll()
{
    co_await DeleteAllRecords<ReasonCode>(ORCRealmConfig::realm());
}

QCoro::Task<std::optional<QString>> ReasonCode::CheckReasonCode(bool ReasonMandatory, QString DefaultReasonCode,
                                                                std::optional<QString> lineReasonCode, Action action)
{
    if (!ReasonMandatory || !DefaultReasonCode.isEmpty()) co_return std::optional<QString>(DefaultReasonCode);
    QString title;
    if (action == Action::SetLineDiscount) title = QStringLiteral("Sélection motif remise ligne");
    else if (action == Action::SetLineUnitPrice) title = QStringLiteral("Sélection motif prix unitaire");
    else co_return std::nullopt;

    std::vector<Choice> choices;
    std::optional<Choice> preselected;
    for (const auto& code : ORCRealmConfig::realm()->All<ReasonCode>().ToList()) {
        choices.push_back({code->Code, code->Description});
        if (!preselected && lineReasonCode && code->Code == *lineReasonCode) preselected = choices.back();
    }
    const auto picker = Services::Current().Shared<ListPicker>();
    const std::optional<Choice> picked = co_await (*picker)(title, std::move(choices), std::move(preselected));
    if (!picked) co_return std::nullopt;
    co_return std::optional<QString>(picked->code);
}
