#pragma once
// Keeps the main window open while a synchronisation with Business Central is under way: closing
// it then would cut a $batch exchange whose answers the till has not stored yet. The close is
// put off, the salesperson is told, and the window closes by itself once the run has ended.

#include "Clock.h"

#include <QObject>

#include <functional>
#include <memory>

class QuitGuard : public QObject {
    Q_OBJECT
public:
    // `busy` answers whether a run is under way; `close` closes the window (it asks again, and
    // passes once nothing runs). The wait checks `busy` every `pollMs` milliseconds.
    QuitGuard(std::function<bool()> busy, std::function<void()> close, ITimerFactory& timers, int pollMs = 500,
              QObject* parent = nullptr);
    ~QuitGuard() override;

    // Whether the window may close now. While a run is under way: no, the salesperson is told
    // that the till closes at the end of the synchronisation, and `close` follows once it ended.
    bool RequestClose();
    bool Waiting() const { return waiting_; }
    // The application's own exit (the update notice's "Télécharger"): `close` at once when
    // nothing runs, otherwise once the run has ended, as for a window close.
    void Exit();

    // As the window's event filter: a close event is refused while RequestClose says no.
    bool eventFilter(QObject* watched, QEvent* event) override;

    static inline const QString ClosingAfterSync = QStringLiteral(
        "Une synchronisation avec Business Central est en cours : la caisse se fermera dès qu'elle "
        "sera terminée.");

private:
    void Poll();

    std::function<bool()> busy_;
    std::function<void()> close_;
    std::unique_ptr<ITimer> timer_;
    int pollMs_;
    bool waiting_ = false;
};
