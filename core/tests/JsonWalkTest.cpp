/*
 * Checks how JsonWalk strips null members from a JSON tree and measures its depth. Small tables
 * give the exact results, then a document of a hundred thousand nested arrays goes through both
 * functions, which a walk using one stack frame per level might not survive.
 */
#include "JsonWalk.h"

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {
// `levels` arrays one inside the other, the innermost holding `inner`.
std::string Nested(std::size_t levels, const std::string& inner = {})
{
    // Nested(2, "1") gives [[1]]; without inner text the innermost array is empty.
    return std::string(levels, '[') + inner + std::string(levels, ']');
}
} // namespace

TEST(JsonWalk, NullMembersAreRemovedAtEveryDepthInOrder)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Only object members go. A null inside an array stays, and an object left without members
    // remains as {}.
    const Case cases[] = {
        {R"(null)", R"(null)"},
        {R"({"a":null})", R"({})"},
        {R"({"b":1,"a":null,"c":"x"})", R"({"b":1,"c":"x"})"},
        {R"([null,{"a":null,"b":[null,{"c":null,"d":false}]}])", R"([null,{"b":[null,{"d":false}]}])"},
        {R"({"z":{"y":{"x":null,"w":{}}},"v":null})", R"({"z":{"y":{"w":{}}}})"},
    };
    for (const auto& c : cases) {
        auto ordered = ordered_json::parse(c.in);
        JsonWalk::RemoveNullMembers(ordered);
        // Comparing the dumped text also checks the order of the members, which the comparison of
        // sorted objects below cannot see.
        EXPECT_EQ(ordered.dump(), c.out) << c.in;
        auto sorted = nlohmann::json::parse(c.in);
        JsonWalk::RemoveNullMembers(sorted);
        EXPECT_EQ(sorted, nlohmann::json::parse(c.out)) << c.in;
    }
}

TEST(JsonWalk, DepthCountsContainers)
{
    struct Case {
        const char* in;
        std::size_t depth;
    };
    // In the fourth case the outer array, the object and the two arrays under "a" make 4; plain
    // values add nothing.
    const Case cases[] = {
        {R"(3)", 0}, {R"([])", 1}, {R"({})", 1}, {R"([1,[2],{"a":[[]]}])", 4}, {R"({"a":{"b":null},"c":[]})", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonWalk::Depth(ordered_json::parse(c.in)), c.depth) << c.in;
}

TEST(JsonWalk, HundredThousandLevelsDoNotOverflowTheStack)
{
    constexpr std::size_t levels = 100000;
    auto value = ordered_json::parse(Nested(levels, R"({"a":null,"b":{"c":null}})"));
    // The two extra levels are the object inside the arrays and the one under "b".
    EXPECT_EQ(JsonWalk::Depth(value), levels + 2);
    JsonWalk::RemoveNullMembers(value);
    // Unchanged, because "b" is emptied but kept and an empty object still counts.
    EXPECT_EQ(JsonWalk::Depth(value), levels + 2);
    const ordered_json* innermost = &value;
    while (innermost->is_array()) innermost = &innermost->front();
    EXPECT_EQ(innermost->dump(), R"({"b":{}})");
}
