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

namespace Platform {
// The application's per-user local data folder (created on first use). Tests point it at a
// temporary folder with SetLocalDataFolder.
QString LocalDataFolder();
void SetLocalDataFolder(const QString& path); // empty restores the default

ILauncher& Launcher();
void SetLauncher(std::shared_ptr<ILauncher> launcher); // nullptr restores the desktop one

IClipboard& Clipboard();
void SetClipboard(std::shared_ptr<IClipboard> clipboard); // nullptr restores the system one
}

// Test doubles.
class RecordingLauncher : public ILauncher {
public:
    bool OpenUrl(const QUrl& url) override { urls.push_back(url); return true; }
    bool OpenFile(const QString& path) override { files.push_back(path); return true; }
    std::vector<QUrl> urls;
    std::vector<QString> files;
};

class MemoryClipboard : public IClipboard {
public:
    void SetText(const QString& text) override { text_ = text; }
    QString Text() const override { return text_; }
private:
    QString text_;
};
