#pragma once
// FakeBc: a stand-in Business Central server on loopback for tests and for trying the till by
// hand. It serves the point-of-sale API of the extension in its cloud form
// ("/v2.0/{directory id}/{environment}/api/kestrani/{group}/{version}/...") and its on-premises
// form ("{instance path}/api/kestrani/{group}/{version}/...?tenant=..."), the token endpoint of
// the client-credentials grant ("/{directory id}/oauth2/v2.0/token"), entity sets held in memory,
// OData JSON $batch, fault injection and a log of every request received.
//
// Entity sets are generic: JSON arrays of objects with a key member ("id" unless configured).
// Behaviour of particular entity sets (numbers given to posted tickets and the like) is added
// with OnPost / OnPatch / OnDelete.
//
// Thread safety: every public member may be called from any thread while the server runs.
// Handlers registered with OnPost and the like run on a server thread with the server's lock
// held; they may call the public members of the server.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakebc {

// `value` as JSON text, as nlohmann's dump() writes it for valid UTF-8 (the server writes its
// records with it: about twice as fast, since the text is not checked again).
std::string JsonText(const nlohmann::json& value);

// The identities that the server accepts.
struct Credentials {
    std::string directoryId;  // tenant of the identity platform and of the cloud address form
    std::string environment;  // cloud environment name
    std::string onPremTenant; // value of "?tenant=" that selects basic credentials on premises
    std::string onPremPath;   // path before "/api/" in the on-premises form, such as "/BC"; may be empty
    std::string user;         // basic credentials
    std::string password;
    std::string clientId; // client-credentials grant
    std::string clientSecret;
    std::string scope = "https://api.businesscentral.dynamics.com/.default";
    int tokenLifetimeSeconds = 3599; // "expires_in" of the token replies
};

// One request as the server received it.
struct LoggedRequest {
    std::string method;
    std::string path;                               // decoded path
    std::string target;                             // path and query as sent
    std::multimap<std::string, std::string> params; // decoded query parameters
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string fault; // the fault applied to this request, empty when none
};

enum class FaultKind {
    Status,             // answer with `status` and `body` (an error body by default); nothing is applied
    MissingSubResponse, // $batch only: the sub-request is carried out but its sub-response is left out
    EmptyReply,         // the whole reply is an empty text with `status` (200 by default)
    NonJsonReply,       // the whole reply is a text that is not JSON, with `status` (200 by default)
    Delay,              // the reply comes after `delayMs` milliseconds
    CloseMidReply,      // the connection closes after the headers and half of the reply text
    DropAfterApply,     // the request is carried out, then the connection closes without a reply text
};

// A fault, chosen by a test, for the requests that match it. Empty matchers match anything.
// `target` is an entity-set name, "companies", "$batch" or "token". Sub-request faults (Status,
// MissingSubResponse) match the sub-requests of a $batch; Status also matches single requests.
// The other kinds act on whole HTTP requests (a $batch as a whole: target "$batch"); one whose
// target is an entity set also hits a $batch that has a sub-request of that set (and method).
struct Fault {
    FaultKind kind = FaultKind::Status;
    std::string method; // "GET", "POST", "PATCH", "DELETE"
    std::string target;
    std::string subRequestId; // $batch sub-request id
    int status = 0;           // Status: required; EmptyReply, NonJsonReply: 0 gives 200
    nlohmann::json body;      // Status: null gives an error body
    int delayMs = 0;          // Delay
    // Whether the request is carried out before the faulty reply: always for DropAfterApply
    // and MissingSubResponse, never for Status; by default false for EmptyReply and NonJsonReply
    // and true for Delay and CloseMidReply.
    std::optional<bool> apply;
    // Delay: the request is carried out first and its reply held back (a change stored, then
    // answered too late); by default the delay comes before the request is carried out.
    bool delayAfterApply = false;
    int times = 1; // how many matching requests it hits; -1: all of them
};

class FaultSchedule;

// What a behaviour handler gets to see of a write.
struct WriteContext {
    std::string companyId;
    std::string group; // API group, such as "ziduvazodadezi"
    std::string entitySet;
    std::string method;    // "POST", "PATCH" or "DELETE"
    nlohmann::json body;   // the body sent (null for DELETE)
    nlohmann::json before; // the stored record before a PATCH or DELETE; null for POST
};

// A reply that a behaviour handler gives instead of the server's own.
struct Reply {
    int status = 200;
    nlohmann::json body; // null: no body
};

// Called with the record about to be stored (POST: the body with its key filled in; PATCH: the
// stored record with the body merged in; DELETE: the record about to be removed). The handler
// may change the record; returning a Reply answers with it and stores nothing.
using WriteHandler = std::function<std::optional<Reply>(const WriteContext&, nlohmann::json& record)>;

// Called before a read (GET) of an entity set, with the company's id; it may bring the set's
// records up to date (documents rendered on demand, such as prints).
using ReadHandler = std::function<void(const std::string& companyId)>;

inline constexpr const char* posGroup = "ziduvazodadezi";
inline constexpr const char* loyaltyGroup = "varnelreward";

class FakeBc {
public:
    // An empty server: no company, the given credentials (see Credentials), page size 0.
    FakeBc();
    ~FakeBc();
    FakeBc(const FakeBc&) = delete;
    FakeBc& operator=(const FakeBc&) = delete;

    // The sample company that ships with the server.
    static nlohmann::json SampleFixture();

    // Replaces the data and the service identities with those of a fixture (format: README).
    // Secrets that the fixture does not give (password, client secret) are made up at random.
    // Throws std::invalid_argument on a malformed fixture.
    void LoadFixture(const nlohmann::json& fixture);

    // Starts listening on 127.0.0.1 (port 0: a free port); throws std::runtime_error on failure.
    void Start(int port = 0);
    void Stop();
    int Port() const;
    std::string BaseUrl() const; // "http://127.0.0.1:PORT"

    // The addresses a client is set up with: the companies collection of the point-of-sale
    // group in the cloud and on-premises forms, and the token endpoint.
    std::string CloudCompanyUrl(const std::string& group = posGroup) const;
    std::string OnPremBaseUrl() const;
    std::string OnPremCompanyUrl(const std::string& group = posGroup) const;
    std::string TokenUrl() const;

    // Credentials and tokens.
    void SetCredentials(const Credentials& credentials);
    Credentials GetCredentials() const;
    std::string IssueToken(); // a valid bearer token, as after a sign-in
    void RevokeTokens();      // every token given so far stops being valid

    // Companies and entity sets.
    void SetCompanies(const nlohmann::json& companies);
    nlohmann::json Companies() const;
    // Declares (or replaces) an entity set of a company with its records. `navigation` names the
    // members that are navigation properties (left out unless $expand names them); `filterFields`
    // maps member names of filters (see FilterFields).
    void SetEntitySet(const std::string& companyId, const std::string& entitySet, const nlohmann::json& records,
                      const std::string& group = posGroup, const std::string& keyMember = "id",
                      const std::vector<std::string>& navigation = {},
                      const std::map<std::string, std::string>& filterFields = {});
    // The records of a set (navigation members included); throws std::out_of_range when the set
    // was not declared.
    nlohmann::json EntitySet(const std::string& companyId, const std::string& entitySet,
                             const std::string& group = posGroup) const;
    std::optional<nlohmann::json> Find(const std::string& companyId, const std::string& entitySet,
                                       const std::string& key, const std::string& group = posGroup) const;
    // Calls `visit` with each stored record of a set, in order and without copying them, until it
    // answers false; false when the set was not declared. `visit` runs with the server's lock held
    // and must not change the set (for behaviour handlers that look records up).
    // With `newestFirst` the records come from the last stored one back.
    bool VisitEntitySet(const std::string& companyId, const std::string& entitySet,
                        const std::function<bool(const nlohmann::json& record)>& visit,
                        const std::string& group = posGroup, bool newestFirst = false) const;

    // The same for the records whose member `member` is the text `value`, found through an
    // index that the set keeps: the cost follows the records found, not the size of the set.
    bool VisitMatching(const std::string& companyId, const std::string& entitySet, const std::string& member,
                       const std::string& value, const std::function<bool(const nlohmann::json& record)>& visit,
                       const std::string& group = posGroup) const;
    // Where a reader of a set stands: the set's revision (changed by every change but an append)
    // and how many of its records the reader has seen.
    struct SetPosition {
        std::uint64_t revision = 0;
        size_t seen = 0;
    };
    // Calls `visit` with the records stored since `position` and moves `position` past them; when
    // the set has changed otherwise since then (or `position` is new), calls `restart` and then
    // visits every record. For handlers that keep a running figure of a set (the highest entry
    // number). False when the set was not declared. Same lock rules as VisitEntitySet.
    bool VisitAppended(const std::string& companyId, const std::string& entitySet, SetPosition& position,
                       const std::function<void()>& restart,
                       const std::function<void(const nlohmann::json& record)>& visit,
                       const std::string& group = posGroup) const;

    // Server-driven page size of list replies; 0: everything on one page.
    void SetPageSize(int pageSize);
    // Largest number of sub-requests of a $batch (100, as Business Central).
    void SetMaxBatchRequests(int count);
    // Whether $batch sub-requests may give an absolute url under the same API root (refused by
    // default: sub-request urls are relative to the API root).
    void SetAcceptAbsoluteBatchUrls(bool accept);
    // Whether list replies give relative links, as a standard OData server may (OData JSON 4.01,
    // 4.3): "@odata.context" relative to the request's address ("../$metadata#items") and
    // "@odata.nextLink" relative to that context URL ("companies(C)/items?$skiptoken=2"),
    // instead of absolute links (the default).
    void SetRelativeNextLinks(bool relative);
    // Largest request body in bytes; a larger one is answered 413 with an error body and not
    // carried out. 0: no limit. The default is that of a common front server (1 MiB, nginx's
    // client_max_body_size).
    static constexpr size_t defaultMaxRequestBytes = 1048576;
    void SetMaxRequestBytes(size_t bytes);

    // Behaviour of entity sets.
    void OnPost(const std::string& entitySet, WriteHandler handler, const std::string& group = posGroup);
    void OnPatch(const std::string& entitySet, WriteHandler handler, const std::string& group = posGroup);
    void OnDelete(const std::string& entitySet, WriteHandler handler, const std::string& group = posGroup);
    void OnRead(const std::string& entitySet, ReadHandler handler, const std::string& group = posGroup);
    // Declares the navigation member `navigation` of `entitySet` to be the records of `childSet`
    // whose `childMember` equals the parent's `parentMember` (document lines): $expand reads them
    // from there (in the order of their "lineNo"); a POST that carries them inserts them there with
    // the parent (deep insert: each gets the parent's value and goes through the child set's
    // OnPost, and the reply carries them); a PATCH that carries them leaves them as they are
    // (no deep update); deleting the parent deletes them. A child that is refused undoes the
    // parent and its children.
    void LinkSets(const std::string& entitySet, const std::string& navigation, const std::string& childSet,
                  const std::string& parentMember, const std::string& childMember, const std::string& group = posGroup);

    // Adds a record to a declared set, or replaces the one with the same key; removes one by its
    // key (false when there is none). For handlers and tests; the set keeps its options.
    void Put(const std::string& companyId, const std::string& entitySet, const nlohmann::json& record,
             const std::string& group = posGroup);
    bool Remove(const std::string& companyId, const std::string& entitySet, const std::string& key,
                const std::string& group = posGroup);
    // Declares the members of a set's type, as the fields of its API page: {"member": "string" |
    // "number" | "boolean" | "object" | "array" | null (any)}. A POST or PATCH (single or in
    // $batch) that sends another member, or a value of another kind, is then 400 with an OData
    // error and stores nothing. A set that declares none is not checked. Throws
    // std::out_of_range for an undeclared set, std::invalid_argument for an unknown kind.
    void DeclareMembers(const std::string& companyId, const std::string& entitySet, const nlohmann::json& members,
                        const std::string& group = posGroup);
    // The same for the set of every company (a set that declares members of its own keeps them).
    void DeclareMembers(const std::string& entitySet, const nlohmann::json& members,
                        const std::string& group = posGroup);

    // Faults.
    void AddFault(const Fault& fault);
    void ClearFaults();
    // A schedule of faults for a whole run (FaultSchedule.h), asked first for every request;
    // nullptr removes it.
    void SetFaultSchedule(std::shared_ptr<FaultSchedule> schedule);

    // The request log.
    std::vector<LoggedRequest> Requests() const;
    // The time the server spent answering requests since it was made (benchmarks).
    double HandlingSeconds() const;
    void ClearRequests();
    // Called after each request has been logged (the executable prints a line with it).
    void SetRequestObserver(std::function<void(const LoggedRequest&)> observer);

    struct Impl;

private:
    void LoadFixtureUnchecked(const nlohmann::json& fixture);
    std::unique_ptr<Impl> impl_;
};

} // namespace fakebc
