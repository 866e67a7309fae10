#include "QmlTestHelper.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

TEST(MainWindow, LoadsOffscreenWithoutWarnings)
{
    QmlTestHelper qml;
    QObject* root = qml.Load(QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->objectName(), "mainWindow");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
