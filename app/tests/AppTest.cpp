/*
 * Checks how a failure that reaches the application object is turned into text and handled. A
 * nested exception goes through HandleUnhandled, whose text ends up both in the day's log and in
 * the caller's display function, and which frees Config::taskRunning unless told not to. That lock
 * is shared by the whole process, so the tests that go through HandleUnhandled call CreateLocks
 * first.
 */
#include "App.h"
#include "Config.h"
#include "CredentialStore.h"
#include "DetailedErrorDialogVM.h"
#include "FakeDialogHost.h"
#include "Logs.h"
#include "Platform.h"
#include "TestContext.h"

#include <QFile>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// The inner message is empty, which makes the error texts fall back to "no inner msg" for it.
std::exception_ptr Nested()
{
    try {
        try {
            throw std::runtime_error("");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        return std::current_exception();
    }
    // Not reached, since the outer try always throws and returns from its handler.
    return nullptr;
}
} // namespace

TEST(App, ErrorTextsOfBothHandlers)
{
    // The outermost exception gets a section of its own here, so two exceptions give two sections.
    // The background text puts the outermost under "e.Message" instead and keeps a section only
    // for the inner one.
    const QString sections = "\n\rInnerException.Message:outer\n\nInnerException.StackTrace:no stack trace\n"
                             "\n\rInnerException.Message:no inner msg\n\nInnerException.StackTrace:no stack trace\n";
    EXPECT_EQ(App::UnhandledErrorText(Nested()), sections);
    EXPECT_EQ(App::UnhandledErrorText(nullptr), "");
    EXPECT_EQ(App::BackgroundErrorText(Nested()),
              "e.Message:outer\ne.StackTrace:"
              "\n\rInnerException.Message:no inner msg\n\nInnerException.StackTrace:no stack trace\n");
}

TEST(App, UnhandledExceptionFreesTheLockLogsAndShows)
{
    TestContext ctx;
    TempFolder dir;
    ctx.UseDataFolder(dir.Path());
    ctx->Provide<IClock>(std::make_shared<FixedClock>(QDateTime(QDate(2025, 3, 5), QTime(9, 0))));
    Config::CreateLocks();
    ASSERT_TRUE(Config::taskRunning.TryAcquire());

    QString shownText, shownTitle;
    App::HandleUnhandled(Nested(), [&](const QString& text, const QString& title) {
        shownText = text;
        shownTitle = title;
    });

    EXPECT_FALSE(Config::taskRunning.IsHeld());
    EXPECT_EQ(shownTitle, "UnhandledException");
    EXPECT_EQ(shownText, App::UnhandledErrorText(Nested()));
    // The fixed clock decides both the day in the file name, 05032025, and the time that heads the
    // entry.
    QFile log(dir.File("ZiduvaZodadezi_05032025.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()), "\n05/03/2025 09:00:00 :: " + shownText);
}

TEST(App, FailureOfStartedWorkLeavesTheBackgroundLockToItsHolder)
{
    TestContext ctx;
    Config::CreateLocks();
    ASSERT_TRUE(Config::taskRunning.TryAcquire()); // the order screen holds it
    QString shown;
    // The final false keeps the lock held, while the text is still shown.
    App::HandleUnhandled(
        Nested(), [&](const QString& text, const QString&) { shown = text; }, false);
    EXPECT_TRUE(Config::taskRunning.IsHeld());
    EXPECT_FALSE(shown.isEmpty());
    Config::taskRunning.Release();
}

TEST(App, AMissingCredentialStoreIsToldInFrenchNotAsAnUnhandledException)
{
    TestContext ctx;
    TempFolder dir;
    ctx.UseDataFolder(dir.Path());
    auto dialogs = std::make_shared<FakeDialogHost>();
    ctx->Provide<IDialogHost>(dialogs);
    Config::CreateLocks();

    bool unhandledShown = false;
    const auto failure = Credentials::KeychainFailure(7, QStringLiteral("Unknown error")); // QKeychain::OtherError
    App::HandleUnhandled(failure, [&](const QString&, const QString&) { unhandledShown = true; });

    // The dialog may open after HandleUnhandled has returned, hence the wait before looking at
    // either outcome.
    ASSERT_TRUE(WaitUntil([&] { return !dialogs->shown.empty(); }));
    EXPECT_FALSE(unhandledShown);
    const auto& vm = dialogs->shown[0]->error;
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->SimpleMessage(), Credentials::StoreMissingMessage);
    ctx->Provide<IDialogHost>(nullptr);
}
