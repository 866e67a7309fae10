#pragma once
// Which reply handler receives the answers of each entity set: a table made by the caller of a
// run (the synchronisation layer's RecordHandlers() gives the one of every record type) and
// handed to the $batch engine with the envelope. The table knows every entity set: those whose
// record type answers and those whose answers are ignored. The purge of the records that a
// complete download did not bring again is registered with the handler (salutations,
// price-list lines and quotes).

#include "ApiEnums.h"
#include "PageDecoder.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

// The arguments of a reply handler after the method and the body. Those that the table does
// not list for an entity set stay empty.
struct TreatArgs {
    QString stamp;                 // the run stamp "ddMMyyyyHHmmss"
    QString localKey;              // key of the local record that the sub-request sent
    bool throwexception = false;   // the run is interactive
    QString* newQuoteId = nullptr; // out value of the quote handler (not used afterwards)
    // The page's records read ahead by the set's decoder (the body's "value" is then empty);
    // the handler may take them.
    DecodedPage* decoded = nullptr;
};

// (method, body, arguments). Throws to refuse an answer (unknown method, missing body).
using TreatResponseHandler = std::function<void(const QString& method, const nlohmann::json& body,
                                                const TreatArgs& args)>;
// Removes the records of the entity set whose stamp is not `lastsync`: inside the write
// transaction open on the shared database handle when there is one, otherwise in one of its
// own; nothing when no record matches. Called only after a complete envelope.
using PurgeHandler = std::function<void(const QString& lastsync)>;

class BatchDispatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BatchHandlers {
public:
    // Registers the reply handler of an entity set, by its name ("items") or value. Throws
    // std::invalid_argument for an unknown name, for a set whose answers are not handled, and for
    // a purge on a set that has none (HasPurge).
    void Register(const QString& entitySet, TreatResponseHandler handler, PurgeHandler purge = {});
    void Register(OrvaneAPIs api, TreatResponseHandler handler, PurgeHandler purge = {});

    // Whether a complete download of the set ends with a purge: salutationsv2, priceListLines,
    // draftReceipts.
    static bool HasPurge(OrvaneAPIs api);
    // Whether the answers of the set go to a record type's handler.
    static bool HasReplyHandler(OrvaneAPIs api);
    bool IsRegistered(OrvaneAPIs api) const;

    // Gives the pages of a registered set a decoder that reads their records in the exchange
    // thread that receives them; the handler then gets them in TreatArgs::decoded.
    void SetDecoder(OrvaneAPIs api, PageDecoder decoder);
    // The set's decoder; empty when it has none.
    PageDecoder Decoder(OrvaneAPIs api) const;

    // Hands one answer to the set's handler with the arguments the table gives it. A set whose
    // answers are not handled is ignored in a silent run and refused in an interactive one
    // ("ParseBatchResponse: error: Unhandled type {0}"); a set whose handler is not registered is
    // refused in both.
    void Dispatch(OrvaneAPIs api, const QString& method, const nlohmann::json& body, const QString& stamp,
                  const QString& localKey, bool throwexception, DecodedPage* decoded = nullptr) const;

    // Runs the purge of the set, when it has one.
    void Purge(OrvaneAPIs api, const QString& lastsync) const;

    // How the answers of one reply to a round of writes are handled together: `group` is given
    // a function that hands each answer to its handler and must run it whole (a posting run
    // runs it in one write transaction of the store). Without one, and for a round that reads,
    // each answer is handled on its own.
    using AnswerGroup = std::function<void(const std::function<void()>& handleAnswers)>;
    void GroupAnswers(AnswerGroup group) { group_ = std::move(group); }
    const AnswerGroup& AnswerGrouping() const { return group_; }

private:
    struct Registration {
        TreatResponseHandler handler;
        PurgeHandler purge;
        PageDecoder decoder;
    };
    std::array<Registration, OrvaneAPIsCount> table_;
    AnswerGroup group_;
};
