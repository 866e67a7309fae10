#include "MainWindow.h"

#include "QmlDialogHost.h"

#include <QQuickWindow>

QQuickWindow* LoadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, Context& context)
{
    // The window's dialog layer and banners reach the host as the QML singleton Dialogs, which
    // answers the context's QmlDialogHost: it is there before the window is loaded.
    auto host = std::make_shared<QmlDialogHost>(nullptr);
    context.Provide<QmlDialogHost>(host);
    engine.addImportPath(QStringLiteral("qrc:/")); // where the static shell module's qmldir lives
    engine.load(url);
    const auto roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.last());
    if (!window) return nullptr;
    context.Provide<IDialogHost>(host);
    return window;
}
