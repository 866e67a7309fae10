/*
 * Puts off closing the window while busy_ answers true, polling until it answers false and then
 * calling close_; close events and Exit share this wait through RequestClose.
 */
#include "QuitGuard.h"

#include "NotificationVM.h"
#include "ToolsDialogs.h"

#include <QEvent>

QuitGuard::QuitGuard(std::function<bool()> busy, std::function<void()> close, ITimerFactory& timers, int pollMs,
                     QObject* parent)
    : QObject(parent), busy_(std::move(busy)), close_(std::move(close)), timer_(timers.Create()), pollMs_(pollMs)
{
    timer_->SetSingleShot(false);
    connect(timer_.get(), &ITimer::Tick, this, &QuitGuard::Poll);
}

QuitGuard::~QuitGuard() = default;

bool QuitGuard::RequestClose()
{
    if (!busy_()) return true;
    // Further requests during the wait show no second notice and leave the timer running.
    if (!waiting_) {
        waiting_ = true;
        auto notification = std::make_shared<NotificationVM>(ClosingAfterSync, NotificationTypes::information,
                                                             QString(), QString(), 0, Tools::DialogHost());
        notification->Show();
        timer_->Start(pollMs_);
    }
    return false;
}

void QuitGuard::Exit()
{
    if (RequestClose() && close_) close_();
}

void QuitGuard::Poll()
{
    if (busy_()) return;
    timer_->Stop();
    // Cleared before close_, whose close event comes back through RequestClose: a run begun
    // meanwhile can then start a new wait.
    waiting_ = false;
    if (close_) close_();
}

bool QuitGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && !RequestClose()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
