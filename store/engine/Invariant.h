#pragma once
// TILL_ASSERT(condition, message) checks an invariant of the engine's parts in debug builds
// (NDEBUG not defined) and in builds that define TILL_CHECK_INVARIANTS (the sanitizer and fuzz
// builds), and aborts with the message when it does not hold. In other builds the condition is
// compiled (so that it stays correct) but never evaluated.

#include <cstdio>
#include <cstdlib>

namespace Store::Detail {

[[noreturn]] inline void InvariantBroken(const char* condition, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: store invariant broken: %s (%s)\n", file, line, message, condition);
    std::abort();
}

} // namespace Store::Detail

#if !defined(NDEBUG) || defined(TILL_CHECK_INVARIANTS)
#define TILL_INVARIANTS_CHECKED 1
#define TILL_ASSERT(condition, message)                                                                                \
    ((condition) ? void(0) : ::Store::Detail::InvariantBroken(#condition, message, __FILE__, __LINE__))
#else
#define TILL_INVARIANTS_CHECKED 0
#define TILL_ASSERT(condition, message) ((void)sizeof(!(condition)))
#endif
