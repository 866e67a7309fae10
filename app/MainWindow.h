#pragma once
// Loads the main window and connects the shell's dialogs and notifications to it.

#include "Context.h"

#include <QQmlApplicationEngine>

class QQuickWindow;

// Loads Main.qml into `engine` with a new dialog host, which it provides to `context` (as the
// QmlDialogHost that the window's QML reaches, and, once the window is there, as the
// IDialogHost of the dialog operations). Answers the window, or nullptr when it could not be
// loaded.
QQuickWindow* LoadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, Context& context);
