// The real dialog and banner components on the offscreen platform, driven through QmlDialogHost.
#include "ShellTestFixture.h"
#include "TestContext.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DetailedErrorDialogVM.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "TestSupport.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// A QML module linked statically is registered only if its plugin is imported by name. Without
// this line the window's import of the module would fail. It stands outside the namespace because
// the macro refers to a global symbol.
Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)

namespace {
// The open dialog of the window, found as a user-interface test finds it: by its objectName
// ("confirmationDialog", "dialog" for the detailed error, "progressDialog", or the content
// dialog's own); a closed one may still be finishing its closing transition.
QObject* OpenPopup(QObject* window, const char* name)
{
    // Popups of the same name can exist together while an old one closes, so the first that is
    // opened or visible is taken.
    for (QObject* popup : window->findChildren<QObject*>(QString::fromLatin1(name)))
        if (popup->property("opened").toBool() || popup->property("visible").toBool()) return popup;
    // A miss is recorded as a failure, so this must not be polled. The waits below use
    // FindOpenPopup and call this one once the dialog is there.
    ADD_FAILURE() << "no open " << name;
    return nullptr;
}

// Finds an item by name whether or not it is visible, which is why tests ask for its "visible"
// property separately. A null root is accepted and reported as a failure, but the result is then
// null too.
QQuickItem* Part(QObject* root, const char* name)
{
    auto* part = root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(part, nullptr) << name;
    return part;
}
} // namespace

// Adds nothing to the base fixture. Each test makes its own host and window, because the context
// must hold the host before the QML is loaded.
class QmlDialogs : public ShellTest {};

// Takes one host and one window through each kind of dialog in turn. Every step waits for its
// dialog to leave before the next opens, since a leftover one would upset the counts and the
// searches by name.
TEST_F(QmlDialogs, EveryDialogKindAndANotificationOpenWithoutWarnings)
{
    // Time moves only through Advance, so no banner can time out by itself during the slower
    // steps.
    auto timers = std::make_shared<ManualTimerFactory>();
    ctx->Provide<ITimerFactory>(timers); // the banners' display time
    auto host = std::make_shared<QmlDialogHost>(nullptr);
    ctx->Provide<QmlDialogHost>(host); // what the window's QML reaches as Dialogs
    ctx->Provide<IDialogHost>(host);
    QmlTestHelper qml;
    qml.Engine().addImportPath(QStringLiteral("qrc:/")); // where the static module's qmldir lives
    QObject* window = qml.Load(QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/TestWindow.qml"));
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    auto* mainBanner = window->findChild<QQuickItem*>("mainBanner");
    auto* autoLogoutBanner = window->findChild<QQuickItem*>("autoLogoutBanner");
    // Both banners exist from the start and are merely hidden, so these pointers serve for the
    // whole test.
    ASSERT_TRUE(mainBanner && autoLogoutBanner);

    // Confirmation: answered by its primary button.
    auto yes = Tools::CheckYesNo("Voulez-vous vraiment vous déconnecter ?", "Confirmation");
    // Waits for the host's list and for the popup in the window, as one can be ahead of the other.
    WaitUntil([&] { return host->OpenDialogs().size() == 1u && FindOpenPopup(window, "confirmationDialog"); });
    ASSERT_EQ(host->OpenDialogs().size(), 1u);
    QObject* confirmation = OpenPopup(window, "confirmationDialog");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(confirmation->property("visible").toBool());
    EXPECT_EQ(confirmation->property("title").toString(), "Confirmation");
    EXPECT_EQ(Part(confirmation, "primaryButton")->property("text").toString(), "Oui");
    Click(Part(confirmation, "primaryButton"));
    EXPECT_TRUE(RunTask(std::move(yes)));

    // Confirmation closed by its close button.
    auto no = Tools::Check("Supprimer la ligne ?", "Supprimer", "Annuler");
    WaitUntil([&] { return host->OpenDialogs().size() == 1u && FindOpenPopup(window, "confirmationDialog"); });
    ASSERT_EQ(host->OpenDialogs().size(), 1u);
    // The close button counts as a refusal, so the task ends with false.
    Click(Part(OpenPopup(window, "confirmationDialog"), "closeButton"));
    EXPECT_FALSE(RunTask(std::move(no)));

    // Detailed error dialog: texts, toggle, copy.
    qml.Settle(300); // let the closing transitions end
    // Nothing is kept from this call: the dialog stays open by itself until its button is clicked.
    Tools::DetailedError("Le ticket n'a pas pu être envoyé.", "HTTP 500", "Erreur", "https://example.com/aide", "");
    WaitUntil([&] { return host->OpenDialogs().size() == 1u && FindOpenPopup(window, "dialog"); });
    ASSERT_EQ(host->OpenDialogs().size(), 1u);
    EXPECT_EQ(host->OpenDialogs()[0]->Kind(), ContentDialogTypes::error);
    QObject* error = OpenPopup(window, "dialog");
    EXPECT_EQ(error->property("title").toString(), "Erreur");
    EXPECT_EQ(Part(error, "SimpleMessageRichTextBox")->property("text").toString(),
              "Le ticket n'a pas pu être envoyé.");
    EXPECT_EQ(Part(error, "ExpandTextBlock")->property("text").toString(), "Afficher détails");
    QObject* details = Part(error, "DetailedMessageTextBox");
    // The details start hidden. One click on the link shows them and turns its caption from
    // "Afficher détails" to "Masquer détails".
    EXPECT_FALSE(details->property("visible").toBool());
    Click(Part(error, "ExpandLink"));
    WaitUntil([&] { return details->property("visible").toBool(); });
    EXPECT_TRUE(details->property("visible").toBool());
    EXPECT_EQ(Part(error, "ExpandTextBlock")->property("text").toString(), "Masquer détails");
    EXPECT_EQ(Part(error, "LinkButton")->property("text").toString(), "https://example.com/aide");
    if (auto* quickWindow = qobject_cast<QQuickWindow*>(window)) {
        EXPECT_TRUE(quickWindow->grabWindow().save(QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR "/error-dialog.png")));
    }
    // HideSync closes a progress dialog only. With the error open it returns false and leaves it
    // on screen.
    EXPECT_FALSE(Tools::HideSync()); // an error dialog stays
    // The primary button of this dialog copies the simple and the detailed message, joined by a
    // line break, and closes it. The wait includes the closing transition, so that no old popup is
    // left for the next search.
    Click(Part(error, "primaryButton"));
    WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); });
    EXPECT_EQ(clipboard->Text(), "Le ticket n'a pas pu être envoyé.\nHTTP 500");
    EXPECT_TRUE(host->OpenDialogs().empty());

    // Progress dialog: opened, retitled, closed.
    Tools::DisplaySync(Tools::Syncing, "");
    qml.Settle();
    auto popup = Tools::DownloadPopup();
    ASSERT_NE(popup, nullptr);
    QObject* progress = OpenPopup(window, "progressDialog");
    EXPECT_EQ(Part(progress, "tbTitle")->property("text").toString(), "Synchronisation en cours...");
    EXPECT_NE(Part(progress, "progress1"), nullptr);
    // The new title reaches the open dialog directly, without reopening it and without a wait in
    // between.
    popup->SetTitle("Téléchargement du Z de caisse");
    EXPECT_EQ(Part(progress, "tbTitle")->property("text").toString(), "Téléchargement du Z de caisse");
    EXPECT_TRUE(Tools::HideSync());
    EXPECT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); }));

    // A plain message, closed by Escape-like hiding from code.
    auto message = Tools::Message("Opération terminée.", "Information");
    WaitUntil([&] { return host->OpenDialogs().size() == 1u && FindOpenPopup(window, "dialog"); });
    ASSERT_EQ(host->OpenDialogs().size(), 1u);
    // A plain message uses the same "dialog" component but has no details, so the link that would
    // unfold them is hidden.
    EXPECT_FALSE(Part(OpenPopup(window, "dialog"), "ExpandLink")->property("visible").toBool());
    Click(Part(OpenPopup(window, "dialog"), "closeButton"));
    // The close button gives None, the same result as for a dialog closed from code further down.
    EXPECT_EQ(RunTask(std::move(message)), ContentDialogResult::None);
    qml.Settle(300);

    // A dialog of another part: answered by its primary button, then closed by DisplaySync.
    auto listVm = std::make_shared<QObject>();
    listVm->setObjectName("Motifs");
    const QUrl listSource = QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/ListTestDialog.qml");
    auto chosen = host->ShowContentDialog({listSource, ContentDialogTypes::list, listVm});
    WaitUntil([&] { return host->OpenDialogs().size() == 1u && FindOpenPopup(window, "listTestDialog"); });
    ASSERT_EQ(host->OpenDialogs().size(), 1u);
    EXPECT_EQ(host->OpenDialogs()[0]->Kind(), ContentDialogTypes::list);
    EXPECT_EQ(OpenPopup(window, "listTestDialog")->property("title").toString(), "Motifs");
    Click(Part(OpenPopup(window, "listTestDialog"), "primaryButton"));
    EXPECT_EQ(RunTask(std::move(chosen)), ContentDialogResult::Primary);
    qml.Settle(300);
    // Opened again and left unanswered, to see what becomes of a waiting caller when another
    // dialog takes over.
    auto dropped = host->ShowContentDialog({listSource, ContentDialogTypes::list, listVm});
    qml.Settle();
    Tools::DisplaySync(Tools::Downloading, "");
    // DisplaySync closes the open dialog and its task ends with None. If it did not, the caller
    // would wait for an answer that no longer can come.
    EXPECT_EQ(RunTask(std::move(dropped)), ContentDialogResult::None);
    ASSERT_EQ(host->OpenDialogs().size(), 1u);
    // The progress dialog is not a content dialog, so it has no kind. This proves that it alone is
    // left in the host.
    EXPECT_EQ(host->OpenDialogs()[0]->Kind(), std::nullopt); // the progress dialog
    Tools::HideSync();
    qml.Settle(300);

    // Notification in the main banner, dismissed by its secondary button.
    Tools::SimpleError("Il reste des tickets non validés dans la caisse.");
    WaitUntil([&] { return mainBanner->isVisible(); });
    EXPECT_TRUE(mainBanner->isVisible());
    EXPECT_FALSE(autoLogoutBanner->isVisible());
    EXPECT_EQ(Part(mainBanner, "notificationContent")->property("text").toString(),
              "Il reste des tickets non validés dans la caisse.");
    // SimpleError gives no primary caption, so that button is hidden and only the secondary one
    // can dismiss the banner.
    EXPECT_FALSE(Part(mainBanner, "primaryButton")->property("visible").toBool());
    EXPECT_EQ(Part(mainBanner, "NotificationDataTemplate")->property("color").value<QColor>().name(), "#f9e8ea");
    Click(Part(mainBanner, "secondaryButton"));
    WaitUntil([&] { return !mainBanner->isVisible(); });
    EXPECT_FALSE(mainBanner->isVisible());

    // A notification leaves at the end of its display time.
    Tools::SimpleError("Erreur de connexion");
    // Lets the banner appear before time is moved, so that its timer is already running.
    qml.Settle();
    // The display time is 5000 ms: at 4999 the banner is still there, and the one millisecond more
    // takes it away.
    timers->Advance(4999);
    EXPECT_TRUE(mainBanner->isVisible());
    timers->Advance(1);
    WaitUntil([&] { return !mainBanner->isVisible(); });
    EXPECT_FALSE(mainBanner->isVisible());

    // The sign-out warning goes to its own banner.
    auto warning = std::make_shared<NotificationVM>("Déconnexion automatique dans 30 secondes",
                                                    NotificationTypes::autoLogout, "", "Je suis toujours là", 0, host);
    warning->Show();
    WaitUntil([&] { return autoLogoutBanner->isVisible(); });
    EXPECT_TRUE(autoLogoutBanner->isVisible());
    EXPECT_FALSE(mainBanner->isVisible());
    warning->Dismiss();
    WaitUntil([&] { return !autoLogoutBanner->isVisible(); });
    EXPECT_FALSE(autoLogoutBanner->isVisible());

    // The closing transitions end before the warnings are read.
    WaitUntil([&] { return !AnyPopupShown(window); });
    // Checked here and not at the end, because the two files tried next are meant to cause
    // warnings.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();

    // A content dialog whose file cannot be made, or is no dialog, ends at once as None and
    // leaves the host free.
    for (const char* file : {"/Missing.qml", "/NotADialog.qml"}) {
        // Nobody answers these dialogs, so the task has to end by itself. The list of open dialogs
        // must be empty again each time, or the host would stay occupied by a dialog that never
        // appeared.
        auto failed = host->ShowContentDialog({QUrl::fromLocalFile(QString::fromLatin1(TILL_SHELL_TEST_QML_DIR) + file),
                                               ContentDialogTypes::list, nullptr});
        EXPECT_EQ(RunTask(std::move(failed)), ContentDialogResult::None) << file;
        WaitUntil([&] { return host->OpenDialogs().empty(); });
        EXPECT_TRUE(host->OpenDialogs().empty());
    }
    EXPECT_FALSE(qml.Warnings().isEmpty()); // both are reported
    // The context outlives this test's local objects, so the interface is cleared to stop leading
    // to this host.
    ctx->Provide<IDialogHost>(nullptr);
}

TEST_F(QmlDialogs, TheColumnChooserShowsEachMoveAndBoxBeforeItIsValidated)
{
    auto host = std::make_shared<QmlDialogHost>(nullptr);
    ctx->Provide<QmlDialogHost>(host);
    ctx->Provide<IDialogHost>(host);
    QmlTestHelper qml;
    qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    // The cast gives access to resize and grabWindow, and turns a failed load into the null tested
    // below.
    auto* window = qobject_cast<QQuickWindow*>(qml.Load(QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/TestWindow.qml")));
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    window->resize(1366, 768);

    // {display index, column index, name, shown}
    const std::vector<ColumnVisibility> rows{{0, 0, "N° ticket", true}, {1, 1, "Date", true}, {2, 2, "Client", true}};
    // The task stays pending through all the moves below and delivers the rows only after the
    // validate button.
    auto chosen = Tools::ShowColumnsDisplayDialog("Choisir les colonnes", rows);
    qml.Settle();
    QObject* dialog = OpenPopup(window, "columnsDisplayDialog");
    ASSERT_NE(dialog, nullptr);
    auto* list = qobject_cast<QQuickItem*>(Part(dialog, "lvData"));
    ASSERT_NE(list, nullptr);
    // The rows as the dialog shows them: the name, and + or - for the box.
    const auto shown = [list] {
        QStringList texts;
        for (int i = 0; i < 3; ++i) {
            // The names carry the position in the list, not the row's identity: "visible0" is the
            // box of whichever row is first now. While an item is missing a "?" is written, so the
            // polls simply go on.
            const QQuickItem* box = FindVisibleItem(list, QStringLiteral("visible%1").arg(i));
            texts << (box ? box->property("text").toString() + (box->property("checked").toBool() ? "+" : "-")
                          : QStringLiteral("?"));
        }
        return texts.join(' ');
    };
    EXPECT_EQ(shown(), "N° ticket+ Date+ Client+");

    // Moves the first row down one place, so "N° ticket" and "Date" change places.
    Click(FindVisibleItem(list, "down0"));
    EXPECT_TRUE(WaitUntil([&] { return shown() == "Date+ N° ticket+ Client+"; })) << shown().toStdString();
    // "Client", now third, goes up one place and passes "N° ticket".
    Click(FindVisibleItem(list, "up2"));
    EXPECT_TRUE(WaitUntil([&] { return shown() == "Date+ Client+ N° ticket+"; })) << shown().toStdString();
    // After the two moves the first box is that of "Date", not of the row that was first at the
    // start.
    Click(FindVisibleItem(list, "visible0"));
    EXPECT_TRUE(WaitUntil([&] { return shown() == "Date- Client+ N° ticket+"; })) << shown().toStdString();
    // A move keeps the boxes with their rows.
    Click(FindVisibleItem(list, "down0"));
    EXPECT_TRUE(WaitUntil([&] { return shown() == "Client+ Date- N° ticket+"; })) << shown().toStdString();
    // The last size is the one set at the beginning, so the validate button is clicked in the
    // original layout.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080), QSize(1366, 768)}) {
        window->resize(size);
        qml.Settle(200);
        EXPECT_TRUE(window->grabWindow().save(QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR "/columns-dialog-%1x%2.png")
                                                  .arg(size.width())
                                                  .arg(size.height())));
    }

    Click(Part(dialog, "btnValidate"));
    const auto result = RunTask(std::move(chosen));
    // The first number is the new place and the second the column's original index. "Client" was
    // column 2 and now stands first, giving {0, 2}; "Date" is back in the middle with its box off,
    // giving {1, 1} and false.
    const std::vector<ColumnVisibility> expected{{0, 2, "Client", true}, {1, 1, "Date", false}, {2, 0, "N° ticket", true}};
    EXPECT_EQ(result, std::optional(expected));
    EXPECT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); }));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    // As in the test above, the interface is cleared because the context outlives the host's local
    // pointer.
    ctx->Provide<IDialogHost>(nullptr);
}
