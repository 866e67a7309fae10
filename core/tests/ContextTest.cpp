#include "Context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

struct Counter {
    int value = 0;
};

// A service whose destructor asks the installed context for another, as the view models of the
// pages do.
struct AsksOnDestruction {
    ~AsksOnDestruction()
    {
        if (const auto counter = Services::Find<Counter>()) ++counter->value;
    }
};

} // namespace

TEST(Context, AServiceWhoseDestructorAsksTheContextIsReplacedAndRemoved)
{
    auto context = std::make_shared<Context>();
    Services::Installation installation(context);
    auto counter = std::make_shared<Counter>();
    context->Provide(counter);
    context->Provide(std::make_shared<AsksOnDestruction>());
    // On a thread of its own, so that a context that deadlocks fails the test instead of hanging it.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([context, done] {
        context->Provide(std::make_shared<AsksOnDestruction>()); // replaces the first
        context->Provide<AsksOnDestruction>(nullptr);
        done->set_value();
    }).detach();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(counter->value, 2);
    EXPECT_FALSE(context->Has<AsksOnDestruction>());
}
