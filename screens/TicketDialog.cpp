/*
 * Shows one stored ticket in a dialog: Show builds a view model whose constructor reads the ticket
 * once and turns it into display strings, then passes it with its QML page to the dialog host and
 * waits for the result.
 */
#include "TicketDialog.h"

#include "CashRegisterReceiptHeader.h"
#include "Contact.h"
#include "Formatting.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

TicketDialogVM::TicketDialogVM(const QString& crrhEntryNo, QObject* parent) : BaseViewModel(parent)
{
    using H = CashRegisterReceiptHeader;
    title_ = QStringLiteral("Ticket ") + crrhEntryNo;
    const auto ticket = ORCRealmConfig::realm()->All<H>().Where(Store::Field(&H::No) == crrhEntryNo).First();
    // For an unknown number only the title has been set by now, and Show still opens the dialog.
    if (!ticket) return;
    QStringList header{ticket->CreationDateTime.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                       ticket->StateString()};
    // Joining a list keeps the separator strictly between parts, so a ticket without a contact
    // ends at its state.
    if (ticket->Contact) header << ticket->Contact->GlobalName();
    header_ = header.join(QStringLiteral(" · "));
    // A line whose type is not "Item" keeps its description but gets an empty quantity and amount.
    for (const auto& line : ticket->GetNonDeletedLines())
        lines_ << QVariantMap{
            {QStringLiteral("description"), line->Description},
            {QStringLiteral("quantity"),
             line->Type == QStringLiteral("Item") ? Fmt::Number(line->Quantity) : QString()},
            {QStringLiteral("amount"), line->Type == QStringLiteral("Item") ? line->AmountInclVATString() : QString()}};
    total_ = QStringLiteral("Total TTC : ") + Tools::FormatToMonetary(ticket->TotalAmountInclVAT);
}

namespace TicketDialog {

QUrl Source()
{
    return QUrl(QStringLiteral("qrc:/Till/Screens/TicketDialog.qml"));
}

QCoro::Task<void> Show(QString crrhEntryNo)
{
    const auto host = Tools::DialogHost();
    if (!host) co_return;
    // This local reference keeps the view model alive while the coroutine is suspended on the
    // dialog.
    auto vm = std::make_shared<TicketDialogVM>(crrhEntryNo);
    ContentDialogRequest request{Source(), ContentDialogTypes::ticket, vm};
    co_await host->ShowContentDialog(std::move(request));
}

} // namespace TicketDialog
