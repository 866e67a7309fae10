/*
 * Reads the installation's JSON file on the first lookup and answers later ones from the copy kept
 * in g_loaded. Every access to that copy takes g_mutex, and the file is read with the mutex held,
 * so concurrent first calls load it once. A changed file is seen only after Reload.
 */
#include "DeploymentSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <mutex>
#include <optional>

namespace {

// The defaults describe a missing file: no values, not private, no refusal. Load returns them
// early, so lookups need no special case.
struct Loaded {
    nlohmann::json values = nlohmann::json::object();
    bool privateFile = false;
    QString refusal;
};

std::mutex g_mutex;
std::optional<Loaded> g_loaded;

Loaded Load()
{
    Loaded loaded;
    QFile file(DeploymentSettings::FilePath());
    if (!file.open(QIODevice::ReadOnly)) return loaded;
    // A file that someone else can change could point the till's token at another server: it is
    // not read at all. Its owner must be this user (or the administrator) and only its owner may
    // write it.
    const QFileInfo info(file);
    const auto owner = info.ownerId();
    if ((info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        || (owner != ::getuid() && owner != 0)) {
        loaded.refusal = QStringLiteral("Le fichier des paramètres d'installation « %1 » peut être modifié par "
                                        "d'autres utilisateurs que son propriétaire : il n'est pas lu. Retirez-leur "
                                        "le droit d'écriture (chmod go-w) puis relancez la caisse.")
                             .arg(file.fileName());
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    // With exceptions off, malformed JSON gives a discarded value, which is not an object, so
    // `values` stays empty.
    auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_object()) loaded.values = std::move(parsed);
    const auto perms = info.permissions();
    // Mode 0640 passes the write check above but is not private: its plain settings are served,
    // its secrets are not. Mode 0600 is private.
    loaded.privateFile = !(
        perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    return loaded;
}

QString Lookup(const QString& key, bool secret)
{
    std::lock_guard lock(g_mutex);
    if (!g_loaded) g_loaded = Load();
    if (secret && !g_loaded->privateFile) return {};
    const auto it = g_loaded->values.find(key.toStdString());
    // A value of another JSON type counts as missing, so a number must be written as a string.
    if (it == g_loaded->values.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> LookupFlag(const QString& key)
{
    std::lock_guard lock(g_mutex);
    if (!g_loaded) g_loaded = Load();
    const auto it = g_loaded->values.find(key.toStdString());
    if (it == g_loaded->values.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

} // namespace

namespace DeploymentSettings {

QString FilePath()
{
    const QByteArray env = qgetenv("TILL_DEPLOYMENT_SETTINGS");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("deployment.json"));
}

QString Get(const QString& key, const QString& fallback)
{
    // A setting present but empty also gives the fallback.
    const QString value = Lookup(key, false);
    return value.isEmpty() ? fallback : value;
}

bool GetFlag(const QString& key, bool fallback)
{
    return LookupFlag(key).value_or(fallback);
}

QString GetSecret(const QString& key)
{
    return Lookup(key, true);
}

QString Refusal()
{
    std::lock_guard lock(g_mutex);
    if (!g_loaded) g_loaded = Load();
    return g_loaded->refusal;
}

void Reload()
{
    std::lock_guard lock(g_mutex);
    g_loaded.reset();
}

} // namespace DeploymentSettings
