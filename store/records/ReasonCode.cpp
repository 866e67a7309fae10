#include "ReasonCode.h"

#include "Config.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"

ReasonCode::ReasonCode() : Id(NewGuid()) {}

const Store::ClassInfo& ReasonCode::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<ReasonCode>("ReasonCode")
        .Key(&ReasonCode::Id, "Id")
        .Field(&ReasonCode::Code, "Code", "code")
        .Field(&ReasonCode::Description, "Description", "description")
        .Local(&ReasonCode::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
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
    if (action == Action::SetLineDiscount) title = Config::LineDiscountReasonTitle;
    else if (action == Action::SetLineUnitPrice) title = Config::LineUnitPriceReasonTitle;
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

