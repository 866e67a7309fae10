#include "MainWindow.h"

#include "QmlDialogHost.h"
#include "ToolsDialogs.h"

#include <QQuickItem>
#include <QQuickWindow>

QQuickWindow* LoadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, Context& context)
{
    engine.addImportPath(QStringLiteral("qrc:/")); // where the static shell module's qmldir lives
    engine.load(url);
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.last());
    if (!window) return nullptr;
    auto* layer = window->findChild<QQuickItem*>(QStringLiteral("dialogLayer"));
    auto* mainBanner = window->findChild<QQuickItem*>(QStringLiteral("mainBanner"));
    auto* autoLogoutBanner = window->findChild<QQuickItem*>(QStringLiteral("autoLogoutBanner"));
    if (layer && mainBanner && autoLogoutBanner)
        context.Provide<IDialogHost>(std::make_shared<QmlDialogHost>(layer, mainBanner, autoLogoutBanner));
    return window;
}
