#include "PostingJournal.h"

#include "Platform.h"
#include "PrivateFiles.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

const char* PostMember(OrvaneAPIs api)
{
    switch (api) {
    case OrvaneAPIs::contacts: return "contacts";
    case OrvaneAPIs::receipts: return "receipts";
    case OrvaneAPIs::cashRegisterEntries: return "cashRegisterEntries";
    default: return nullptr;
    }
}

const char* UpdateMember(PostingJournal::UpdateKind kind)
{
    return kind == PostingJournal::UpdateKind::ActivityLog ? "activityLog" : "contactNotes";
}

QString JournalPath(const QString& serviceId)
{
    QString name = serviceId;
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    return Platform::LocalDataFolder() + QStringLiteral("/PostingInDoubt_") + name + QStringLiteral(".json");
}

nlohmann::json Read(const QString& serviceId)
{
    QFile file(JournalPath(serviceId));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
    auto j = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

void Write(const QString& serviceId, nlohmann::json j)
{
    const QString path = JournalPath(serviceId);
    for (auto it = j.begin(); it != j.end();)
        it = it->is_array() && !it->empty() ? std::next(it) : j.erase(it);
    if (j.empty()) {
        QFile::remove(path);
        return;
    }
    QString error;
    // A journal that cannot be written must stop the send: a lost reply would go unnoticed.
    if (!PrivateFiles::Replace(path, QByteArray::fromStdString(j.dump()), error))
        throw std::runtime_error("PostingJournal: " + error.toStdString());
}

std::vector<QString> Texts(const nlohmann::json& j, const char* member)
{
    std::vector<QString> texts;
    const auto it = j.find(member);
    if (it == j.end() || !it->is_array()) return texts;
    for (const auto& key : *it)
        if (key.is_string()) texts.push_back(QString::fromStdString(key.get<std::string>()));
    return texts;
}

const PostingJournal::UpdateKind kUpdateKinds[] = {PostingJournal::UpdateKind::ActivityLog,
                                                   PostingJournal::UpdateKind::ContactNote};

} // namespace

std::set<PostingJournal::Key> PostingJournal::Load(const QString& serviceId)
{
    std::set<Key> keys;
    const auto j = Read(serviceId);
    for (const OrvaneAPIs api : {OrvaneAPIs::contacts, OrvaneAPIs::receipts, OrvaneAPIs::cashRegisterEntries})
        for (const auto& key : Texts(j, PostMember(api))) keys.emplace(api, key);
    return keys;
}

void PostingJournal::Save(const QString& serviceId, const std::set<Key>& keys)
{
    auto j = Read(serviceId);
    for (const OrvaneAPIs api : {OrvaneAPIs::contacts, OrvaneAPIs::receipts, OrvaneAPIs::cashRegisterEntries})
        j[PostMember(api)] = nlohmann::json::array();
    for (const auto& [api, key] : keys)
        if (const char* member = PostMember(api)) j[member].push_back(key.toStdString());
    Write(serviceId, std::move(j));
}

std::set<PostingJournal::Update> PostingJournal::LoadUpdates(const QString& serviceId)
{
    std::set<Update> updates;
    const auto j = Read(serviceId);
    for (const UpdateKind kind : kUpdateKinds)
        for (const auto& key : Texts(j, UpdateMember(kind))) updates.emplace(kind, key);
    return updates;
}

void PostingJournal::SaveUpdates(const QString& serviceId, const std::set<Update>& updates)
{
    auto j = Read(serviceId);
    for (const UpdateKind kind : kUpdateKinds) j[UpdateMember(kind)] = nlohmann::json::array();
    for (const auto& [kind, key] : updates) j[UpdateMember(kind)].push_back(key.toStdString());
    Write(serviceId, std::move(j));
}

void PostingJournal::AddUpdates(const QString& serviceId, const std::set<Update>& updates)
{
    if (updates.empty()) return;
    auto all = LoadUpdates(serviceId);
    all.insert(updates.begin(), updates.end());
    SaveUpdates(serviceId, all);
}

void PostingJournal::RemoveUpdates(const QString& serviceId, const std::set<Update>& updates)
{
    if (updates.empty()) return;
    auto all = LoadUpdates(serviceId);
    for (const auto& update : updates) all.erase(update);
    SaveUpdates(serviceId, all);
}

QString PostingJournal::NoteKey(const QString& contactId, const QString& content)
{
    return contactId + QLatin1Char('\n') + content;
}

std::pair<QString, QString> PostingJournal::SplitNoteKey(const QString& key)
{
    const qsizetype at = key.indexOf(QLatin1Char('\n'));
    if (at < 0) return {key, QString()};
    return {key.left(at), key.mid(at + 1)};
}
