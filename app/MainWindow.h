#pragma once
// Loads the main window and connects the shell's dialogs and notifications to it.

#include "Context.h"

#include <QQmlApplicationEngine>

class QQuickWindow;

// Loads Main.qml into `engine` and provides its dialog layer to `context` as the dialog host.
// Answers the window, or nullptr when it could not be loaded.
QQuickWindow* LoadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, Context& context);
