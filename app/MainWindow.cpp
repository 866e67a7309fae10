#include "MainWindow.h"

#include "DeploymentSettings.h"
#include "QmlDialogHost.h"

#include <QQuickWindow>
#include <QScreen>

WindowMode InstalledWindowMode()
{
    return DeploymentSettings::GetFlag(QStringLiteral("windowed")) ? WindowMode::Windowed : WindowMode::FullScreen;
}

QQuickWindow* LoadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, Context& context, WindowMode mode)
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
    // The window is loaded hidden and shown here, so that it appears once, at its size: over the
    // whole of the screen it starts on, or as a window for development.
    if (mode == WindowMode::FullScreen) {
        // The screen's size first: without a window manager (a kiosk session) the full-screen
        // state alone leaves the window at the size it was loaded with, which is none.
        if (QScreen* screen = window->screen()) window->setGeometry(screen->geometry());
        window->showFullScreen();
    } else {
        window->resize(kWindowedWidth, kWindowedHeight);
        window->showNormal();
    }
    return window;
}
