#pragma once
// The navigation between the till's screens, as the pages receive it: a page's view model is
// given an INavigation& when its page is made (registered on the content frame with the
// context's one), never the main page's statics. The window's one works on the main page and
// its content frame (MainPageNavigation); a test gives a recording fake
// (testsupport/FakeNavigation.h).

#include <any>
#include <memory>

#include <QString>

class IReceipt;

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
};

// The window's navigation: the main page's operations on the installed context.
class MainPageNavigation final : public INavigation {
public:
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
};
