#pragma once
// The main page of the window: the navigation bar, the top bar, the content frame in which
// every screen of the till is shown, the two notification areas and the signed-in salesperson.
// Its static operations are the navigation service of the whole program: screens, till actions
// and notification buttons call them to change screen, to read the signed-in salesperson, to
// sign out and to open the register opening or closing page.
//
// The statics work on the installed context: its ContentFrame (required) and the one MainPage
// that exists (`Singleton`, none in tests of other screens: the bar operations then only keep
// their state). The signed-in salesperson's Id belongs to the context.

#include "ContentFrame.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class IReceipt;
struct SalesPerson;

// The parameter of a navigation to the order screen.
struct NavigationParams {
    QString TicketId;
    // Whether the document is a quote (DraftReceipt) rather than a ticket.
    bool IsQuote = false;
    // The document itself.
    std::shared_ptr<IReceipt> Document;
};

// The parameter of a navigation to the register session page: true opens, false closes.
struct SessionParams {
    bool Opening = true;
};

// Its QML type is MainPageViewModel (MainPage is the page's QML file).
class MainPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MainPageViewModel)
    QML_UNCREATABLE("Made by the launch")
public:
    explicit MainPage(QObject* parent = nullptr);
    ~MainPage() override;

    // The one main page (null before the window is shown and in tests of other screens).
    static MainPage* Singleton();
    // The content frame of the installed context.
    static ContentFrame& ContentPage0();

    // ---- the signed-in salesperson ----
    static QString ConnectedPersonId();
    static void SetConnectedPersonId(const QString& id);
    // The signed-in salesperson, null when nobody is; an Id that matches no salesperson is an
    // error (std::runtime_error).
    static std::shared_ptr<SalesPerson> ConnectedPerson();

    // ---- navigation ----
    static void NavigateTo(const QString& pageName, const std::any& parameter = {});
    static void GoToHomePage();
    static void GoToItemListPage();
    static void GoToContactListPage();
    static void DisplayReceiptsList();
    static void DisplayDraftReceiptsList();
    static void DisplaySettingsPage();
    static void OpenOrderWithTicket(std::shared_ptr<IReceipt> document);
    static void ShowOpening();
    static void ShowClose();
    static void Disconect();

    // ---- the bars ----
    static void EnableNavigation();
    static void DisableNavigation();
    static void HideNavigation();
    static void ShowNavigation();
    static void HideTopBar();
    static void ShowTopBar();

    // After a sign-in (called by the sign-in page): the name shown and the register session
    // checked.
    void SetUserName();
    void CheckLastSession();
};
