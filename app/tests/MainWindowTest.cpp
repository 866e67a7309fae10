#include "MainWindow.h"
#include "QmlTestHelper.h"
#include "TestContext.h"
#include "ToolsDialogs.h"

#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)

TEST(MainWindow, LoadsOffscreenWithoutWarningsAndTakesOverTheDialogs)
{
    TestContext ctx;
    QmlTestHelper qml;
    QQuickWindow* window =
        LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx);
    ASSERT_NE(window, nullptr);
    qml.Settle();
    EXPECT_EQ(window->objectName(), "mainWindow");
    EXPECT_NE(Tools::DialogHost(), nullptr);

    Tools::DisplaySync(Tools::Syncing, QString());
    qml.Settle();
    ASSERT_NE(Tools::DownloadPopup(), nullptr);
    EXPECT_EQ(Tools::DownloadPopup()->Title(), Tools::Syncing);
    EXPECT_TRUE(Tools::HideSync());
    qml.Settle();

    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
