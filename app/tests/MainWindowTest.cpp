#include "MainWindow.h"
#include "AssembledTill.h"
#include "ContentFrame.h"
#include "MainPage.h"
#include "QmlTestHelper.h"
#include "RecordingTaskRegistry.h"
#include "RootFrame.h"
#include "TestContext.h"
#include "ToolsDialogs.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <vector>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)

TEST(MainWindow, LoadsOffscreenWithoutWarningsAndTakesOverTheDialogs)
{
    TestContext ctx;
    AssembleTill(ctx, std::make_shared<RecordingTaskRegistry>());
    auto frame = std::make_shared<RootFrame>(nullptr);
    ctx->Provide(frame);
    frame->Navigate(RootFrame::MainPage, std::make_shared<MainPage>());
    QmlTestHelper qml;
    QQuickWindow* window = LoadMainWindow(qml.Engine(),
                                          QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx);
    ASSERT_NE(window, nullptr);
    qml.Settle();
    EXPECT_EQ(window->objectName(), "mainWindow");
    EXPECT_NE(Tools::DialogHost(), nullptr);

    Tools::DisplaySync(Tools::Syncing, QString());
    qml.Settle();
    ASSERT_NE(Tools::DownloadPopup(), nullptr);
    EXPECT_EQ(Tools::DownloadPopup()->Title(), Tools::Syncing);
    EXPECT_TRUE(Tools::HideSync());
    qml.Settle(300);

    // A confirmation over the window with an error notification in the main banner, saved as a
    // picture for review. (SimpleError closes the dialogs it may close: it comes first.)
    Tools::SimpleError(QStringLiteral("Il reste des tickets non validés dans la caisse."));
    auto answer = Tools::CheckYesNo(QStringLiteral("Voulez-vous vraiment vous déconnecter ?"),
                                    QStringLiteral("Confirmation"));
    qml.Settle(400);
    ASSERT_EQ(Tools::DialogHost()->OpenDialogs().size(), 1u);
    const QImage picture = window->grabWindow();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/main-window-dialog.png")));

    EXPECT_TRUE(Tools::HideSync()); // closes the confirmation: declined
    EXPECT_FALSE(RunTask(std::move(answer)));
    qml.Settle(300);
    EXPECT_TRUE(Tools::DialogHost()->OpenDialogs().empty());

    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST(MainWindow, TheRefusalPageFillsTheWindowAtBothScreenSizes)
{
    TestContext ctx;
    std::vector<QString> failures;
    auto frame = std::make_shared<RootFrame>([&](std::exception_ptr) { failures.push_back("failed"); });
    ctx->Provide(frame);
    QmlTestHelper qml;
    QQuickWindow* window = LoadMainWindow(qml.Engine(),
                                          QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx);
    ASSERT_NE(window, nullptr);
    // The launch decides after the window is there: the frame follows.
    frame->Navigate(RootFrame::ConnectionNotAllowed, std::make_shared<ConnectionNotAllowedVM>());
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        window->resize(size);
        qml.Settle(200);
        auto* page = window->findChild<QQuickItem*>("ConnectionNotAllowed");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->size(), QSizeF(size));
        const QImage picture = window->grabWindow();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(
            picture.save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/connection-not-allowed-%1.png").arg(size.width())));
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
