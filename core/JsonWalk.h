#pragma once
// Walks over JSON values that may come from outside (replies, files). None of them recurses:
// a value nested tens of thousands of levels deep would otherwise overflow the stack. They
// keep an explicit stack of the containers still to visit instead.
//
// nlohmann's own dump, copy and comparison do recurse: code that dumps or copies a value read
// from outside checks Depth() against kMaxDepth first.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace JsonWalk {

// Far deeper than any reply of the services we talk to, far from what dumping needs of the stack.
inline constexpr std::size_t kMaxDepth = 512;

// The nesting depth of `value`: 0 for a scalar, 1 for an array or object of scalars (or empty).
template <typename Json>
std::size_t Depth(const Json& value)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured()) continue;
        if (depth + 1 > deepest) deepest = depth + 1;
        for (const auto& child : *current)
            if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// Removes, at every depth, the object members for which `drop(name, value)` is true.
template <typename Json, typename Drop>
void RemoveMembers(Json& value, Drop drop)
{
    // A container is changed only when it is taken off the stack, before its children are put
    // on it, so that the children's addresses stay valid while they wait.
    std::vector<Json*> pending{&value};
    while (!pending.empty()) {
        Json* current = pending.back();
        pending.pop_back();
        if (current->is_object()) {
            for (auto it = current->begin(); it != current->end();) {
                if (drop(it.key(), it.value())) it = current->erase(it);
                else ++it;
            }
        }
        if (current->is_structured())
            for (auto& child : *current)
                if (child.is_structured()) pending.push_back(&child);
    }
}

// Removes, at every depth, the object members whose value is null (the encoding of the bodies
// we send; elements of arrays stay).
void RemoveNullMembers(nlohmann::ordered_json& value);
void RemoveNullMembers(nlohmann::json& value);

} // namespace JsonWalk
