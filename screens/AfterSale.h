#pragma once
// The operations on a validated ticket after the sale, offered by the ticket list and by the
// customer's history with the same rules:
// - cancel: a credit copy (quantities, amounts and payments reversed, to the cent), validated,
//   numbered and posted at once;
// - return: an open reversed copy without payments, refunded and validated like a sale;
// - correct: a cancellation as above, then an open copy of the ticket with its lines and
//   payments, changed and validated again (it takes its one number then).
// Each checks the register's closing, the salesperson's right, the ticket's contact, and asks
// first. A ticket already cancelled is not cancelled nor corrected again: a second credit note
// would refund the customer twice.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// The immediate posting of what the operations record: everything waiting, sent now. A
// service of the context (ProvideScreenServices); tests give a fake.
class IAfterSalePosting {
public:
    virtual ~IAfterSalePosting() = default;
    // True when everything waiting reached Business Central.
    virtual QCoro::Task<bool> PostNow() = 0;
};

// The till's posting: the push run of the synchronisation, under Config::taskRunning so that a
// background run never posts the same records; a background run under way is waited for.
class DataSyncPosting final : public IAfterSalePosting {
public:
    QCoro::Task<bool> PostNow() override;
};

enum class AfterSaleOperation { Cancel, Return, Correct };

namespace AfterSale {

// What an operation left.
struct Result {
    bool changed = false; // copies were made (the host's list is read again)
    bool posted = false;  // the immediate posting succeeded
    QString copyId;       // the cancellation copy or the return copy
    QString reopenedId;   // a correction's open copy
};

// Runs `operation` on the ticket whose No or Id is `ticketNo`. `fromTicketList` sends the
// feature's telemetry event (the history sends none). Shows its messages and the busy dialog;
// a failure of the posting is shown and leaves the cancellation waiting for the next run.
QCoro::Task<Result> Run(AfterSaleOperation operation, QString ticketNo, bool fromTicketList,
                        std::shared_ptr<IAfterSalePosting> posting);

// The ticket already has a cancellation (its log links it to a cancelling ticket).
bool IsCancelled(const QString& ticketNo);

} // namespace AfterSale
