/*
 * Fills the content frame's page table: two pages bring their own registration, while the ticket
 * list gets a factory that makes a new title-only view model on each call and ignores the
 * navigation argument.
 */
#include "ShellPages.h"

#include "ServiceSetupPage.h"
#include "SettingsPage.h"

TitledPageVM::TitledPageVM(QString title, QObject* parent) : QObject(parent), title_(std::move(title)) {}

QUrl TitledPageUrl()
{
    return QUrl(QStringLiteral("qrc:/Till/Shell/TitledPage.qml"));
}

void RegisterTitledPage(ContentFrame& frame, const QString& name, const QString& title)
{
    frame.RegisterPage(name, TitledPageUrl(), [title](const std::any&) -> std::shared_ptr<QObject> {
        return std::make_shared<TitledPageVM>(title);
    });
}

void RegisterShellPages(ContentFrame& frame)
{
    RegisterServiceSetupPage(frame);
    RegisterTitledPage(frame, Pages::TicketListPage, QStringLiteral("Tickets"));
    RegisterSettingsPage(frame);
}
