/*
 * Gives the till its data folder, launcher and clipboard, each taken from Services when one is
 * registered there and otherwise from the desktop through Qt. Services is asked again on every
 * call. The fallback launcher and clipboard are built on first use and kept in statics, which
 * keeps the returned references valid.
 */
#include "Platform.h"

#include "Context.h"
#include "PrivateFiles.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

namespace {

class DesktopLauncherImpl : public ILauncher {
public:
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    // fromLocalFile keeps characters such as '#' part of the path instead of starting a URL
    // fragment.
    bool OpenFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

class SystemClipboardImpl : public IClipboard {
public:
    void SetText(const QString& text) override
    {
        // Null without a QGuiApplication; the text is then dropped, and Text() answers an empty
        // string.
        if (auto* c = QGuiApplication::clipboard()) c->setText(text);
    }
    QString Text() const override
    {
        auto* c = QGuiApplication::clipboard();
        return c ? c->text() : QString();
    }
};

} // namespace

namespace Platform {

QString LocalDataFolder()
{
    // A registered location with an empty folder counts as none.
    const auto location = Services::Find<LocalDataLocation>();
    QString folder = location && !location->folder.isEmpty()
        ? location->folder
        : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    PrivateFiles::EnsureFolder(folder);
    return folder;
}

std::shared_ptr<ILauncher> DesktopLauncher()
{
    static const auto launcher = std::make_shared<DesktopLauncherImpl>();
    return launcher;
}

std::shared_ptr<IClipboard> SystemClipboard()
{
    static const auto clipboard = std::make_shared<SystemClipboardImpl>();
    return clipboard;
}

ILauncher& Launcher()
{
    if (auto launcher = Services::Find<ILauncher>()) return *launcher;
    return *DesktopLauncher();
}

IClipboard& Clipboard()
{
    if (auto clipboard = Services::Find<IClipboard>()) return *clipboard;
    return *SystemClipboard();
}

} // namespace Platform
