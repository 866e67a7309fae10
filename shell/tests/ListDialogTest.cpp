// The list dialog on the offscreen platform, in the window's dialog layer: its rows, a pick, the
// close button, an empty list; its picture is saved into the build folder for review.
#include "ShellTestFixture.h"

#include "ListDialogVM.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "TestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

QQuickItem* Part(QObject* root, const QString& name)
{
    auto* part = root ? root->findChild<QQuickItem*>(name) : nullptr;
    if (!part && root)
        if (auto* list = root->findChild<QQuickItem*>(QStringLiteral("lvData"))) part = FindItem(list, name);
    EXPECT_NE(part, nullptr) << name.toStdString();
    return part;
}

class ListDialogTest : public ShellTest {
protected:
    ListDialogTest()
    {
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        window = qml.Load(QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/TestWindow.qml"));
    }
    ~ListDialogTest() override { ctx->Provide<IDialogHost>(nullptr); }

    // Opens the dialog and waits until it is open (its opening transition ended).
    QObject* Open()
    {
        EXPECT_TRUE(WaitUntil([this] { return FindOpenPopup(window, "listDialog") != nullptr; }));
        qml.Settle(300); // the list view lays out its rows
        return FindOpenPopup(window, "listDialog");
    }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    QmlTestHelper qml;
    QObject* window = nullptr;
};

const std::vector<CodeDesc> kGroups = {
    {"", "- Non définie -"}, {"DETAIL", "Clients au détail"}, {"GROS", "Grossistes"}, {"PRO", "Professionnels"}};

} // namespace

TEST_F(ListDialogTest, ARowPickedIsTheAnswerAndTheCloseButtonGivesNone)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    auto pending = Tools::ShowListDialog("Sélection Groupe prix client", kGroups, CodeDesc{"GROS", "Grossistes"});
    QObject* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(host->OpenDialogs().size(), 1u);
    EXPECT_EQ(host->OpenDialogs()[0]->Kind(), ContentDialogTypes::list);
    EXPECT_EQ(Part(dialog, "tbTitle")->property("text").toString(), "Sélection Groupe prix client");
    QQuickItem* list = Part(dialog, "lvData");
    EXPECT_EQ(list->property("count").toInt(), 4);
    EXPECT_EQ(list->property("currentIndex").toInt(), 2); // the group of the document
    for (int i = 0; i < 4; ++i) EXPECT_GE(Part(dialog, QStringLiteral("lvDataRow%1").arg(i))->height(), 48);
    EXPECT_GE(Part(dialog, "btnClose")->height(), 48);
    EXPECT_EQ(Part(dialog, "btnClose")->property("text").toString(), "Fermer");

    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    ASSERT_NE(quickWindow, nullptr);
    EXPECT_TRUE(quickWindow->grabWindow().save(QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR "/list-dialog.png")));

    Click(Part(dialog, "lvDataRow0")); // "- Non définie -": a pick of the empty code
    const auto picked = RunTask(std::move(pending));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->code, "");
    EXPECT_EQ(picked->description, "- Non définie -");
    EXPECT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); }));

    // The pre-selected row picked again is still an answer; the close button is none.
    auto again = Tools::ShowListDialog("Sélection Groupe prix client", kGroups, CodeDesc{"GROS", "Grossistes"});
    Click(Part(Open(), "lvDataRow2"));
    EXPECT_EQ(RunTask(std::move(again))->code, "GROS");
    qml.Settle(300);
    auto closed = Tools::ShowListDialog("Sélection motif remise ligne", kGroups, std::nullopt);
    QObject* reasons = Open();
    EXPECT_EQ(Part(reasons, "lvData")->property("currentIndex").toInt(), -1);
    Click(Part(reasons, "btnClose"));
    EXPECT_EQ(RunTask(std::move(closed)), std::nullopt);
    qml.Settle(300);

    // An empty list can only be closed.
    auto empty = Tools::ShowListDialog("Sélection motif prix unitaire", {}, std::nullopt);
    QObject* nothing = Open();
    EXPECT_EQ(Part(nothing, "lvData")->property("count").toInt(), 0);
    EXPECT_TRUE(Part(nothing, "emptyText")->isVisible());
    EXPECT_TRUE(quickWindow->grabWindow().save(QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR "/list-dialog-empty.png")));
    Click(Part(nothing, "btnClose"));
    EXPECT_EQ(RunTask(std::move(empty)), std::nullopt);
    qml.Settle(300);

    // A long list fits the window and opens on its pre-selected row.
    std::vector<CodeDesc> motifs;
    for (int i = 1; i <= 30; ++i) motifs.push_back({QStringLiteral("M%1").arg(i), QStringLiteral("Motif %1").arg(i)});
    auto chosen = Tools::ShowListDialog("Sélection motif remise ligne", motifs, CodeDesc{"M26", ""});
    QObject* longList = Open();
    QQuickItem* view = Part(longList, "lvData");
    EXPECT_LE(view->height(), quickWindow->height() * 0.6 + 1);
    QQuickItem* row = Part(longList, "lvDataRow25");
    ASSERT_NE(row, nullptr);
    const QPointF top = row->mapToItem(view, QPointF(0, 0));
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + row->height(), view->height());
    EXPECT_TRUE(quickWindow->grabWindow().save(QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR "/list-dialog-long.png")));
    Click(row);
    EXPECT_EQ(RunTask(std::move(chosen))->code, "M26");
    // The closing transition ends before the warnings are read.
    ASSERT_TRUE(WaitUntil([&] { return !AnyPopupShown(window); }));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// A dimension's values are listed as "CANAL|MAGASIN": a row shows the value's description and
// its own code, never the dimension's code that the title already names.
TEST_F(ListDialogTest, ADimensionsValuesShowTheirDescriptionAndTheirOwnCode)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    const std::vector<CodeDesc> channels = {
        {"CANAL|MAGASIN", "Magasin"}, {"CANAL|WEB", "Retrait web"}, {"CANAL|SALON", ""}, {"CANAL|", "- Non défini -"}};
    auto pending = Tools::ShowListDialog("Sélection axe CANAL", channels, std::nullopt);
    QObject* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const std::vector<std::pair<QString, QString>> shown = {
        {"Magasin", "MAGASIN"}, {"Retrait web", "WEB"}, {"SALON", ""}, {"- Non défini -", ""}};
    for (int i = 0; i < int(shown.size()); ++i) {
        EXPECT_EQ(Part(dialog, QStringLiteral("lvDataLabel%1").arg(i))->property("text").toString(), shown[i].first);
        EXPECT_EQ(Part(dialog, QStringLiteral("lvDataCode%1").arg(i))->property("text").toString(), shown[i].second);
    }
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    ASSERT_NE(quickWindow, nullptr);
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        quickWindow->resize(size);
        qml.Settle(100);
        EXPECT_TRUE(
            quickWindow->grabWindow().save(QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR "/list-dialog-dimension-%1x%2.png")
                                               .arg(size.width())
                                               .arg(size.height())));
    }
    Click(Part(dialog, "lvDataRow1"));
    EXPECT_EQ(RunTask(std::move(pending))->code, "CANAL|WEB");
    qml.Settle(300);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
