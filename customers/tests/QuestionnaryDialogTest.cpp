// The questionnaire step of a validation on the offscreen platform, in the window's dialog
// layer: the dialog over the questions due, a tick recorded, "Fermer" ending the step; its
// pictures are saved into the build folder.
#include "QuestionnaireFixture.h"

#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "ToolsDialogs.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The plugins are linked statically; without these imports the QML engine would not find their
// modules.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_CustomersPlugin)

namespace {

class QuestionnaryDialogTest : public QuestionnaireTest {
protected:
    QuestionnaryDialogTest()
    {
        // The same host is registered under its concrete type and its interface, so both look-ups
        // reach one object.
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        // Must precede Load, so that the imports of TestWindow.qml can also be resolved from the
        // resources.
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        // Null when loading fails or the root object is not a window, hence the assertion that
        // opens each test.
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_CUSTOMERS_TEST_QML_DIR "/TestWindow.qml")));
    }
    // Withdraws the interface registration while the `host` member still exists.
    ~QuestionnaryDialogTest() override { ctx->Provide<IDialogHost>(nullptr); }

    // Polls until the popup reports itself opened, not merely created, and returns null if that
    // does not happen in time. The result is the parent of the content item, so a search from it
    // also reaches parts of the dialog placed outside the content.
    QQuickItem* OpenDialog()
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] {
            for (QObject* popup : window->findChildren<QObject*>(QStringLiteral("questionnaryDialog")))
                if (popup->property("opened").toBool()) found = popup->property("contentItem").value<QQuickItem*>();
            return found != nullptr;
        });
        qml.Settle(300);
        return found ? found->parentItem() : nullptr;
    }
    void Save(const char* name, int width, int height)
    {
        window->resize(width, height);
        // Lets the layout follow the new size before the picture is taken.
        qml.Settle(300);
        EXPECT_TRUE(window->grabWindow().save(QStringLiteral(TILL_CUSTOMERS_TEST_OUTPUT_DIR "/") + name));
    }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(QuestionnaryDialogTest, TheQuestionsDueAreAnsweredAndCloseGoesOn)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    AddAnswer("PROF", 20); // "Sport ?" answered: only "Loisirs" is due
    // The step is kept, not waited for: it lasts as long as the dialog is open, and the test has
    // to click in between.
    auto step = Questionnaires::CheckProfileQuestionnaire(QStringLiteral("PROF"), contact->Id);
    QQuickItem* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr) << qml.Warnings().join('\n').toStdString();
    EXPECT_EQ(FindVisibleItem(dialog, "tbTitle")->property("text").toString(), "Questionnaire : PROF");
    EXPECT_EQ(FindVisibleItem(dialog, "radio_Oui"), nullptr); // answered, collapsed
    QQuickItem* reading = FindVisibleItem(dialog, "check_Lecture");
    ASSERT_NE(reading, nullptr);
    EXPECT_GE(reading->height(), 48);
    Click(reading);
    Click(FindVisibleItem(dialog, "check_Musique"));
    EXPECT_EQ(contact->ProfileAnswersPayload(),
              R"([{"profileQuestionnaireCode":"PROF","lineNo":20},)"
              R"({"profileQuestionnaireCode":"PROF","lineNo":50},)"
              R"({"profileQuestionnaireCode":"PROF","lineNo":60}])");
    EXPECT_TRUE(FindVisibleItem(dialog, "check_Lecture")->property("checked").toBool());
    Save("questionnary-1366x768.png", 1366, 768);
    Save("questionnary-1920x1080.png", 1920, 1080);
    Click(FindVisibleItem(dialog, "btnClose"));
    // Can finish only now that the close button has been clicked.
    RunTask(std::move(step));
    EXPECT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); }));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(QuestionnaryDialogTest, NothingDueShowsNoDialog)
{
    ASSERT_NE(window, nullptr);
    AddAnswer("PROF", 20);
    AddAnswer("PROF", 50);
    RunTask(Questionnaires::CheckProfileQuestionnaire(QStringLiteral("PROF"), contact->Id));
    RunTask(Questionnaires::CheckProfileQuestionnaire(QStringLiteral("NONE"), contact->Id));
    // Questions due, but the screen that asked has gone meanwhile: no dialog over the next page.
    db->Write([&] { db->RemoveAll<ContactProfileAnswer>(); });
    AddAnswer("PROF", 20);
    // Returning false tells the step that its screen is no longer there. "Loisirs" is due again at
    // this point, so only this callback keeps the dialog away.
    std::function<bool()> gone = [] { return false; };
    RunTask(Questionnaires::CheckProfileQuestionnaire(QStringLiteral("PROF"), contact->Id, gone));
    EXPECT_TRUE(host->OpenDialogs().empty());
    // The walk-in customer is not asked, though a question is due.
    db->Write([&] {
        db->RemoveAll<ContactProfileAnswer>();
        // "COMPTOIR" is the register's defaultContactNo, which makes this contact the walk-in
        // customer.
        contact->No = QStringLiteral("COMPTOIR");
    });
    AddAnswer("PROF", 20, false, false, QStringLiteral("COMPTOIR"));
    // Started without waiting, so that a dialog opened by mistake fails the expectation below
    // instead of blocking the test.
    auto walkIn = Questionnaires::CheckProfileQuestionnaire(QStringLiteral("PROF"), contact->Id);
    qml.Settle(300);
    EXPECT_TRUE(host->OpenDialogs().empty());
    // Closes any dialog that did appear, so that the wait for the step can end.
    for (const auto& open : host->OpenDialogs()) open->Hide();
    RunTask(std::move(walkIn));
    qml.Settle(100);
    EXPECT_TRUE(host->OpenDialogs().empty());
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
