#pragma once
// A fault schedule for a whole run of a client: each request the server receives that the
// schedule counts (by method and target) may meet a fault, either set for its position or drawn
// at random from a fixed seed (the same seed and the same requests give the same faults). The
// kinds are those of Fault: a status for the whole request (not carried out), a reply dropped
// after the change was stored (DropAfterApply), a connection closed mid-reply (CloseMidReply), a
// delay past the client's time-out (Delay, with delayAfterApply for a change stored before the
// late reply), an empty or non-JSON reply.
//
// Set on a server with FakeBc::SetFaultSchedule; it comes before the faults added with
// AddFault. Thread safe.

#include "FakeBc.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fakebc {

class FaultSchedule {
public:
    // Counts the requests of `method` to `target` (an entity-set name, "companies", "$batch" or
    // "token"; empty: any).
    explicit FaultSchedule(std::string method = {}, std::string target = {});

    // The counted request at position `index` (0: the first one after the schedule was set)
    // meets `fault` (its matchers and `times` are not used).
    FaultSchedule& At(int index, Fault fault);
    // Every counted request without a fault of its own meets, with probability `rate`, one of
    // the `choices` whose method and target match it (empty: any; equally likely), drawn from a
    // random engine seeded with `seed`.
    FaultSchedule& Draw(std::uint32_t seed, double rate, std::vector<Fault> choices);

    // The fault of a request the server received, if the schedule counts it and gives one.
    std::optional<Fault> Next(const std::string& method, const std::string& target);

    // How many requests were counted, and how many faults of each kind were given (by kind name:
    // "Status", "DropAfterApply", ...).
    int Counted() const;
    std::map<std::string, int> Given() const;

private:
    mutable std::mutex mutex_;
    std::string method_;
    std::string target_;
    std::map<int, Fault> fixed_;
    std::mt19937 engine_;
    double rate_ = 0;
    std::vector<Fault> choices_;
    int counted_ = 0;
    std::map<std::string, int> given_;
};

// The name of a fault kind, as the request log writes it.
const char* FaultKindName(FaultKind kind);

} // namespace fakebc
