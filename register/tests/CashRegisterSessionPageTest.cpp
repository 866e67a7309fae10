// The register session page on the offscreen platform against the stand-in server, driven
// through its objectNames with real clicks: the register opened with a counted fund on the
// keypad, then closed by denominations with the rows' keypad dialog, and the Z report of the
// stand-in server opened. Pictures of both modes at the three screen sizes go into the build
// folder.
#include "NumericKeypad.h"
#include "Preferences.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "SessionTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)

namespace {

class SessionPageTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        ctx->Provide<INumericKeypad>(std::make_shared<DialogNumericKeypad>());
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }

    // The page for an opening or a closing in a window of that size.
    std::shared_ptr<CashRegisterSession> Show(bool opening, QSize size)
    {
        if (window) window->setVisible(false);
        auto vm = std::make_shared<CashRegisterSession>(opening, ctx->Shared<INumericKeypad>(), sessionNavigation);
        pages.push_back(vm);
        QObject* root = qml.Load(
            QUrl::fromLocalFile(TILL_REGISTER_TEST_QML_DIR "/SessionTestWindow.qml"),
            {{"viewModel", QVariant::fromValue(vm.get())}, {"width", size.width()}, {"height", size.height()}});
        window = qobject_cast<QQuickWindow*>(root);
        EXPECT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
        qml.Settle(200);
        return vm;
    }
    QQuickItem* Part(const QString& name)
    {
        QQuickItem* found = window ? FindVisibleItem(window->contentItem(), name) : nullptr;
        // The dialogs sit in the window's overlay.
        if (!found && window) found = FindVisibleItem(window->contentItem()->parentItem(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void Click(const QString& name) { ::Click(Part(name)); }
    QString Text(const QString& name)
    {
        QQuickItem* item = Part(name);
        return item ? item->property("text").toString() : QString();
    }
    // Types a number on the keypad dialog of a row and validates it.
    void CountRow(const QString& row, const QString& digits, const QString& picture = {})
    {
        Click(row);
        ASSERT_TRUE(WaitUntil([this] { return !host->OpenDialogs().empty(); }));
        qml.Settle(300);
        for (const QChar d : digits) Click(QStringLiteral("digit") + d);
        if (!picture.isEmpty()) Save(picture);
        Click("V");
        ASSERT_TRUE(WaitUntil([this] { return host->OpenDialogs().empty(); }));
        qml.Settle(300);
    }
    // Pictures of the window at the three screen sizes.
    void Save(const QString& name) { qml.SavePictures(window, QStringLiteral(TILL_REGISTER_TEST_OUTPUT_DIR), name); }

    // The pages outlive the windows that show them (the engine's, gone first).
    std::vector<std::shared_ptr<CashRegisterSession>> pages;
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

TEST_F(SessionPageTest, TheRegisterIsOpenedWithACountedFundThenClosedByDenominationsWithItsZReport)
{
    const auto opening = Show(true, {1366, 768});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text("Titre"), "Ouverture de caisse");
    EXPECT_EQ(Text("expectedAmount"), "0,00 €");
    for (const char* key : {"digit1", "digit5", "digit0", "comma", "digit5"}) Click(key);
    EXPECT_EQ(Text("countedAmount"), "150,50 €");
    EXPECT_EQ(Text("difference"), "+150,50 €");
    Save("session-opening");
    Click("V");
    ASSERT_TRUE(WaitUntil([this] { return opened.count == 1; }, 15000));
    ASSERT_TRUE(opened.last);
    EXPECT_DOUBLE_EQ(opened.last->Amount, 150.5);
    auto entry = Newest();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->EntryType, "Opening");
    EXPECT_NE(entry->EntryNo, 0);
    EXPECT_EQ(ServerCount("cashRegisterEntries", "id", entry->Id.toStdString()), 1u);

    const auto closing = Show(false, {1366, 768});
    EXPECT_EQ(Text("Titre"), "Clôture de caisse");
    EXPECT_EQ(Text("expectedAmount"), "150,50 €");
    // The keypad has the keyboard: a digit typed replaces the expected amount shown.
    QTest::keyClick(window, Qt::Key_9);
    EXPECT_EQ(Text("countedAmount"), "9,00 €");
    Click("CRControlButton");
    WaitUntil([&] { return closing->Denominations() && FindVisibleItem(window, "notesRow4"); });
    EXPECT_TRUE(closing->Denominations());
    CountRow("notesRow4", "3");                       // 3 x 20
    CountRow("notesRow2", "1");                       // 1 x 100
    CountRow("centsRow3", "7", "session-row-keypad"); // 7 x 0.05
    EXPECT_EQ(Text("TotalCashRegisterControlAmountString"), "160,35 €");
    EXPECT_EQ(Text("difference"), "+9,85 €");
    Save("session-closing-denominations");
    Click("btnConfirm");
    ASSERT_TRUE(WaitUntil([this] { return closed.count == 1; }, 15000));
    entry = Newest();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->EntryType, "Closing");
    EXPECT_DOUBLE_EQ(entry->Amount, 9.85);
    EXPECT_NE(entry->EntryNo, 0);
    ASSERT_EQ(ctx.launcher->files.size(), 1u);
    const QString expectedName = "ZCaisse_" + QString(entry->Posting_Date).remove('-') + ".pdf";
    EXPECT_EQ(QFileInfo(ctx.launcher->files[0]).fileName(), expectedName);
    QFile pdf(ctx.launcher->files[0]);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("Rapport Z"));
    // The preference follows the last method used.
    EXPECT_EQ(OtherSettings::GetOtherSettings()->OpeningClosingMethodString, "CashRegisterControl");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(SessionPageTest, PicturesOfBothModesOfTheClosing)
{
    AddPosted(EntryTypeCodes::Opening, 150, QDate::currentDate().toString("yyyy-MM-dd"), "08:00:00");
    const auto keypadMode = Show(false, {1366, 768});
    ASSERT_NE(window, nullptr);
    Save("session-closing-keypad");
    Click("CRControlButton");
    qml.Settle(200);
    CountRow("notesRow3", "2");
    Save("session-closing-denominations-counted");
    Click("NumpadButton");
    WaitUntil([&] { return !keypadMode->Denominations() && FindVisibleItem(window, "countedAmount"); });
    EXPECT_FALSE(keypadMode->Denominations());
    EXPECT_EQ(Text("countedAmount"), "150,00 €");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
