#include "CustomerScreen.h"

#include "Async.h"
#include "Clock.h"
#include "Context.h"
#include "Preferences.h"
#include "ServiceSettings.h"
#include "TicketSecondPageVM.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

namespace {

// The window: it tells the state when the user closes it.
class CustomerWindow : public QQuickView {
public:
    using QQuickView::QQuickView;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Close) CustomerScreen::CloseSecondPage();
        return QQuickView::event(event);
    }
};

// The open window and its page, as state of the context.
struct CustomerScreenState {
    QPointer<QQuickView> window;
    std::shared_ptr<TicketSecondPageVM> page;
};

CustomerScreenState& State()
{
    return Services::Current().Own<CustomerScreenState>();
}

QCoro::Task<void> PlaceOnSecondScreen(QPointer<QQuickView> window)
{
    if (!window) co_return;
    const auto screens = QGuiApplication::screens();
    QList<QRect> areas;
    for (const auto* screen : screens) areas << screen->availableGeometry();
    const int target = CustomerScreen::TargetScreen(areas);
    window->show();
    window->showFullScreen();
    co_await Time::Timers().Delay(1000);
    if (!window || target < 0 || target >= QGuiApplication::screens().size()) co_return;
    QScreen* screen = QGuiApplication::screens().at(target);
    window->setScreen(screen);
    window->setGeometry(screen->geometry());
    window->showFullScreen();
}

} // namespace

namespace CustomerScreen {

int TargetScreen(const QList<QRect>& workAreas)
{
    int best = -1;
    for (int i = 0; i < workAreas.size(); ++i)
        if (best < 0 || workAreas[i].x() > workAreas[best].x()) best = i;
    return best;
}

void TryOpenSecondPage()
{
    if (!ServiceSettings::GetServiceSettings()) return;
    const auto settings = SecondScreenSettings::Find();
    if (!settings) return;
    if (settings->GetOpenType() == OpenTypes::Never) return;
    OpenSecondPage();
}

void OpenSecondPage()
{
    try {
        if (QGuiApplication::screens().size() < 2) return;
        auto& state = State();
        if (state.window) return;
        auto page = std::make_shared<TicketSecondPageVM>();
        auto* window = new CustomerWindow();
        // The engine lives with the window; the window goes when the application quits.
        window->engine()->addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(page.get())}});
        window->setSource(QUrl(QStringLiteral("qrc:/Till/Screens/TicketSecondPage.qml")));
        window->setTitle(QString::fromUtf8(WindowTitle));
        state.window = window;
        state.page = std::move(page);
        Async::Start(PlaceOnSecondScreen(state.window));
    } catch (...) {
        // No customer screen, silently: the till works without it.
    }
}

TicketSecondPageVM* GetSecondPage()
{
    return State().page.get();
}

void SetSecondPageTicket(const std::shared_ptr<IReceipt>& ticket)
{
    if (auto* page = GetSecondPage(); page && ticket) page->SetTicket(*ticket);
}

void UpdateSecondScreen(int index)
{
    if (auto* page = GetSecondPage()) page->RefreshSalesLineList(index);
}

void ClearSecondPageTicket()
{
    if (auto* page = GetSecondPage()) page->ClearTicket();
}

void CloseSecondPage()
{
    auto& state = State();
    const QPointer<QQuickView> window = state.window;
    auto page = std::move(state.page);
    state.window.clear();
    if (!window) return;
    // The page stays until the window that shows it is gone.
    QObject::connect(window, &QObject::destroyed, [page] {});
    window->deleteLater();
}

} // namespace CustomerScreen
