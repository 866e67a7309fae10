#pragma once
// The records of an OData JSON $batch exchange as they stand in memory and on the wire: the
// request envelope and its sub-requests (written by the till, members in a fixed order), the
// reply envelope and its sub-responses (read from Business Central), the collection envelopes
// of list replies and the API's error body.

#include "ApiEnums.h"
#include "BcJson.h"
#include "PageDecoder.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class BatchFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Headers of one sub-request, or of one sub-response when read. Written with lower-case names,
// as JSON batch requests require; read in any case.
struct Headers {
    std::optional<QString> Location;     // "location"
    std::optional<QString> ContentType;  // "content-type"
    std::optional<QString> ODataVersion; // "odata-version"
    std::optional<QString> Prefer;       // "prefer"
    std::optional<QString> IfMatch;      // "if-match"

    nlohmann::ordered_json ToJson() const;
    static Headers FromJson(const nlohmann::json& j);
};

// One sub-request of an envelope.
struct BatchRequest {
    OrvaneAPIs API = OrvaneAPIs::cashRegisters;    // not sent
    QString Parameters;                            // not sent
    QString LocalEntityId;                         // not sent
    QString Method;                                // "method"
    QString Id;                                    // "id"
    QString Url;                                   // "url"
    std::optional<::Headers> Headers;              // "headers"
    std::optional<nlohmann::ordered_json> Body;    // "body"
    std::optional<std::vector<QString>> DependsOn; // "dependsOn"

    // A sub-request of `method` to the entity set `api` of company `companyid`, or to
    // `odatanextlink` when one is given. `parameters` is empty, OData options beginning with
    // "?", or the key of one record, "(" + GUID + ")"; anything else, a method other than
    // "GET", "POST", "PATCH" and "DELETE", and (without next link) a `companyid` that is not a
    // GUID are refused with BatchFormatError. The blanks of `parameters` are written %20 in
    // `Url` (kept as they are in `Parameters`).
    static BatchRequest CreateBatchRequest(const QString& method, OrvaneAPIs api, const QString& parameters,
                                           const QString& companyid,
                                           std::optional<nlohmann::ordered_json> body = std::nullopt,
                                           const QString& localEntityId = {}, const QString& odatanextlink = {});

    // The wire form: members in the order method, id, url, headers, body, dependsOn; absent
    // members and null members of the body left out.
    nlohmann::ordered_json ToJson() const;
};

// The request envelope.
class BatchRequests {
public:
    static constexpr int maxBatchRequestLimit = 100;

    std::vector<BatchRequest> Requests;
    std::vector<OrvaneAPIs> syncobjs; // not sent
    QString lastsync;                 // not sent

    void Add(BatchRequest request) { Requests.push_back(std::move(request)); }

    // {"requests": [...]} and nothing else.
    nlohmann::ordered_json ToJson() const;
    QString Serialize() const;
};

// One sub-response.
struct BatchResponse {
    QString Id;
    int Status = 0;
    std::optional<::Headers> Headers;
    std::optional<nlohmann::json> Body; // absent when the reply has none (or null)
    // A page whose records the decoder of its set read in the exchange thread: Body is the page
    // without them (its "value" an empty array), DecodedValues their JSON text, which the
    // written-back sub-response puts back.
    std::shared_ptr<DecodedPage> Decoded = nullptr;
    std::shared_ptr<const std::string> DecodedValues = nullptr;

    static BatchResponse FromJson(const nlohmann::json& j);
    static BatchResponse FromJson(nlohmann::json&& j); // takes the body over without copying it
    // The sub-response written back (synchronisation log): null members left out.
    nlohmann::ordered_json ToJson() const;
    QString Serialize() const;
};

// The reply envelope. `Responses` is absent when the reply has no "responses" member; an
// element is absent when the reply holds null there.
struct BatchResponses {
    std::optional<std::vector<std::optional<BatchResponse>>> Responses;

    // Reads a reply text; a text that is not JSON throws nlohmann::json::parse_error.
    static BatchResponses Parse(const QString& text);
    // The same read straight from the reply's UTF-8 bytes (no text conversion); bytes that are
    // not valid UTF-8 are read as Parse reads their text.
    static BatchResponses ParseUtf8(const QByteArray& bytes);
    static BatchResponses FromJson(const nlohmann::json& j);
    static BatchResponses FromJson(nlohmann::json&& j);
};

// The collection envelope of a list reply.
struct ReadCashRegister_Result {
    QString odatacontext;  // "@odata.context"
    QString odatanextLink; // "@odata.nextLink"
    int odatacount = 0;    // "@odata.count"

    static ReadCashRegister_Result FromJson(const nlohmann::json& j);
};

// A collection envelope with its records. Record types define their envelopes with it, e.g.
// `using ReadCashRegisterItems = ReadCollection<Item>;`, and read them with a parser of one
// record.
template <typename T>
struct ReadCollection : ReadCashRegister_Result {
    std::vector<T> value;

    static ReadCollection FromJson(const nlohmann::json& j, const std::function<T(const nlohmann::json&)>& readRecord)
    {
        ReadCollection result;
        static_cast<ReadCashRegister_Result&>(result) = ReadCashRegister_Result::FromJson(j);
        if (j.is_object()) {
            const auto it = j.find("value");
            if (it != j.end() && it->is_array()) {
                result.value.reserve(it->size());
                for (const auto& element : *it) result.value.push_back(readRecord(element));
            }
        }
        return result;
    }
};

// The error body of the API: {"error": {"code": ..., "message": ...}}.
struct APIError {
    std::optional<QString> code;
    std::optional<QString> message;
    nlohmann::ordered_json ToJson() const; // nulls written, as the bare error value
};

struct APIErrorResponse {
    std::optional<APIError> error;

    // Reads an error body; nullopt when the text is not JSON or not an object.
    static std::optional<APIErrorResponse> Parse(const QString& text);
    static APIErrorResponse FromJson(const nlohmann::json& j);
    nlohmann::ordered_json ToJson() const;
    // Empty without `error`, otherwise "Erreur code : " + code + "\nMessage : " + message.
    QString ToString() const;
};
