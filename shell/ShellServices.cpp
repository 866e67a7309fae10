#include "ShellServices.h"

#include "AmountEngine.h"
#include "BackgroundTaskLog.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Config.h"
#include "ContactNotes.h"
#include "ContentFrame.h"
#include "DraftReceiptSync.h"
#include "ListDialogVM.h"
#include "MainPage.h"
#include "Navigation.h"
#include "NotificationActions.h"
#include "NotificationVM.h"
#include "PrintReceiptFactory.h"
#include "QuotePrintDialog.h"
#include "ReasonCode.h"
#include "ServiceSetupPage.h"
#include "ShellPages.h"
#include "TicketServices.h"

#include <nlohmann/json.hpp>

void DialogBatchUi::HideSync()
{
    Tools::HideSync();
}

void DialogBatchUi::DisplayLastError(std::shared_ptr<IProgressPopup> DownloadPopup)
{
    if (DownloadPopup) DownloadPopup->Hide();
    // Nothing is shown, and nothing reported, when the log is empty or cannot be read back.
    const auto display = BackgroundTaskLog::LastRecordDisplay();
    if (!display) return;
    Tools::DetailedError(display->message, display->details, display->title);
}

void DialogSyncProgress::DisplaySync(const QString& title, const QString& message)
{
    Tools::DisplaySync(title, message);
}

void DialogSyncProgress::HideSync()
{
    Tools::HideSync();
}

namespace {

// What the receipt printers show: the window's error notification and its "Oui"/"Non" question.
class WindowPrintingUi : public IPrintingUi {
public:
    void ShowError(const QString& message) override { Tools::SimpleError(message); }
    QCoro::Task<bool> CheckYesNo(QString message, QString title) override
    {
        return Tools::CheckYesNo(std::move(message), std::move(title));
    }
};

// What the quotes' exchanges show: the shell's progress dialog and error, the window's screens.
class MainPageQuoteScreens : public IQuoteScreens {
public:
    explicit MainPageQuoteScreens(INavigation& navigation) : navigation_(navigation) {}
    void DisplaySync(const QString& title) override { Tools::DisplaySync(title, QString()); }
    void HideSync() override { Tools::HideSync(); }
    void SimpleError(const QString& message) override { Tools::SimpleError(message); }
    void OpenOrderWithTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket) override
    {
        navigation_.OpenOrderWithTicket(std::move(ticket));
    }
    void ShowDraftList() override { navigation_.DisplayDraftReceiptsList(); }

private:
    INavigation& navigation_;
};

// What the demo start (scripts/run --demo) hands to the set-up page: the stand-in server's
// on-premises address, tenant, user and password (its set-up line, TILL_DEMO_SETUP) and the
// stand-in printer (TILL_DEMO_PRINTER). Only typed into the page's boxes and the empty printer
// preference; the page checks them like anything typed.
std::shared_ptr<ServiceSetupPrefill> DemoSetupPrefill()
{
    const QByteArray setup = qgetenv("TILL_DEMO_SETUP");
    const QString printer = qEnvironmentVariable("TILL_DEMO_PRINTER");
    if (setup.isEmpty() && printer.isEmpty()) return nullptr;
    auto prefill = std::make_shared<ServiceSetupPrefill>();
    const nlohmann::json line = nlohmann::json::parse(setup.toStdString(), nullptr, false);
    const auto text = [&line](const char* name) {
        return line.is_object() && line.contains(name) && line[name].is_string()
            ? QString::fromStdString(line[name].get<std::string>())
            : QString();
    };
    prefill->BaseUrl = text("onPremBaseUrl");
    prefill->Tenant = text("onPremTenant");
    prefill->Username = text("user");
    prefill->Password = text("password");
    prefill->EnvironmentName = text("environment");
    prefill->PrinterUri = printer;
    return prefill;
}

} // namespace

void ProvideShellServices(Context& context)
{
    // The main page's content frame and the navigation the pages receive, then the shell's pages.
    auto contentFrame = std::make_shared<ContentFrame>();
    ProvideMainPageNavigation(context, contentFrame);
    INavigation& navigation = context.Get<INavigation>();
    RegisterShellPages(*contentFrame);

    context.Provide<IBatchUi>(std::make_shared<DialogBatchUi>());
    context.Provide<ISyncProgress>(std::make_shared<DialogSyncProgress>());
    // The push run behind the "post what waits" step of the notifications' follow-ups.
    context.Provide(
        std::make_shared<PostWaitingRecords>([]() -> QCoro::Task<void> { co_await DataSync::UpdateOnlyDataToPost(); }));
    context.Provide(std::make_shared<CashRegisterHooks::CashFundNotifier>(
        [&navigation](const CashRegisterHooks::CashFundNotification& n) {
            // The button "Faire un retrait" / "Faire un dépôt" leads to the register page's entry of
            // that kind, for a salesperson who holds that right when it is pressed.
            auto notification = std::make_shared<NotificationVM>(n.content, NotificationTypes::information,
                                                                 n.primaryButtonTitle, Config::BtnCloseTitle, 0,
                                                                 Tools::DialogHost());
            if (n.primaryButtonTitle == Config::GoToWithdraw)
                notification->PrimaryAction = NotificationActions::GoToCashRegisterPage(navigation,
                                                                                        EntryTypeCodes::Withdrawal);
            else if (n.primaryButtonTitle == Config::GoToDeposit)
                notification->PrimaryAction = NotificationActions::GoToCashRegisterPage(navigation,
                                                                                        EntryTypeCodes::Deposit);
            notification->Show();
        }));
    context.Provide(
        std::make_shared<ContactNotes::ErrorSink>([](const QString& message) { Tools::SimpleError(message); }));

    // The reason a line discount or unit price needs, picked in the list dialog.
    context.Provide(std::make_shared<ReasonCode::ListPicker>(
        [](QString title, std::vector<ReasonCode::Choice> rows,
           std::optional<ReasonCode::Choice> preselected) -> QCoro::Task<std::optional<ReasonCode::Choice>> {
            std::vector<CodeDesc> data;
            data.reserve(rows.size());
            for (const auto& row : rows) data.push_back({row.code, row.description});
            std::optional<CodeDesc> selected;
            if (preselected) selected = CodeDesc{preselected->code, preselected->description};
            const auto picked = co_await Tools::ShowListDialog(std::move(title), std::move(data), std::move(selected));
            if (!picked) co_return std::nullopt;
            co_return ReasonCode::Choice{picked->code, picked->description};
        }));

    // The documents: the error notification of a refused change, and the information banner of
    // a repricing ("Les prix et remises ont été recalculées.").
    context.Provide(
        std::make_shared<DocumentErrorNotifier>([](const QString& message) { Tools::SimpleError(message); }));
    context.Provide(std::make_shared<DocumentNotifier>([](const DocumentNotification& n) {
        auto notification = std::make_shared<NotificationVM>(n.content, NotificationTypes::information, QString(),
                                                             n.buttonText, n.durationMs, Tools::DialogHost());
        notification->Show();
    }));

    // The receipt printers' notifications and question.
    context.Provide<IPrintingUi>(std::make_shared<WindowPrintingUi>());
    // The quote print flow's options: the print and send options dialog in quote mode.
    context.Provide<IQuotePrintDialog>(std::make_shared<QuotePrintDialog>());
    // The quotes' exchanges: the progress dialog, the error, the main page's screens.
    context.Provide<IQuoteScreens>(std::make_shared<MainPageQuoteScreens>(navigation));
    // The set-up page's pre-filled boxes of a demo start.
    if (auto prefill = DemoSetupPrefill()) context.Provide(std::move(prefill));

    // A download that no longer holds the signed-in salesperson signs the person out.
    context.Provide(std::make_shared<DownloadEnded>([&navigation] { MainPage::SignOutUnknownPerson(navigation); }));
    // The code of the salesperson signed in on the sign-in page, written on journal entries,
    // tickets and statistics.
    context.Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> {
        const auto person = MainPage::ConnectedPerson();
        if (!person) return std::nullopt;
        return person->Code;
    }));
}
