/*
 * Loads QML while collecting its warnings, and finds and clicks items in the resulting windows.
 * For its lifetime the helper installs Capture as the message handler; Capture and the engine's
 * warnings signal fill one list under g_mutex. Searches walk the visual tree for items and the
 * object tree for popups, and the waiting variants repeat them up to a time limit. Click waits
 * until an item is usable and has stopped moving before it sends the mouse event. The list and the
 * saved handler are global, so helpers must not overlap in time.
 */
#include "QmlTestHelper.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {
QMutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        // Qt may call the handler from any thread. The lock ends with this block, before the
        // previous handler runs.
        QMutexLocker lock(&g_mutex);
        g_warnings << message;
    }
    if (g_previous) g_previous(type, context, message);
}
} // namespace

QmlTestHelper::QmlTestHelper()
{
    {
        QMutexLocker lock(&g_mutex);
        g_warnings.clear();
    }
    // Installed before the engine exists, so that messages from its creation are collected too.
    g_previous = qInstallMessageHandler(Capture);
    engine_ = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& errors) {
        QMutexLocker lock(&g_mutex);
        for (const auto& e : errors) g_warnings << e.toString();
    });
}

QmlTestHelper::~QmlTestHelper()
{
    // The engine goes while Capture is still installed, so warnings raised as the QML objects are
    // destroyed still reach the list.
    engine_.reset();
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QObject* QmlTestHelper::Load(const QUrl& url, const QVariantMap& initialProperties)
{
    if (!initialProperties.isEmpty()) engine_->setInitialProperties(initialProperties);
    engine_->load(url);
    Settle();
    const auto roots = engine_->rootObjects();
    // Roots add up over several loads; the last one is the newest.
    return roots.isEmpty() ? nullptr : roots.last();
}

const QStringList& QmlTestHelper::Warnings() const
{
    return g_warnings;
}

void QmlTestHelper::Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // Runs the event loop instead of just sleeping, so that animations, bindings and timers go
        // on. The full time is spent even when nothing happens.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void QmlTestHelper::SavePictures(QQuickWindow* window, const QString& folder, const QString& name)
{
    // A failed ASSERT returns from this function only; the calling test carries on with the
    // failure recorded.
    ASSERT_NE(window, nullptr);
    const QSize before = window->size();
    for (const QSize size : kScreenSizes) {
        window->resize(size);
        Settle(250);
        // Folder "shots", name "login" and a size of 800 by 600 would give
        // "shots/login-800x600.png".
        const QString file = QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
        EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
    }
    window->resize(before);
    Settle(150);
}

namespace {
QQuickItem* FindIn(QObject* root, const QString& name, bool visibleOnly)
{
    auto* window = qobject_cast<QQuickWindow*>(root);
    // A window is not an item, so the search starts at its content item. A root that is neither
    // gives a null entry, which the loop skips.
    std::vector<QQuickItem*> pending{window ? window->contentItem() : qobject_cast<QQuickItem*>(root)};
    while (!pending.empty()) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        if (!item) continue;
        // A hidden match is passed over when only visible items count, but its children are still
        // searched.
        if (item->objectName() == name && (!visibleOnly || item->isVisible())) return item;
        // The list is used as a stack, so the last child is searched first; of two items with one
        // name under the same parent, the later wins.
        for (QQuickItem* child : item->childItems()) pending.push_back(child);
    }
    return nullptr;
}

// The popup whose item holds `item`, if any: a popup's item has no object parent, so the popups
// of the window are looked through.
QObject* PopupOf(QQuickItem* item)
{
    QQuickWindow* window = item->window();
    if (!window) return nullptr;
    for (QObject* popup : window->findChildren<QObject*>()) {
        if (!popup->inherits("QQuickPopup")) continue;
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        // The popup's own item is reached as the parent of its contentItem.
        QQuickItem* popupItem = content ? content->parentItem() : nullptr;
        if (popupItem && (popupItem == item || popupItem->isAncestorOf(item))) return popup;
    }
    return nullptr;
}
} // namespace

QQuickItem* FindItem(QObject* root, const QString& name)
{
    return FindIn(root, name, false);
}

QQuickItem* FindVisibleItem(QObject* root, const QString& name)
{
    return FindIn(root, name, true);
}

QQuickItem* FindInWindow(QQuickWindow* window, const QString& name)
{
    if (!window) return nullptr;
    QQuickItem* content = window->contentItem();
    // Starts one level above the content item where there is one, so that its siblings are
    // searched as well.
    return FindVisibleItem(content->parentItem() ? content->parentItem() : content, name);
}

QQuickItem* WaitForItem(QQuickWindow* window, const QString& name, int timeoutMs)
{
    QQuickItem* found = nullptr;
    // The condition stores each result, so after a timeout found is null and no further search is
    // needed.
    WaitUntil([&] { return (found = FindInWindow(window, name)) != nullptr; }, timeoutMs);
    return found;
}

QQuickItem* WaitForPopup(QObject* root, const QString& name, int timeoutMs)
{
    QObject* popup = nullptr;
    WaitUntil([&] { return (popup = FindOpenPopup(root, name)) != nullptr; }, timeoutMs);
    if (!popup) return nullptr;
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    return content ? content->parentItem() : nullptr;
}

QObject* FindOpenPopup(QObject* root, const QString& name)
{
    for (QObject* popup : root->findChildren<QObject*>(name))
        if (popup->inherits("QQuickPopup") && popup->property("opened").toBool()) return popup;
    return nullptr;
}

bool AnyPopupShown(QObject* root)
{
    // A popup is already visible while its enter transition runs, when opened is still false, so
    // this also catches popups on their way in or out.
    for (QObject* popup : root->findChildren<QObject*>())
        if (popup->inherits("QQuickPopup") && popup->property("visible").toBool()) return true;
    return false;
}

bool Click(QQuickItem* target, ClickWhen when, int timeoutMs)
{
    // The item may be destroyed during the waits below; the QPointer then reads null and the
    // conditions fail.
    QPointer<QQuickItem> item = target;
    if (!item) {
        ADD_FAILURE() << "no item to click";
        return false;
    }
    // Copied now, because the failure messages may be needed after the item is gone.
    const QString name = item->objectName();
    const auto shown = [&] {
        return item && item->isVisible() && item->window() && item->width() > 0
            && (when != ClickWhen::Enabled || item->isEnabled());
    };
    if (!WaitUntil(shown, timeoutMs)) {
        ADD_FAILURE() << "not ready to be clicked: " << name.toStdString();
        return false;
    }
    // In place: inside an opened popup, and at the same place for a few polls (transitions and
    // layouts done).
    QPointer<QObject> popup = PopupOf(item);
    QRectF last;
    QElapsedTimer still;
    still.start();
    const auto inPlace = [&] {
        // An item outside any popup has a null popup here and only needs to hold still.
        if (!item || (popup && !popup->property("opened").toBool())) {
            still.restart();
            return false;
        }
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // The first poll differs from the empty rectangle and starts the count. With x at 10, 14
        // and 14, the second poll restarts it, and the item must then rest for 30 ms.
        if (at != last) {
            last = at;
            still.restart();
        }
        return still.elapsed() >= 30;
    };
    // Readiness is asked again, since the item may have been hidden or disabled while it settled.
    if (!WaitUntil(inPlace, timeoutMs) || !shown()) {
        ADD_FAILURE() << "not in place to be clicked: " << name.toStdString();
        return false;
    }
    // mouseClick takes window coordinates: an unscaled item at (100, 40), 80 wide and 20 high, is
    // clicked at (140, 50).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}
