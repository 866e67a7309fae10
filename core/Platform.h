#pragma once
// The few platform services the till uses besides Qt itself, behind interfaces so that tests
// can replace them: the local data folder, the launcher for web pages and files, the clipboard.

#include <QString>
#include <QUrl>

#include <memory>

class ILauncher {
public:
    virtual ~ILauncher() = default;
    // Opens an address in the browser; answers false when nothing could open it.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Opens a local file with the application the desktop associates with it.
    virtual bool OpenFile(const QString& path) = 0;
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void SetText(const QString& text) = 0;
    virtual QString Text() const = 0;
};

// Where the application keeps its files, as a service of the context (tests give a temporary
// folder).
struct LocalDataLocation {
    QString folder;
};

namespace Platform {
// The application's per-user local data folder (created on first use, readable by its owner
// only): the context's LocalDataLocation, else the desktop's application data folder.
QString LocalDataFolder();

// The context's launcher and clipboard, else the desktop's.
ILauncher& Launcher();
IClipboard& Clipboard();
std::shared_ptr<ILauncher> DesktopLauncher();
std::shared_ptr<IClipboard> SystemClipboard();
} // namespace Platform
