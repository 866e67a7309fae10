/*
 * Checks the view model behind the detailed error dialog without opening a dialog: the details
 * toggle, the copied text, the link's caption and visibility, and which links are opened. The
 * outcome is read from the view model's properties and from the fixture's clipboard and launcher,
 * which record what was copied or opened.
 */
#include "ShellTestFixture.h"

#include "DetailedErrorDialogVM.h"

#include <QSignalSpy>

class DetailedErrorDialog : public ShellTest {};

TEST_F(DetailedErrorDialog, TheToggleAndTheCopiedTextFollowTheDetails)
{
    // The toggle asks whether there are details at all, the copy whether they are more than
    // blanks. Three spaces therefore show the toggle but copy only "Court", without a trailing
    // line break.
    struct Case {
        const char* details;
        bool toggleShown;
        const char* copied;
    } cases[] = {
        {"", false, "Court"},
        {"   ", true, "Court"},
        {"Pile complète", true, "Court\nPile complète"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.details);
        DetailedErrorDialogVM vm("Titre", "Court", QString::fromUtf8(c.details), "", "");
        EXPECT_EQ(vm.ExpandVisible(), c.toggleShown);
        EXPECT_EQ(vm.PrimaryButtonText(), "Copier le message");
        vm.CopyMessage();
        EXPECT_EQ(clipboard->Text(), QString::fromUtf8(c.copied));
    }
    // Absent details are empty details.
    DetailedErrorDialogVM absent("Titre", "Court", QString(), QString(), QString());
    EXPECT_FALSE(absent.ExpandVisible());
}

TEST_F(DetailedErrorDialog, DetailsStartHiddenAndTheToggleCaptionFollows)
{
    DetailedErrorDialogVM vm("Titre", "Court", "Détails", "", "");
    QSignalSpy changed(&vm, &DetailedErrorDialogVM::detailsVisibleChanged);
    EXPECT_FALSE(vm.DetailsVisible());
    EXPECT_EQ(vm.ExpandCaption(), "Afficher détails");
    EXPECT_EQ(vm.ExpandGlyph(), QString(QChar(0xE90C)));

    vm.ToggleDetails();
    EXPECT_TRUE(vm.DetailsVisible());
    EXPECT_EQ(vm.ExpandCaption(), "Masquer détails");
    EXPECT_EQ(vm.ExpandGlyph(), QString(QChar(0xE907)));
    EXPECT_EQ(vm.PrimaryButtonText(), "Copier le message");

    vm.ToggleDetails();
    EXPECT_FALSE(vm.DetailsVisible());
    EXPECT_EQ(vm.ExpandCaption(), "Afficher détails");
    // Two toggles must give at least one signal each; further signals are tolerated.
    EXPECT_GE(changed.count(), 2);
}

TEST_F(DetailedErrorDialog, LinkTextFallsBackToTheAddressAndABlankLinkIsHidden)
{
    // Visibility depends on the link alone, the caption on both. A blank caption is replaced by
    // the link exactly as given, so a link of three spaces yields a caption of three spaces, which
    // stays hidden.
    struct Case {
        const char* link;
        const char* linkText;
        const char* shownText;
        bool visible;
    } cases[] = {
        {"https://admin.example.com/t", "", "https://admin.example.com/t", true},
        {"https://admin.example.com/t", "  ", "https://admin.example.com/t", true},
        {"https://admin.example.com/t", "Admin Center", "Admin Center", true},
        {"", "Admin Center", "Admin Center", false},
        {"   ", "", "   ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + "|" + c.linkText);
        DetailedErrorDialogVM vm("Titre", "Court", "", c.link, c.linkText);
        EXPECT_EQ(vm.LinkText(), QString::fromUtf8(c.shownText));
        EXPECT_EQ(vm.LinkVisibility(), c.visible);
    }
}

TEST_F(DetailedErrorDialog, OnlyASecureLinkIsOpened)
{
    DetailedErrorDialogVM secure("T", "C", "", "https://admin.example.com/tenant/admin", "");
    secure.OpenLink();
    DetailedErrorDialogVM plain("T", "C", "", "http://admin.example.com/", "");
    plain.OpenLink();
    DetailedErrorDialogVM script("T", "C", "", "javascript:alert(1)", "");
    script.OpenLink();
    // Of the three calls only the https one reaches the launcher; plain http to the same host and
    // a script address are dropped silently. The assertion stops the test before the index below
    // could run past the end.
    ASSERT_EQ(launcher->urls.size(), 1u);
    EXPECT_EQ(launcher->urls[0].toString(), "https://admin.example.com/tenant/admin");
}
