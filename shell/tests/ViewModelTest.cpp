/*
 * Checks the two building blocks that views bind to: RelayCommand, which wraps an action and an
 * optional predicate, and BaseViewModel, which announces property changes by name. The commands
 * are called through both their C++ and their QML spellings, and signal spies count what is
 * emitted. The failure paths are covered too: missing arguments, unknown property names and
 * exceptions thrown by a command's functions.
 */
#include "Async.h"
#include "BaseViewModel.h"
#include "NotificationVM.h"
#include "RelayCommand.h"
#include "TestContext.h"

#include <QSignalSpy>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(RelayCommand, ACommandWithOnlyAnActionCanAlwaysExecute)
{
    QVariantList seen;
    RelayCommand command([&](const QVariant& p) { seen << p; });
    EXPECT_TRUE(command.CanExecute(QVariant()));
    EXPECT_TRUE(command.canExecute(42));
    command.Execute("a");
    command.execute(QVariant());
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].toString(), "a");
    // An invalid QVariant still reaches the action as it is; the call is not dropped.
    EXPECT_FALSE(seen[1].isValid());
}

TEST(RelayCommand, ThePredicateDecidesAndDestroyMakesTheCommandInert)
{
    int runs = 0;
    RelayCommand command([&](const QVariant&) { ++runs; }, [](const QVariant& p) { return p.toInt() > 0; });
    EXPECT_TRUE(command.CanExecute(1));
    EXPECT_FALSE(command.CanExecute(0));

    QSignalSpy changed(&command, &RelayCommand::CanExecuteChanged);
    command.OnCanExecuteChanged();
    EXPECT_EQ(changed.count(), 1);

    command.Destroy();
    // The predicate accepted 1 before, so a run count of 0 can only come from Destroy().
    command.Execute(1);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(command.CanExecute(1));
}

TEST(RelayCommand, AMissingActionOrPredicateIsRefusedByName)
{
    try {
        // Both arguments are empty and the error names "execute", so the action is checked first.
        // Passing an empty predicate is an error too, unlike leaving it out, which makes a command
        // that can always execute.
        RelayCommand command(RelayCommand::Action{}, RelayCommand::Predicate{});
        FAIL() << "no error";
    } catch (const CommandArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "execute");
    }
    try {
        RelayCommand command([](const QVariant&) {}, RelayCommand::Predicate{});
        FAIL() << "no error";
    } catch (const CommandArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "canExecute");
    }
}

TEST(BaseViewModel, ASetterRaisesTheNamedChangeAndTheQtSignal)
{
    NotificationVM quiet("", NotificationTypes::information, "", "Fermer", 5000, nullptr);
    quiet.SetContent("sans abonné"); // no subscriber: nothing happens

    NotificationVM vm("", NotificationTypes::information, "", "Fermer", 5000, nullptr);
    QSignalSpy named(&vm, &BaseViewModel::PropertyChanged);
    QSignalSpy content(&vm, &NotificationVM::contentChanged);
    vm.SetContent("Bonjour");
    ASSERT_EQ(named.count(), 1);
    EXPECT_EQ(named[0][0].toString(), "Content");
    EXPECT_EQ(content.count(), 1);

    // Drops the change recorded for SetContent, so the names collected next come from Refresh()
    // alone.
    named.clear();
    vm.Refresh();
    QStringList names;
    for (const auto& args : named) names << args[0].toString();
    // Only the presence of each name is required; their order, repeats and further names are left
    // open.
    for (const char* expected : {"Content", "PrimaryButtonTitle", "SecondaryButtonTitle", "PrimaryButtonVisibility",
                                 "SecondaryButtonVisibility", "FrameBackground", "BorderColor"})
        EXPECT_TRUE(names.contains(expected)) << expected;
}

namespace {
// A view model with QObject's properties only ("objectName").
struct NamedChanges : BaseViewModel {
    void Notify(const char* name) { OnPropertyChanged(QString::fromLatin1(name)); }
};
} // namespace

TEST(BaseViewModel, ANameThatIsNoPropertyIsAProgrammingError)
{
    NamedChanges().Notify("objectName");
    NamedChanges().Notify("ObjectName"); // the lowerCamel form is the property's
#ifdef QT_NO_DEBUG
    // A warning that the test main turns into a failure of the running test.
    EXPECT_NONFATAL_FAILURE(NamedChanges().Notify("ColumnVisibilityList"),
                            "has no property named \"ColumnVisibilityList\"");
#else
    // When QT_NO_DEBUG is not defined the unknown name ends the process, so the call is made in a
    // death test, which looks for the name in the error output.
    EXPECT_DEATH(NamedChanges().Notify("ColumnVisibilityList"), "ColumnVisibilityList");
#endif
}

TEST(RelayCommand, AFailingActionCalledFromQmlIsReportedNotThrown)
{
    // Declared before the context because the handler provided there writes to it by reference.
    std::exception_ptr reported;
    TestContext ctx;
    ctx->Provide(std::make_shared<Async::FailureHandler>([&](std::exception_ptr ex) { reported = ex; }));
    RelayCommand command([](const QVariant&) { throw std::runtime_error("action failed"); },
                         [](const QVariant&) -> bool { throw std::runtime_error("predicate failed"); });
    EXPECT_NO_THROW(command.execute(QVariant()));
    ASSERT_TRUE(reported);
    // Reset so that the last check proves a new report, made by canExecute(), which answers false
    // when its predicate throws.
    reported = nullptr;
    EXPECT_FALSE(command.canExecute(QVariant()));
    EXPECT_TRUE(reported);
}
