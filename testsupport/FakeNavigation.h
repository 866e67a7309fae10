/*
 * Stands in for the application's navigation in tests: each override appends an entry to calls and
 * changes no page, so a test can compare the whole sequence of requests. Two overrides also keep
 * their argument, and FocusScanSink answers from a flag the test sets beforehand. Nothing here
 * clears the list, so entries build up until the test empties it.
 */
#pragma once
// A navigation that records where the pages asked to go, in order ("NavigateTo:<page>",
// "GoToHomePage", "OpenOrderWithTicket", ...), with the last navigation's parameter and document.

#include "Navigation.h"

#include <QStringList>

class FakeNavigation final : public INavigation {
public:
    void NavigateTo(const QString& pageName, const std::any& parameter = {}) override
    {
        calls << QStringLiteral("NavigateTo:") + pageName;
        // A call without a parameter leaves an empty std::any here, not the value of the previous
        // call.
        lastParameter = parameter;
    }
    void GoToHomePage() override { calls << QStringLiteral("GoToHomePage"); }
    void GoToItemListPage() override { calls << QStringLiteral("GoToItemListPage"); }
    void GoToContactListPage() override { calls << QStringLiteral("GoToContactListPage"); }
    void DisplayReceiptsList() override { calls << QStringLiteral("DisplayReceiptsList"); }
    void DisplayDraftReceiptsList() override { calls << QStringLiteral("DisplayDraftReceiptsList"); }
    void DisplaySettingsPage() override { calls << QStringLiteral("DisplaySettingsPage"); }
    void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) override
    {
        calls << QStringLiteral("OpenOrderWithTicket");
        // Shares ownership, so the document stays alive at least until the next such call or the
        // end of this object.
        lastDocument = std::move(document);
    }
    void ShowOpening() override { calls << QStringLiteral("ShowOpening"); }
    void ShowClose() override { calls << QStringLiteral("ShowClose"); }
    void Disconect() override { calls << QStringLiteral("Disconect"); }
    void EnableNavigation() override { calls << QStringLiteral("EnableNavigation"); }
    void HideNavigation() override { calls << QStringLiteral("HideNavigation"); }
    void ShowNavigation() override { calls << QStringLiteral("ShowNavigation"); }
    bool FocusScanSink() override
    {
        // Recorded whatever the answer is, so a refused focus request shows up in calls too.
        calls << QStringLiteral("FocusScanSink");
        return hasScanSink;
    }
    void SignedIn() override { calls << QStringLiteral("SignedIn"); }
    void SessionOpened() override { calls << QStringLiteral("SessionOpened"); }
    void SessionClosed() override { calls << QStringLiteral("SessionClosed"); }

    QStringList calls;
    // What FocusScanSink answers: whether a main page takes the focus.
    bool hasScanSink = false;
    // Reading it back takes std::any_cast with the exact type the caller stored.
    std::any lastParameter;
    std::shared_ptr<IReceipt> lastDocument;
};
