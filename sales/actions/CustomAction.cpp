/*
 * Asks Business Central to run a named command for the pane's document, then runs the till actions
 * that its answer lists. ActionCustom::Execute gathers the node's type and settings and the
 * document into a payload, which travels as JSON text inside the body of a PATCH to one fixed
 * record. ReadResponsePayload turns the answer into layout nodes, GenerateActionKS turns these
 * into actions, and the pane performs them. Such an action may itself be a custom one, so each
 * generation carries a higher Depth, which bounds the chain.
 */
#include "CustomAction.h"

#include "ActionFactory.h"
#include "ActionSupport.h"
#include "ActionTexts.h"
#include "BatchRecords.h"
#include "BcErrors.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "DataProvider.h"
#include "DocumentBodies.h"
#include "DraftReceipt.h"
#include "NavigationActions.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// toStdString gives UTF-8, which nlohmann strings must hold: dump() throws on invalid UTF-8.
std::string Std(const QString& text)
{
    return text.toStdString();
}

// None leaves the key out, whereas a present but empty text is written as "", so the two stay
// distinct.
void PutText(ordered_json& out, const char* name, const std::optional<QString>& text)
{
    if (text) out[name] = Std(*text);
}

// The one record of the entity: the server answers its PATCH with the action's result.
const QString CustomActionKey = QStringLiteral("00000000-0000-0000-0000-000000000000");

// Throws MissingServiceSettingsException when there are no service settings; Execute shows that in
// the same error dialog as a failed request.
QCoro::Task<QString> SendCustomRequest(ordered_json body)
{
    const auto service = DataProvider::GetServiceSettings();
    if (!service) throw MissingServiceSettingsException();
    const QString entity = GetEnumName(OrvaneAPIs::customAction) + QStringLiteral("(") + CustomActionKey
        + QStringLiteral(")");
    const QString address = DataProvider::BuildAddress(entity, true, APIVersions::V1, BCApplications::ziduvazodadezi,
                                                       *service, QString());
    const std::optional<ordered_json> data = std::move(body);
    const QString method = QStringLiteral("PATCH");
    co_return co_await DataProvider::SendRequestAsync(address, service, data, method, 5000, false);
}

// The context of the request: the register, and the pane's document as the till posts it.
CustomRequestPayloadContext ContextOf(const IReceiptPage& pane)
{
    // The location starts as receipt, and data stays none when the document is of neither kind
    // below or no body could be built from it.
    CustomRequestPayloadContext context;
    const auto selected = CashRegister::GetCashRegisterSelected();
    context.cashRegisterCode = selected ? selected->Code : QString();
    context.clientAppVersion = Config::GetAppVersion();
    const auto document = pane.receipt();
    if (auto quote = std::dynamic_pointer_cast<DraftReceipt>(document)) {
        context.location = CustomRequestPayloadContexts::draftReceipt;
        if (const auto body = BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(quote, false))
            context.data = body->ToJson();
    } else if (auto ticket = std::dynamic_pointer_cast<CashRegisterReceiptHeader>(document)) {
        context.location = CustomRequestPayloadContexts::receipt;
        if (const auto body = BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(ticket))
            context.data = body->ToJson();
    }
    return context;
}

} // namespace

ordered_json CustomRequestPayloadContext::ToJson() const
{
    ordered_json out = ordered_json::object();
    out["cashRegisterCode"] = Std(cashRegisterCode);
    out["clientAppVersion"] = Std(clientAppVersion);
    // Sent as the enum's number, 0 for a ticket and 1 for a quote, so the enum's values are part
    // of the exchange format.
    out["location"] = int(location);
    if (data) out["data"] = *data;
    if (selection) out["selection"] = *selection;
    return out;
}

ordered_json CustomRequestPayload::ToJson() const
{
    ordered_json out = ordered_json::object();
    out["actionName"] = Std(actionName);
    if (parameters) out["parameters"] = CustomActions::ParametersToJson(*parameters);
    out["context"] = context.ToJson();
    return out;
}

ordered_json CustomActionPatchRequest::ToJson() const
{
    // A braced list made up of pairs that start with a string becomes a JSON object, not an array.
    // requestPayload is already JSON text, so its quotes are escaped when this body is serialised.
    return {{"requestPayload", Std(requestPayload)},
            {"deviceId", Std(deviceId)},
            {"clientAppVersion", Std(clientAppVersion)}};
}

namespace CustomActions {

// Quantity, discount and unit price go out as text, without conversion: a quantity of "2,5" is
// sent as "2,5".
ordered_json ParametersToJson(const Parameters& p)
{
    ordered_json out = ordered_json::object();
    PutText(out, "itemNo", p.itemNo);
    PutText(out, "quantity", p.quantity);
    PutText(out, "unitOfMeasure", p.unitOfMeasure);
    PutText(out, "comment", p.comment);
    PutText(out, "postingGroup", p.postingGroup);
    PutText(out, "code", p.code);
    PutText(out, "discount", p.discount);
    PutText(out, "unitPrice", p.unitPrice);
    PutText(out, "dimensionCode", p.dimensionCode);
    PutText(out, "dimensionValue", p.dimensionValue);
    // A list that is present but empty is sent as [], while a missing one gives no key.
    if (p.dimensionValues) {
        ordered_json list = ordered_json::array();
        for (const auto& v : *p.dimensionValues)
            list.push_back({{"code", Std(v.code)}, {"description", Std(v.description)}});
        out["dimensionValues"] = std::move(list);
    }
    out["reasonMandatory"] = p.reasonMandatory;
    PutText(out, "defaultReasonCode", p.defaultReasonCode);
    if (p.itemNos) {
        ordered_json list = ordered_json::array();
        for (const auto& no : *p.itemNos) list.push_back(Std(no));
        out["itemNos"] = std::move(list);
    }
    out["lineNumber"] = p.lineNumber;
    PutText(out, "content", p.content);
    PutText(out, "type", p.type);
    out["duration"] = p.duration;
    PutText(out, "command", p.command);
    return out;
}

} // namespace CustomActions

// The pane is used again once the request has ended, so receiptPage must stay valid across the
// awaits.
QCoro::Task<OrderActionBehaviours> ActionCustom::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!Services::Get<NetworkAvailability>()()) {
        Tools::SimpleError(Config::noNetworkConnection);
        co_return OrderActionBehaviours::Return;
    }
    if (!receiptPage) co_return OrderActionBehaviours::LoopAllowed;
    // Actions built from an answer get Depth + 1 below. If MaxDepth were 3, depths 0, 1 and 2
    // would send their request and depth 3 would stop here.
    if (Depth >= MaxDepth) {
        Tools::SimpleError(ActionTexts::CustomActionTooDeep);
        co_return OrderActionBehaviours::LoopNotAllowed;
    }

    // The busy dialog is closed on every path once the request has ended, a failure included.
    Tools::DisplaySync(ActionTexts::CustomActionBusyTitle, QString());
    QString answer;
    // The exception is kept instead of being shown in the catch block, so that HideSync runs once
    // for both outcomes and before the error dialog opens.
    std::exception_ptr failure;
    try {
        CustomRequestPayload payload;
        // The whole type is sent, suffix included: from "custom.stock" the kind is read as
        // "custom", but the server receives "custom.stock".
        payload.actionName = btn.type.value_or(QString());
        payload.parameters = btn.parameters;
        // The document is turned into JSON before the request leaves, so changes made to it while
        // the request is pending are not sent.
        payload.context = ContextOf(*receiptPage);
        CustomActionPatchRequest request;
        request.requestPayload = QString::fromStdString(payload.ToJson().dump());
        request.deviceId = Config::UniqueDeviceId;
        request.clientAppVersion = Config::GetAppVersion();
        auto body = request.ToJson();
        answer = co_await SendCustomRequest(std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    Tools::HideSync();
    if (failure) {
        // Already recorded by the client; the salesperson sees why nothing happened.
        Tools::DetailedError(ActionTexts::CustomActionFailed, Config::MessageOf(failure, Config::UnknownError), ActionTexts::ErrorTitle);
        co_return OrderActionBehaviours::LoopNotAllowed;
    }
    // An empty answer is not an error: there is nothing to run and no message is shown.
    if (answer.isEmpty()) co_return OrderActionBehaviours::LoopNotAllowed;

    const auto payload = CustomActions::ReadResponsePayload(answer);
    if (!payload) {
        // Without a readable payload the answer is taken for an error record. The raw text is
        // passed along too, so something can be shown even when Parse finds no such record.
        const auto error = APIErrorResponse::Parse(answer);
        Tools::DetailedError(error ? error->ToString() : QString(), answer, ActionTexts::ErrorTitle);
        co_return OrderActionBehaviours::LoopNotAllowed;
    }
    // A result that is missing or not exactly "success" was read as error; the commands that came
    // with it are dropped without a message.
    if (payload->result != CustomResponsePayloadResults::success) co_return OrderActionBehaviours::LoopAllowed;

    ActionList actions;
    for (const Root& node : payload->commands) {
        auto action = CashRegisterActions::GenerateActionKS(&node, false);
        // A command that names no kind gives a null action. dynamic_cast passes null through, and
        // the null entry stays in the list, where it means no action.
        if (auto* custom = dynamic_cast<ActionCustom*>(action.get())) custom->Depth = Depth + 1;
        actions.push_back(std::move(action));
    }
    // These actions come from an answer and not from a key, so they get a default source.
    const ButtonSource noButton;
    co_await receiptPage->ActionsPerformed(std::move(actions), noButton);
    co_return OrderActionBehaviours::LoopNotAllowed;
}
