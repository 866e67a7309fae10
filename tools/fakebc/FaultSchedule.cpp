/*
 * Decides request by request whether a fault applies. At and Draw load the fixed positions and the
 * random choices; Next then counts the requests that pass the method and target filters, takes the
 * fault fixed for that position, or else may draw one. One mutex guards the counter, the engine
 * and the tallies, so the faults given depend on the order in which requests reach Next.
 */
#include "FaultSchedule.h"

#include <algorithm>
#include <cctype>

namespace fakebc {

namespace {

bool SameMethod(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

const char* FaultKindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Status: return "Status";
    case FaultKind::MissingSubResponse: return "MissingSubResponse";
    case FaultKind::EmptyReply: return "EmptyReply";
    case FaultKind::NonJsonReply: return "NonJsonReply";
    case FaultKind::Delay: return "Delay";
    case FaultKind::CloseMidReply: return "CloseMidReply";
    case FaultKind::DropAfterApply: return "DropAfterApply";
    }
    return "";
}

FaultSchedule::FaultSchedule(std::string method, std::string target)
    : method_(std::move(method)), target_(std::move(target))
{
}

FaultSchedule& FaultSchedule::At(int index, Fault fault)
{
    if (fault.kind == FaultKind::MissingSubResponse)
        throw std::invalid_argument("A schedule gives faults of whole requests.");
    if (fault.kind == FaultKind::Status && (fault.status < 100 || fault.status > 599))
        throw std::invalid_argument("A status fault needs an HTTP status.");
    std::lock_guard lock(mutex_);
    // A second call for the same index replaces the first fault.
    fixed_[index] = std::move(fault);
    return *this;
}

FaultSchedule& FaultSchedule::Draw(std::uint32_t seed, double rate, std::vector<Fault> choices)
{
    for (const auto& fault : choices)
        if (fault.kind == FaultKind::MissingSubResponse
            || (fault.kind == FaultKind::Status && (fault.status < 100 || fault.status > 599)))
            throw std::invalid_argument("A drawn fault must be a whole-request fault with a valid status.");
    std::lock_guard lock(mutex_);
    // Only the random sequence restarts here: counted_ and given_ run on from earlier requests.
    engine_.seed(seed);
    // With no choices the rate becomes 0, and Next then leaves the engine alone.
    rate_ = choices.empty() ? 0 : rate;
    choices_ = std::move(choices);
    return *this;
}

std::optional<Fault> FaultSchedule::Next(const std::string& method, const std::string& target)
{
    std::lock_guard lock(mutex_);
    if (!method_.empty() && !SameMethod(method_, method)) return std::nullopt;
    if (!target_.empty() && target_ != target) return std::nullopt;
    // Requests turned away above use up neither a position nor a random number.
    const int index = counted_++;
    std::optional<Fault> fault;
    if (auto it = fixed_.find(index); it != fixed_.end()) {
        fault = it->second;
    } else if (rate_ > 0) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        // The draw lies in [0, 1), so a rate of 1 hits at every draw and 0.25 at about one in
        // four.
        if (chance(engine_) < rate_) {
            std::vector<const Fault*> fitting;
            for (const auto& choice : choices_)
                if ((choice.method.empty() || SameMethod(choice.method, method))
                    && (choice.target.empty() || choice.target == target))
                    fitting.push_back(&choice);
            // A hit that no choice fits gives no fault. The test also keeps size() - 1 from
            // wrapping round on an empty list.
            if (!fitting.empty()) {
                std::uniform_int_distribution<std::size_t> pick(0, fitting.size() - 1);
                fault = *fitting[pick(engine_)];
            }
        }
    }
    if (fault) ++given_[FaultKindName(fault->kind)];
    return fault;
}

int FaultSchedule::Counted() const
{
    std::lock_guard lock(mutex_);
    return counted_;
}

std::map<std::string, int> FaultSchedule::Given() const
{
    std::lock_guard lock(mutex_);
    return given_;
}

} // namespace fakebc
