#pragma once
// The navigation between the till's screens, as the pages receive it: a page's view model is
// given an INavigation& when its page is made (registered on the content frame with the
// context's one), never the main page's statics. The window's one works on the main page's
// content frame and bars (MainPageNavigation); a test gives a recording fake
// (testsupport/FakeNavigation.h). The context owns it; pages, page makers and banners keep a
// reference to it.

#include <any>
#include <memory>

#include <QString>

class Context;
class ContentFrame;
class IReceipt;
struct MainPageState;

class INavigation {
public:
    virtual ~INavigation() = default;

    // Shows the page registered under `pageName` (ContentFrame's names, Pages::...).
    virtual void NavigateTo(const QString& pageName, const std::any& parameter = {}) = 0;
    virtual void GoToHomePage() = 0;
    virtual void GoToItemListPage() = 0;
    virtual void GoToContactListPage() = 0;
    virtual void DisplayReceiptsList() = 0;
    virtual void DisplayDraftReceiptsList() = 0;
    virtual void DisplaySettingsPage() = 0;
    // The order screen with this ticket or quote.
    virtual void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) = 0;
    // The register's opening page; its closing page (or home with an error while tickets wait).
    virtual void ShowOpening() = 0;
    virtual void ShowClose() = 0;
    // Signs the salesperson out.
    virtual void Disconect() = 0;

    // The navigation bar: EnableNavigation enables tickets, and items, customers, register and
    // quotes only when the register needs no closing; Hide/ShowNavigation collapse and show it.
    virtual void EnableNavigation() = 0;
    virtual void HideNavigation() = 0;
    virtual void ShowNavigation() = 0;
    // The keyboard focus to the main page's scanner focus sink; false (nothing done) without a
    // main page.
    virtual bool FocusScanSink() = 0;
    // After a sign-in: the salesperson's name shown and the register session checked (the
    // opening, closing or home page), when the main page exists.
    virtual void SignedIn() = 0;
    // A register opening or closing was recorded: the main page's follow-up, when it exists.
    virtual void SessionOpened() = 0;
    virtual void SessionClosed() = 0;
};

// The window's navigation: the pages of `frame`, the bars and buttons kept in `state` (what the
// main page shows, also before it exists) and the one main page while it exists. The frame is
// the context's and is kept weakly (its pages and their makers may hold this navigation); a
// navigation after the frame went throws MissingServiceError.
class MainPageNavigation final : public INavigation {
public:
    MainPageNavigation(std::shared_ptr<ContentFrame> frame, std::shared_ptr<MainPageState> state);

    void NavigateTo(const QString& pageName, const std::any& parameter = {}) override;
    void GoToHomePage() override;
    void GoToItemListPage() override;
    void GoToContactListPage() override;
    void DisplayReceiptsList() override;
    void DisplayDraftReceiptsList() override;
    void DisplaySettingsPage() override;
    void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) override;
    void ShowOpening() override;
    void ShowClose() override;
    void Disconect() override;
    void EnableNavigation() override;
    void HideNavigation() override;
    void ShowNavigation() override;
    bool FocusScanSink() override;
    void SignedIn() override;
    void SessionOpened() override;
    void SessionClosed() override;

private:
    std::weak_ptr<ContentFrame> frame_;
    std::shared_ptr<MainPageState> state_;
};

// Provides `frame` as the context's content frame and the window's navigation over it and the
// context's main-page state.
void ProvideMainPageNavigation(Context& context, std::shared_ptr<ContentFrame> frame);
