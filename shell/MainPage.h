#pragma once
// The main page of the window: the navigation bar, the top bar, the content frame in which
// every screen of the till is shown, the two notification areas and the signed-in salesperson.
// The navigation itself is the context's INavigation (Navigation.h: MainPageNavigation over the
// content frame and the bars' state); the page and the pages shown in its frame receive it.
//
// The statics work on the installed context: its navigation statics forward to the context's
// INavigation (for callers not yet given one); the bar operations and the signed-in salesperson
// work on the state the context keeps for the main page (also while no MainPage exists, as in
// tests of other screens: the bar operations then only keep their state).

#include "ContentFrame.h"
#include "Navigation.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

class Context;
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

// Stops the automatic sign-out's inactivity timer (before the sign-out button signs out); given
// by the composition root from the register's AutoLogoutTimer. Required by the sign-out button.
using StopAutoLogout = ServiceFunction<struct StopAutoLogoutTag, void()>;

// Opens the customer-screen window when its preference asks for it, when the main page is shown;
// given by the composition root from the selling screens. Without one the page opens none.
using OpenCustomerScreen = ServiceFunction<struct OpenCustomerScreenTag, void()>;

// Its QML type is MainPageViewModel (MainPage is the page's QML file).
class MainPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MainPageViewModel)
    QML_UNCREATABLE("Made by the launch")
    Q_PROPERTY(ContentFrame* contentFrame READ Frame CONSTANT)
    Q_PROPERTY(bool navigationVisible READ NavigationVisible NOTIFY barsChanged)
    Q_PROPERTY(bool topBarVisible READ TopBarVisible NOTIFY barsChanged)
    Q_PROPERTY(bool ordersEnabled READ OrdersEnabled NOTIFY navigationChanged)
    Q_PROPERTY(bool articlesEnabled READ ArticlesEnabled NOTIFY navigationChanged)
    Q_PROPERTY(bool customersEnabled READ CustomersEnabled NOTIFY navigationChanged)
    Q_PROPERTY(bool cashRegisterEnabled READ CashRegisterEnabled NOTIFY navigationChanged)
    Q_PROPERTY(bool quotesEnabled READ QuotesEnabled NOTIFY navigationChanged)
    Q_PROPERTY(bool quoteVisible READ QuoteVisible NOTIFY userChanged)
    Q_PROPERTY(QString currentUser READ CurrentUser NOTIFY userChanged)
    Q_PROPERTY(bool signedIn READ SignedIn NOTIFY userChanged)
    Q_PROPERTY(QString dateText READ DateText NOTIFY dateChanged)
    Q_PROPERTY(QString registerName READ RegisterName NOTIFY dateChanged)
    // The foreground colours of the eight buttons, in the order of Menu.
    Q_PROPERTY(QVariantList menuForeground READ MenuForeground NOTIFY menuForegroundChanged)
public:
    // The navigation buttons, in the order of UpdateMenuForeground's flags.
    enum Menu { Home, Tickets, Items, Customers, Register, Settings, SignIn, Quotes, MenuCount };
    Q_ENUM(Menu)

    // Builds the page's state on the installed context: it becomes the Singleton, starts
    // LoadSettings (the first screen; `Loaded()` of the page's QML follows), disables the
    // navigation, registers the missing background tasks and drops the old synchronisation log.
    // Takes from `context`, once: its INavigation and ContentFrame (required), StopAutoLogout and
    // OpenCustomerScreen.
    explicit MainPage(Context& context, QObject* parent = nullptr);
    ~MainPage() override;

    // The one main page (null before the window is shown and in tests of other screens).
    static MainPage* Singleton();

    // ---- the signed-in salesperson ----
    static QString ConnectedPersonId();
    static void SetConnectedPersonId(const QString& id);
    // The signed-in salesperson, null when nobody is; an Id that matches no salesperson is an
    // error (std::runtime_error).
    static std::shared_ptr<SalesPerson> ConnectedPerson();
    // After a download: a signed-in Id that matches no salesperson any more (the salespeople
    // were replaced) signs the person out (`navigation`'s Disconect) instead of failing in every
    // screen.
    static void SignOutUnknownPerson(INavigation& navigation);

    // ---- navigation: forwarded to the context's INavigation ----
    static void NavigateTo(const QString& pageName, const std::any& parameter = {});
    static void GoToHomePage();
    static void GoToItemListPage();
    static void GoToContactListPage();
    static void DisplayReceiptsList();
    static void DisplayDraftReceiptsList();
    static void DisplaySettingsPage();
    static void OpenOrderWithTicket(std::shared_ptr<IReceipt> document);
    static void ShowOpening();
    // The closing page, unless tickets of the register are not validated: then the home page
    // and the error "Il reste des tickets non validés dans la caisse.".
    static void ShowClose();
    static void Disconect();

    // ---- the bars ----
    // EnableNavigation enables tickets, and items, customers, register and quotes only when the
    // register needs no closing; DisableNavigation disables those five. Home, settings and the
    // sign-in button are never disabled.
    static void EnableNavigation();
    static void DisableNavigation();
    static void HideNavigation();
    static void ShowNavigation();
    static void HideTopBar();
    static void ShowTopBar();
    // Gives the keyboard focus to the page's scanner focus sink `scanHack` (a focusable control
    // that does nothing), so that the characters of a barcode scanner go to no other control.
    static void FocusScanSink();

    // The foreground colours: "#ffffff" for a flag that is true, "#aaaaaa" otherwise; the
    // sign-in button stays "#ffffff" while somebody is signed in.
    static void UpdateMenuForeground(bool home, bool tickets, bool items, bool customers, bool cashRegister,
                                     bool settings, bool signIn, bool quotes);
    // UpdateMenuForeground with only `button` highlighted.
    static void Highlight(Menu button);
    // The state kept for the installed context (also without a page).
    static bool IsEnabled(Menu button);
    static bool IsHighlighted(Menu button);
    static QString ForegroundOf(Menu button);

    // After a sign-in (called by the sign-in page): the name shown and the register session
    // checked.
    void SetUserName();
    void CheckLastSession();

    // The first screen: the service set-up page without a service or its company; with a
    // selected register the version gate first, then the printing settings, then the home page
    // (or, without a register, the settings page with the bar collapsed). Started by the
    // constructor; `settingsLoaded` follows its end.
    QCoro::Task<void> LoadSettings();
    bool SettingsLoaded() const { return settingsLoaded_; }

    // ---- for the page's QML ----
    ContentFrame* Frame() const;
    bool NavigationVisible() const;
    bool TopBarVisible() const;
    bool OrdersEnabled() const { return IsEnabled(Tickets); }
    bool ArticlesEnabled() const { return IsEnabled(Items); }
    bool CustomersEnabled() const { return IsEnabled(Customers); }
    bool CashRegisterEnabled() const { return IsEnabled(Register); }
    bool QuotesEnabled() const { return IsEnabled(Quotes); }
    bool QuoteVisible() const;
    QString CurrentUser() const;
    bool SignedIn() const;
    QString DateText() const;
    QString RegisterName() const;
    QVariantList MenuForeground() const;

    // The page was shown (its QML is complete): the content frame's navigations followed, the
    // update check when the preference asks for it, the customer screen (OpenCustomerScreen),
    // and, with somebody signed in, SetUserName and CheckLastSession. Unloaded ends the subscriptions.
    Q_INVOKABLE void loaded();
    Q_INVOKABLE void unloaded();

    // The buttons of the navigation bar.
    Q_INVOKABLE void homeClicked();
    Q_INVOKABLE void orderClicked();
    Q_INVOKABLE void quoteClicked();
    Q_INVOKABLE void customersClicked();
    Q_INVOKABLE void articleClicked();
    Q_INVOKABLE void cashRegisterClicked();
    Q_INVOKABLE void settingsClicked();
    Q_INVOKABLE void identifyPersonClicked();
    // The sign-in button: nothing without a selected register; with somebody signed in, the
    // sign-out after "Voulez-vous vraiment vous déconnecter ?"; otherwise the sign-in page with
    // this page as parameter.
    QCoro::Task<void> IdentifyPerson_Click();

public Q_SLOTS:
    // A register opening or closing was recorded (connected by the composition root to the
    // register session's events): the navigation enabled, or disabled, and the home page (where
    // the register is opened and closed again).
    void OnSessionOpened();
    void OnSessionClosed();

Q_SIGNALS:
    void barsChanged();
    void navigationChanged();
    void userChanged();
    void dateChanged();
    void menuForegroundChanged();
    void settingsLoadedChanged();
    // The page's QML gives the focus to `scanHack`.
    void scanSinkFocusRequested();

private:
    // Runs a button's handler; a failure goes to the application's handler, never into QML.
    template <class F>
    void Guarded(F&& handler);
    // A button that needs a signed-in salesperson: the sign-in button's behaviour without one.
    bool RequireSignedIn();
    void ContentPage_Navigating();
    void ContentPage_Navigated();

    std::shared_ptr<INavigation> navigation_;
    std::shared_ptr<ContentFrame> frame_;
    std::shared_ptr<StopAutoLogout> stopAutoLogout_;
    std::shared_ptr<OpenCustomerScreen> openCustomerScreen_;
    bool settingsLoaded_ = false;
    QMetaObject::Connection navigating_, navigated_;
};
