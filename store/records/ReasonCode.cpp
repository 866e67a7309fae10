#include "ReasonCode.h"

#include "ORCRealmConfig.h"
#include "RecordSupport.h"

namespace {

ReasonCode::ListPicker& Picker()
{
    static ReasonCode::ListPicker picker;
    return picker;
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

QCoro::Task<void> ReasonCode::DeleteAll()
{
    co_await DeleteAllRecords<ReasonCode>(ORCRealmConfig::realm());
}

void ReasonCode::SetListPicker(ListPicker picker)
{
    Picker() = std::move(picker);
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
    if (!Picker()) co_return std::nullopt;
    const ListPicker picker = Picker();
    const std::optional<Choice> picked = co_await picker(title, std::move(choices), std::move(preselected));
    if (!picked) co_return std::nullopt;
    co_return std::optional<QString>(picked->code);
}
