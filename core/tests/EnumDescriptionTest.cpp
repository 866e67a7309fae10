// Enumeration descriptions and the other ExtensionMethods helper, CancelOnFaulted.
#include "EnumDescription.h"
#include "Cancellation.h"
#include "Telemetry.h"
#include "TestSupport.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

// Members chosen so that each way of describing one is covered: no description given (Stable,
// Canary), one that differs from the name (Beta) and one given as an empty text (Hidden).
enum class ChannelCodes { Stable = 0, Beta = 1, Canary = 2, Hidden = 3 };

} // namespace

// In each entry the value comes first, then the name, then an optional description. A member
// without a description is described by its name, while an explicit "" stays empty.
TILL_ENUM_MEMBERS(ChannelCodes,
    {ChannelCodes::Stable, "Stable"},
    {ChannelCodes::Beta, "Beta", "Bêta"},
    {ChannelCodes::Canary, "Canary"},
    {ChannelCodes::Hidden, "Hidden", ""});

TEST(EnumDescription, DescriptionNameOrNumber)
{
    EXPECT_EQ(GetDescription(ChannelCodes::Beta), QStringLiteral("Bêta"));
    EXPECT_EQ(GetDescription(ChannelCodes::Stable), QStringLiteral("Stable"));
    EXPECT_EQ(GetDescription(ChannelCodes::Hidden), QString(""));
    // QString's == treats a null and an empty string as equal, so this separate check is what
    // proves that an empty description comes back empty and not null.
    EXPECT_FALSE(GetDescription(ChannelCodes::Hidden).isNull());
    // 99 belongs to no listed member, so the number itself becomes the text.
    EXPECT_EQ(GetDescription(static_cast<ChannelCodes>(99)), QStringLiteral("99"));
    EXPECT_EQ(GetDescription(AIFeatureUsages::None), QString(""));
    EXPECT_EQ(GetDescription(AIFeatureUsages::ContactAddNote), QStringLiteral("Contact.AddNote"));
}

TEST(EnumDescription, NamesAndParsing)
{
    EXPECT_EQ(GetEnumName(ChannelCodes::Beta), QStringLiteral("Beta"));
    EXPECT_EQ(GetEnumName(static_cast<ChannelCodes>(-4)), QStringLiteral("-4"));
    EXPECT_EQ(ParseEnumName<ChannelCodes>(QStringLiteral("Canary")), ChannelCodes::Canary);
    EXPECT_EQ(ParseEnumName<ChannelCodes>(QStringLiteral("canary")), std::nullopt); // exact case
    EXPECT_EQ(ParseEnumDescription<ChannelCodes>(QStringLiteral("Bêta")), ChannelCodes::Beta);
    // Once a member has its own description its name no longer parses as one: Beta answers only to
    // "Bêta", while Stable, having none, answers to its name.
    EXPECT_EQ(ParseEnumDescription<ChannelCodes>(QStringLiteral("Beta")), std::nullopt);
    EXPECT_EQ(ParseEnumDescription<ChannelCodes>(QStringLiteral("Stable")), ChannelCodes::Stable);
}

// GetDescription on a type that is not an enumeration does not compile: it stops at a
// static_assert with the message "EnumerationValue must be of Enum type".

// ---- CancelOnFaulted ----------------------------------------------------------------------------

namespace {

// Suspends before returning, so the wrapper receives a task that is still running and not one
// already finished.
QCoro::Task<int> Answer(int value)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return value;
}

QCoro::Task<int> FailLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    throw std::runtime_error("lecture impossible");
}

// The co_return is never reached, but it makes the function a coroutine. Without it the exception
// would leave the call itself instead of being stored in the task.
QCoro::Task<void> FailNow()
{
    throw std::runtime_error("tout de suite");
    co_return;
}

// Both parameters are taken by value, so the coroutine frame owns the task and a share of the
// source while it is suspended.
QCoro::Task<int> AwaitWrapped(QCoro::Task<int> task, std::shared_ptr<CancellationSource> cts)
{
    co_return co_await ExtensionMethods::CancelOnFaulted(std::move(task), std::move(cts));
}

// What reaches the awaiter of a wrapped task that fails. (QCoro 0.8's waitFor never returns
// when the awaited task throws, so the failure is caught inside a coroutine.)
struct Failure {
    // Null when the task completed without throwing.
    std::exception_ptr error;
    explicit operator bool() const { return bool(error); }
};

// Turns an exception into an ordinary result, so that RunTask is given a task that ends normally.
// A value the task returns is dropped.
template <typename T>
QCoro::Task<Failure> FailureOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // The exception_ptr keeps the exception alive after the handler ends, so the test can
        // rethrow it later.
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

} // namespace

TEST(CancelOnFaulted, CompletedTaskLeavesTheSourceAlone)
{
    auto cts = std::make_shared<CancellationSource>();
    int signals = 0;
    QObject::connect(cts.get(), &CancellationSource::cancelled, [&] { ++signals; });
    EXPECT_EQ(RunTask(AwaitWrapped(Answer(42), cts)), 42);
    EXPECT_FALSE(cts->IsCancellationRequested());
    EXPECT_EQ(signals, 0);
}

TEST(CancelOnFaulted, FailureCancelsAndStillReachesTheAwaiter)
{
    auto cts = std::make_shared<CancellationSource>();
    int signals = 0;
    QObject::connect(cts.get(), &CancellationSource::cancelled, [&] { ++signals; });
    const Failure failure = RunTask(FailureOf(AwaitWrapped(FailLater(), cts)));
    ASSERT_TRUE(failure) << "the failure did not reach the awaiter";
    try {
        std::rethrow_exception(failure.error);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "lecture impossible");
    }
    EXPECT_TRUE(cts->IsCancellationRequested());
    EXPECT_EQ(signals, 1);

    // A second failure on a source already cancelled changes nothing.
    EXPECT_TRUE(bool(RunTask(FailureOf(ExtensionMethods::CancelOnFaulted(FailNow(), cts)))));
    // FailNow throws before any suspension, so this covers a task that has already failed when it
    // is wrapped.
    EXPECT_EQ(signals, 1);
}

TEST(CancelOnFaulted, CancelsEvenWhenNobodyAwaits)
{
    auto cts = std::make_shared<CancellationSource>();
    {
        // The returned task is destroyed at the closing brace, long before the 5 ms sleep of
        // FailLater ends.
        auto dropped = ExtensionMethods::CancelOnFaulted(FailLater(), cts);
    }
    // The failure is still to come here, so the test waits for the cancellation instead of
    // checking it once.
    EXPECT_TRUE(WaitUntil([&] { return cts->IsCancellationRequested(); }, 2000));
}
