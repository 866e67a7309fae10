// Text from outside is shown as plain text: the till's label never interprets markup, and no QML
// file of the till shows text through another label type.
#include "QmlTestHelper.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// How many connections a label holding a contact name with an image tag makes to the image's
// address, drawn by `type` ("PlainLabel" or Qt's own "Text").
int FetchesOfALabelWithMarkup(const QString& type)
{
    QTcpServer beacon;
    EXPECT_TRUE(beacon.listen(QHostAddress::LocalHost));
    int fetches = 0;
    QObject::connect(&beacon, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = beacon.nextPendingConnection()) {
            ++fetches;
            socket->close();
        }
    });
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("Label.qml"));
    QFile qml(file);
    EXPECT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write(QStringLiteral("import QtQuick\nimport Till.Shell\nWindow {\n  width: 400; height: 80; visible: true\n"
                             "  %1 { objectName: \"name\"; text: 'Jeanne <img src=\"http://127.0.0.1:%2/beacon.png\"> "
                             "Martin' }\n}\n")
                  .arg(type)
                  .arg(beacon.serverPort())
                  .toUtf8());
    qml.close();
    QmlTestHelper helper;
    helper.Engine().addImportPath(QStringLiteral("qrc:/"));
    QObject* window = helper.Load(QUrl::fromLocalFile(file));
    EXPECT_NE(window, nullptr) << helper.Warnings().join('\n').toStdString();
    helper.Settle(500);
    if (type == u"PlainLabel") {
        QQuickItem* name = FindItem(window, QStringLiteral("name"));
        EXPECT_TRUE(name && name->property("text").toString().contains(QStringLiteral("<img")));
    }
    return fetches;
}

} // namespace

TEST(PlainLabel, MarkupInADownloadedNameIsShownNotFetched)
{
    // Qt's own label interprets it (the image is fetched): what the till's label must not do.
    EXPECT_GT(FetchesOfALabelWithMarkup(QStringLiteral("Text")), 0);
    EXPECT_EQ(FetchesOfALabelWithMarkup(QStringLiteral("PlainLabel")), 0);
}

TEST(PlainLabel, EveryLabelOfTheTillIsOne)
{
    // Qt's Text and Label elements, and a text format other than plain, anywhere but in the
    // till's label itself.
    static const QRegularExpression otherLabel(QStringLiteral("(^|[:=])\\s*(Label|Text)\\s*\\{"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression richFormat(QStringLiteral("textFormat\\s*:\\s*Text\\.(?!PlainText)"));
    QStringList offenders;
    for (const char* folder : {"app", "shell", "register", "screens", "customers", "devices"}) {
        QDirIterator files(QStringLiteral(TILL_SOURCE_DIR "/") + QString::fromLatin1(folder),
                           {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("/tests/")) || path.endsWith(QStringLiteral("/PlainLabel.qml"))) continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            if (otherLabel.match(text).hasMatch() || richFormat.match(text).hasMatch()) offenders << path;
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join('\n').toStdString();
}
