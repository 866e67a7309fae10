// main() of every test executable: a QApplication on the offscreen platform, a French locale
// and the Paris time zone, a context of fakes, so that formats and local dates are the same on every machine.
#include "TestContext.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
QtMessageHandler g_previousHandler = nullptr;

// A view model that notifies a name it has no property of logs a warning of "till.viewmodel"
// (shell/BaseViewModel.h) in the builds the tests use: it fails the test that made it.
void FailOnViewModelWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && context.category
        && std::strcmp(context.category, "till.viewmodel") == 0)
        ADD_FAILURE() << qPrintable(message);
    if (g_previousHandler) g_previousHandler(type, context, message);
}
} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("TZ")) setenv("TZ", "Europe/Paris", 1);
    tzset();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QApplication app(argc, argv);
    QApplication::setOrganizationName("TillTests");
    QApplication::setApplicationName("TillTests");
    ::testing::InitGoogleTest(&argc, argv);
    g_previousHandler = qInstallMessageHandler(FailOnViewModelWarning);
    // The base context of every test: fakes only, nothing reaches the desktop. Tests that
    // change a service build a TestContext of their own on top of it.
    TestContext base;
    return RUN_ALL_TESTS();
}
