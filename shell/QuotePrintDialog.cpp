#include "QuotePrintDialog.h"

#include "PrintDialogVM.h"
#include "ToolsDialogs.h"

QCoro::Task<std::vector<QuotePrintOption>> QuotePrintDialog::Show(QString no)
{
    std::vector<QuotePrintOption> options;
    const auto host = Tools::DialogHost();
    if (!host) co_return options;
    auto vm = std::make_shared<PrintDialogVM>(no, PrintDialogVM::DocumentKind::Quote, false);
    ContentDialogRequest request{PrintDialogVM::Source(), ContentDialogTypes::printing, vm};
    const ContentDialogResult result = co_await host->ShowContentDialog(std::move(request));
    if (result != ContentDialogResult::Primary) co_return options;
    // The dialog's confirmation keeps only the boxes checked, shown and enabled; a quote has no
    // receipt, so the receipt options never come back from it.
    for (const PrintingOptions option : vm->ActionsResult()) {
        if (option == PrintingOptions::PrintInvoice) options.push_back(QuotePrintOption::PrintInvoice);
        else if (option == PrintingOptions::SendByEmailInvoice) options.push_back(QuotePrintOption::SendByEmailInvoice);
    }
    co_return options;
}
