#pragma once
// Loads QML on the offscreen platform and records every warning, so that a test can fail on
// any of them.

#include <QObject>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQuickItem;

// The first visible item named `name` under `root` (itself included), through the visual
// children: items made by a repeater have no object parent. Null when there is none.
QQuickItem* FindVisibleItem(QQuickItem* root, const QString& name);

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

private:
    std::unique_ptr<QQmlApplicationEngine> engine_;
};
