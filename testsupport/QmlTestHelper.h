#pragma once
// Loads QML on the offscreen platform and records every warning, so that a test can fail on
// any of them.

#include <QObject>
#include <QQmlApplicationEngine>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <array>
#include <memory>

class QQuickItem;
class QQuickWindow;

// The screens a till's pages must fit, smallest first.
inline const std::array<QSize, 3> kScreenSizes{QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)};

// The first item named `name` under `root` (itself included), through the visual children:
// items made by a repeater or a list view have no object parent. A window stands for its content
// item (the popups of its overlay included). Null when there is none.
QQuickItem* FindItem(QObject* root, const QString& name);
// The same among the visible items only.
QQuickItem* FindVisibleItem(QObject* root, const QString& name);

// The visible item named `name` anywhere in `window`: its content and the popups of its overlay
// (under the window's root item). Null when there is none.
QQuickItem* FindInWindow(QQuickWindow* window, const QString& name);
// The same, waited for up to `timeoutMs`; null when it does not show.
QQuickItem* WaitForItem(QQuickWindow* window, const QString& name, int timeoutMs = 5000);

// The popup named `name` under `root` that is open (its opening transition ended), or null.
QObject* FindOpenPopup(QObject* root, const QString& name);
// The item of the popup named `name` under `root` (its content's parent), waited for until the
// popup is open; null when it does not open within `timeoutMs`.
QQuickItem* WaitForPopup(QObject* root, const QString& name, int timeoutMs = 5000);
// Whether a popup under `root` is still shown, opening or closing.
bool AnyPopupShown(QObject* root);

enum class ClickWhen {
    Shown,   // visible, in a window, with a size
    Enabled, // shown and enabled
};

// A real mouse click in the middle of `item` once it is shown (and enabled when asked), in place
// (it has stopped moving) and, inside a popup, once the popup is opened. Records a failure and
// answers false when the item is null, goes away, or is not ready within `timeoutMs`.
bool Click(QQuickItem* item, ClickWhen when = ClickWhen::Shown, int timeoutMs = 5000);

class QmlTestHelper {
public:
    QmlTestHelper();
    ~QmlTestHelper();

    QQmlApplicationEngine& Engine() { return *engine_; }
    // Loads a QML file or module type; answers the root object, or nullptr when it failed.
    QObject* Load(const QUrl& url, const QVariantMap& initialProperties = {});
    // Every warning (and worse) seen since the helper was created.
    const QStringList& Warnings() const;
    // Processes events for a while, so that bindings, timers and animations run.
    void Settle(int ms = 50);
    // Saves a picture of `window` at each of kScreenSizes into `folder`, as "name-WxH.png", and
    // gives the window back the size it had. A picture that cannot be saved fails the test.
    void SavePictures(QQuickWindow* window, const QString& folder, const QString& name);

private:
    std::unique_ptr<QQmlApplicationEngine> engine_;
};
