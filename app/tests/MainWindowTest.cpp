/*
 * Loads the real Main.qml into a test QML engine and checks the window's pages, dialogs, size and
 * mode. Each test builds a context, puts a RootFrame into it and hands the context to
 * LoadMainWindow; the window then shows the page the frame navigates to, whether that happens
 * before or after loading. Layout and popups need the event loop, so Settle or WaitUntil comes
 * between an action and its check. Each test also requires that QML gave no warnings.
 */
#include "MainWindow.h"
#include "AssembledTill.h"
#include "ContentFrame.h"
#include "DeploymentSettings.h"
#include "MainPage.h"
#include "QmlTestHelper.h"
#include "RecordingTaskRegistry.h"
#include "RootFrame.h"
#include "TestContext.h"
#include "TestSupport.h"
#include "ToolsDialogs.h"

#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <vector>

// Makes the linker keep the statically linked QML module; without it the module's import can fail
// at run time.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)

TEST(MainWindow, LoadsOffscreenWithoutWarningsAndTakesOverTheDialogs)
{
    TestContext ctx;
    AssembleTill(ctx, std::make_shared<RecordingTaskRegistry>());
    auto frame = std::make_shared<RootFrame>(nullptr);
    ctx->Provide(frame);
    // Navigated before the window loads, so the window comes up with the main page already chosen.
    frame->Navigate(RootFrame::MainPage, std::make_shared<MainPage>(*ctx));
    QmlTestHelper qml;
    QQuickWindow* window = LoadMainWindow(
        qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx, WindowMode::Windowed);
    ASSERT_NE(window, nullptr);
    qml.Settle();
    EXPECT_EQ(window->objectName(), "mainWindow");
    EXPECT_NE(Tools::DialogHost(), nullptr);

    Tools::DisplaySync(Tools::Syncing, QString());
    // The popup appears only once events have run. The result is not checked here because the
    // assertion below reports a timeout.
    WaitUntil([] { return Tools::DownloadPopup() != nullptr; });
    ASSERT_NE(Tools::DownloadPopup(), nullptr);
    EXPECT_EQ(Tools::DownloadPopup()->Title(), Tools::Syncing);
    EXPECT_TRUE(Tools::HideSync());
    // Gives the popup time to close, so that it is not counted among the open dialogs further
    // down.
    qml.Settle(300);

    // A confirmation over the window with an error notification in the main banner, saved as a
    // picture for review. (SimpleError closes the dialogs it may close: it comes first.)
    Tools::SimpleError(QStringLiteral("Il reste des tickets non validés dans la caisse."));
    // The task stays pending while the dialog is open; its answer is collected further down, after
    // the dialog has been closed.
    auto answer = Tools::CheckYesNo(QStringLiteral("Voulez-vous vraiment vous déconnecter ?"),
                                    QStringLiteral("Confirmation"));
    qml.Settle(400);
    // Exactly one: the confirmation counts as an open dialog, the error in the banner does not.
    ASSERT_EQ(Tools::DialogHost()->OpenDialogs().size(), 1u);
    const QImage picture = window->grabWindow();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/main-window-dialog.png")));

    EXPECT_TRUE(Tools::HideSync()); // closes the confirmation: declined
    EXPECT_FALSE(RunTask(std::move(answer)));
    EXPECT_TRUE(WaitUntil([] { return Tools::DialogHost()->OpenDialogs().empty(); }));

    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST(MainWindow, TheRefusalPageFillsTheWindowAtEveryScreenSize)
{
    TestContext ctx;
    std::vector<QString> failures;
    auto frame = std::make_shared<RootFrame>([&](std::exception_ptr) { failures.push_back("failed"); });
    ctx->Provide(frame);
    QmlTestHelper qml;
    QQuickWindow* window = LoadMainWindow(
        qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx, WindowMode::Windowed);
    ASSERT_NE(window, nullptr);
    // The launch decides after the window is there: the frame follows.
    frame->Navigate(RootFrame::ConnectionNotAllowed, std::make_shared<ConnectionNotAllowedVM>());
    for (const QSize size : kScreenSizes) {
        // The page takes its new size only when events run, so the size is compared after the
        // settling.
        window->resize(size);
        qml.Settle(200);
        auto* page = window->findChild<QQuickItem*>("ConnectionNotAllowed");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->size(), QSizeF(size));
        const QImage picture = window->grabWindow();
        ASSERT_FALSE(picture.isNull());
        // Named by width alone: a width of 1366 gives connection-not-allowed-1366.png.
        EXPECT_TRUE(
            picture.save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/connection-not-allowed-%1.png").arg(size.width())));
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// A till's window covers the whole of its screen; the installation's "windowed" gives an
// ordinary window for development.
TEST(MainWindow, FillsItsScreenUnlessTheInstallationAsksForAWindow)
{
    TempFolder dir;
    const QString path = dir.File("deployment.json");
    qputenv("TILL_DEPLOYMENT_SETTINGS", QFile::encodeName(path));
    for (const bool windowed : {false, true}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first pass leaves the "windowed" key out, which checks that full screen is the
        // default; the second sets it to true.
        file.write(windowed ? R"({"windowed": true})" : R"({"webClientUrl": "https://bc.example.test/"})");
        file.close();
        // Makes the settings follow the file just written; without it the second pass could still
        // see the first pass's values.
        DeploymentSettings::Reload();

        TestContext ctx;
        auto frame = std::make_shared<RootFrame>(nullptr);
        ctx->Provide(frame);
        frame->Navigate(RootFrame::ConnectionNotAllowed, std::make_shared<ConnectionNotAllowedVM>());
        QmlTestHelper qml;
        // No window mode is passed, unlike in the tests above, so the deployment settings decide.
        QQuickWindow* window = LoadMainWindow(qml.Engine(),
                                              QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx);
        ASSERT_NE(window, nullptr);
        qml.Settle();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(bool(window->windowStates() & Qt::WindowFullScreen), !windowed);
        if (windowed) EXPECT_EQ(window->size(), QSize(kWindowedWidth, kWindowedHeight));
        else EXPECT_EQ(window->geometry(), window->screen()->geometry());
        EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
        // Deleted by hand while the engine, frame and context of this pass still exist; they go at
        // the end of the loop body.
        delete window;
    }
    // The variable belongs to the whole process. It is removed before the reload, so that later
    // tests do not get the settings of this temporary file.
    qunsetenv("TILL_DEPLOYMENT_SETTINGS");
    DeploymentSettings::Reload();
}
