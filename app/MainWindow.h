#pragma once
// Loads the main window and connects the shell's dialogs and notifications to it.

#include "Context.h"

#include <QQmlApplicationEngine>

class QQuickWindow;

// How the main window is shown: over the whole screen it starts on (a till), or as an ordinary
// window of kWindowedWidth x kWindowedHeight (development).
enum class WindowMode { FullScreen, Windowed };
inline constexpr int kWindowedWidth = 1366;
inline constexpr int kWindowedHeight = 768;

// The installation's choice: the deployment setting "windowed" (a JSON boolean, false when
// missing) gives an ordinary window.
WindowMode InstalledWindowMode();

// Loads Main.qml into `engine` with a new dialog host, which it provides to `context` (as the
// QmlDialogHost that the window's QML reaches, and, once the window is there, as the
// IDialogHost of the dialog operations), then shows the window in `mode`. Answers the window, or
// nullptr when it could not be loaded.
QQuickWindow* LoadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, Context& context,
                             WindowMode mode = InstalledWindowMode());
