#include "BatchRecords.h"

#include "Config.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

void PutOpt(ordered_json& j, const char* key, const std::optional<QString>& value)
{
    if (value) j[key] = value->toStdString();
}

bool IsKnownMethod(const QString& method)
{
    return method == QLatin1String("GET") || method == QLatin1String("POST") || method == QLatin1String("PATCH")
        || method == QLatin1String("DELETE");
}

// Empty, OData options, or the key of one record: "(" + GUID + ")".
bool IsAcceptedParameters(const QString& parameters)
{
    if (parameters.isEmpty() || parameters.startsWith(QLatin1Char('?'))) return true;
    if (parameters.startsWith(QLatin1Char('(')) && parameters.endsWith(QLatin1Char(')')))
        return OData::IsGuid(parameters.mid(1, parameters.size() - 2));
    return false;
}

} // namespace

ordered_json Headers::ToJson() const
{
    ordered_json j = ordered_json::object();
    PutOpt(j, "location", Location);
    PutOpt(j, "content-type", ContentType);
    PutOpt(j, "odata-version", ODataVersion);
    PutOpt(j, "prefer", Prefer);
    PutOpt(j, "if-match", IfMatch);
    return j;
}

Headers Headers::FromJson(const json& j)
{
    // Header names are case-insensitive: a reply may write them in any case.
    Headers h;
    if (!j.is_object()) return h;
    for (const auto& [name, value] : j.items()) {
        if (!value.is_string()) continue;
        const QString key = QString::fromStdString(name).toLower();
        const QString text = QString::fromStdString(value.get<std::string>());
        if (key == QLatin1String("location")) h.Location = text;
        else if (key == QLatin1String("content-type")) h.ContentType = text;
        else if (key == QLatin1String("odata-version")) h.ODataVersion = text;
        else if (key == QLatin1String("prefer")) h.Prefer = text;
        else if (key == QLatin1String("if-match")) h.IfMatch = text;
    }
    return h;
}

BatchRequest BatchRequest::CreateBatchRequest(const QString& method, OrvaneAPIs api, const QString& parameters,
                                              const QString& companyid, std::optional<ordered_json> body,
                                              const QString& localEntityId, const QString& odatanextlink)
{
    if (!IsKnownMethod(method))
        throw BatchFormatError("Not implemented parameter requestMethod: " + method.toStdString());
    if (!IsAcceptedParameters(parameters))
        throw BatchFormatError((Config::RecordKeyNotGuid + parameters).toStdString());
    // The company id goes into the sub-request's address as it is: only a GUID is taken.
    if (BcJson::IsBlank(odatanextlink) && !OData::IsGuid(companyid))
        throw BatchFormatError((Config::CompanyIdNotGuid + companyid).toStdString());

    BatchRequest request;
    request.Method = method;
    request.API = api;
    request.Parameters = parameters;
    request.LocalEntityId = localEntityId;
    request.Body = std::move(body);
    if (!BcJson::IsBlank(odatanextlink)) request.Url = odatanextlink;
    else // the url is a URL: the blanks of its options (around operators) travel as %20
        request.Url = QStringLiteral("companies(") + companyid + QStringLiteral(")/") + GetEnumName(api)
            + QString(parameters).replace(QLatin1Char(' '), QStringLiteral("%20"));
    if (method == QLatin1String("POST")) {
        request.Headers = ::Headers{};
        request.Headers->ContentType = QStringLiteral("application/json");
    } else if (method == QLatin1String("PATCH") || method == QLatin1String("DELETE")) {
        request.Headers = ::Headers{};
        request.Headers->ContentType = QStringLiteral("application/json");
        request.Headers->IfMatch = QStringLiteral("*");
    }
    return request;
}

ordered_json BatchRequest::ToJson() const
{
    ordered_json j = ordered_json::object();
    j["method"] = Method.toStdString();
    j["id"] = Id.toStdString();
    j["url"] = Url.toStdString();
    if (Headers) j["headers"] = Headers->ToJson();
    if (Body && !Body->is_null()) {
        ordered_json body = *Body;
        JsonWalk::RemoveNullMembers(body);
        j["body"] = std::move(body);
    }
    if (DependsOn) {
        ordered_json ids = ordered_json::array();
        for (const auto& id : *DependsOn) ids.push_back(id.toStdString());
        j["dependsOn"] = std::move(ids);
    }
    return j;
}

ordered_json BatchRequests::ToJson() const
{
    ordered_json requests = ordered_json::array();
    for (const auto& request : Requests) requests.push_back(request.ToJson());
    ordered_json j = ordered_json::object();
    j["requests"] = std::move(requests);
    return j;
}

QString BatchRequests::Serialize() const
{
    return QString::fromStdString(ToJson().dump());
}

BatchResponse BatchResponse::FromJson(const json& j)
{
    return FromJson(json(j));
}

BatchResponse BatchResponse::FromJson(json&& j)
{
    BatchResponse r;
    if (!j.is_object()) return r;
    // A server may give the id as a number: its text is what the sub-request's id holds.
    if (const auto it = j.find("id"); it != j.end() && it->is_number()) r.Id = QString::fromStdString(it->dump());
    else r.Id = BcJson::Text(j, "id");
    if (const auto it = j.find("status"); it != j.end()) {
        if (it->is_number_integer()) r.Status = it->get<int>();
        else if (it->is_string()) r.Status = QString::fromStdString(it->get<std::string>()).toInt();
    }
    if (const auto it = j.find("headers"); it != j.end() && it->is_object()) r.Headers = ::Headers::FromJson(*it);
    if (const auto it = j.find("body"); it != j.end() && !it->is_null()) r.Body = std::move(*it);
    return r;
}

ordered_json BatchResponse::ToJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = Id.toStdString();
    j["status"] = Status;
    if (Headers) j["headers"] = Headers->ToJson();
    if (Body) {
        ordered_json body = ordered_json::parse(Body->dump());
        if (Decoded && DecodedValues && body.is_object()) body["value"] = ordered_json::parse(*DecodedValues);
        JsonWalk::RemoveNullMembers(body);
        j["body"] = std::move(body);
    }
    return j;
}

QString BatchResponse::Serialize() const
{
    return QString::fromStdString(ToJson().dump());
}

BatchResponses BatchResponses::Parse(const QString& text)
{
    const std::string bytes = text.toStdString();
    return FromJson(json::parse(bytes));
}

BatchResponses BatchResponses::ParseUtf8(const QByteArray& bytes)
{
    json j = json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (j.is_discarded()) return Parse(QString::fromUtf8(bytes));
    return FromJson(std::move(j));
}

BatchResponses BatchResponses::FromJson(const json& j)
{
    BcJson::RequireReadableDepth(j); // before the copy
    return FromJson(json(j));
}

BatchResponses BatchResponses::FromJson(json&& j)
{
    BcJson::RequireReadableDepth(j);
    BatchResponses r;
    if (!j.is_object()) return r;
    const auto it = j.find("responses");
    if (it == j.end() || !it->is_array()) return r;
    r.Responses.emplace();
    r.Responses->reserve(it->size());
    for (auto& element : *it) {
        if (element.is_object()) r.Responses->push_back(BatchResponse::FromJson(std::move(element)));
        else r.Responses->push_back(std::nullopt);
    }
    return r;
}

ReadCashRegister_Result ReadCashRegister_Result::FromJson(const json& j)
{
    ReadCashRegister_Result r;
    r.odatacontext = BcJson::Text(j, "@odata.context");
    r.odatanextLink = BcJson::Text(j, "@odata.nextLink");
    if (j.is_object()) {
        const auto it = j.find("@odata.count");
        if (it != j.end() && it->is_number_integer()) r.odatacount = it->get<int>();
    }
    return r;
}

ordered_json APIError::ToJson() const
{
    ordered_json j = ordered_json::object();
    j["code"] = code ? ordered_json(code->toStdString()) : ordered_json(nullptr);
    j["message"] = message ? ordered_json(message->toStdString()) : ordered_json(nullptr);
    return j;
}

std::optional<APIErrorResponse> APIErrorResponse::Parse(const QString& text)
{
    const std::string bytes = text.toStdString();
    const auto j = json::parse(bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return FromJson(j);
}

APIErrorResponse APIErrorResponse::FromJson(const json& j)
{
    APIErrorResponse r;
    if (!j.is_object()) return r;
    const auto it = j.find("error");
    if (it == j.end() || !it->is_object()) return r;
    APIError e;
    e.code = BcJson::OptText(*it, "code");
    e.message = BcJson::OptText(*it, "message");
    r.error = e;
    return r;
}

ordered_json APIErrorResponse::ToJson() const
{
    ordered_json j = ordered_json::object();
    if (error) j["error"] = error->ToJson();
    return j;
}

QString APIErrorResponse::ToString() const
{
    if (!error) return {};
    return Config::ApiErrorCode + error->code.value_or(QString()) + Config::ApiErrorMessage
        + error->message.value_or(QString());
}
