#pragma once
// The read-only ticket dialog that the customer history and the operations log open: one
// ticket's header, lines and total; a number that no ticket has shows an empty ticket.

#include "BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class TicketDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TicketDialog::Show")
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QString header READ Header CONSTANT)
    // One map per line: description, quantity, amount.
    Q_PROPERTY(QVariantList lines READ Lines CONSTANT)
    Q_PROPERTY(QString total READ Total CONSTANT)
public:
    // The first ticket numbered `crrhEntryNo`, read now.
    explicit TicketDialogVM(const QString& crrhEntryNo, QObject* parent = nullptr);
    QString Title() const { return title_; }
    QString Header() const { return header_; }
    QVariantList Lines() const { return lines_; }
    QString Total() const { return total_; }

private:
    QString title_, header_, total_;
    QVariantList lines_;
};

namespace TicketDialog {
QUrl Source();
// Shows the dialog of the ticket numbered `crrhEntryNo`; completes when it closes. The callers
// start it without waiting.
QCoro::Task<void> Show(QString crrhEntryNo);
} // namespace TicketDialog
