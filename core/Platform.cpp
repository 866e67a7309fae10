#include "Platform.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <mutex>

namespace {

class DesktopLauncher : public ILauncher {
public:
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool OpenFile(const QString& path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

class SystemClipboard : public IClipboard {
public:
    void SetText(const QString& text) override
    {
        if (auto* c = QGuiApplication::clipboard()) c->setText(text);
    }
    QString Text() const override
    {
        auto* c = QGuiApplication::clipboard();
        return c ? c->text() : QString();
    }
};

std::mutex g_mutex;
QString g_folder;
std::shared_ptr<ILauncher> g_launcher;
std::shared_ptr<IClipboard> g_clipboard;

} // namespace

namespace Platform {

QString LocalDataFolder()
{
    std::lock_guard lock(g_mutex);
    QString folder = g_folder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        : g_folder;
    QDir().mkpath(folder);
    return folder;
}

void SetLocalDataFolder(const QString& path)
{
    std::lock_guard lock(g_mutex);
    g_folder = path;
}

ILauncher& Launcher()
{
    std::lock_guard lock(g_mutex);
    if (!g_launcher) g_launcher = std::make_shared<DesktopLauncher>();
    return *g_launcher;
}

void SetLauncher(std::shared_ptr<ILauncher> launcher)
{
    std::lock_guard lock(g_mutex);
    g_launcher = std::move(launcher);
}

IClipboard& Clipboard()
{
    std::lock_guard lock(g_mutex);
    if (!g_clipboard) g_clipboard = std::make_shared<SystemClipboard>();
    return *g_clipboard;
}

void SetClipboard(std::shared_ptr<IClipboard> clipboard)
{
    std::lock_guard lock(g_mutex);
    g_clipboard = std::move(clipboard);
}

} // namespace Platform
