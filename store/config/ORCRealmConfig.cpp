/*
 * Chooses which database file the store opens, describes its schema and brings older files up to
 * date. GetConfig asks ServiceSettings for the effective service and names the per-service file
 * after it; realm opens that file once and shares the handle. The configuration and that handle
 * live in State, while master handles sit in a map of each thread. Once a service file is cached
 * or open, a change of service shows only after the cached state is cleared. The migration
 * callbacks travel inside the configurations.
 */
#include "ORCRealmConfig.h"

#include "Context.h"

#include "BackgroundTaskLog.h"
#include "Clock.h"
#include "Company.h"
#include "Platform.h"
#include "Schema.h"
#include "ServiceSettings.h"
#include "VOZTechnicalEventLog.h"

#include <QDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <map>
#include <mutex>

namespace ORCRealmConfig {

RealmState& State()
{
    return Services::Current().Own<RealmState>();
}

namespace {

// One master handle per thread and file, as a handle belongs to the thread that opened it.
thread_local std::map<QString, std::shared_ptr<Store::Database>> t_masterHandles;

QString LocalPath(const QString& fileName)
{
    return QDir::toNativeSeparators(QDir(Platform::LocalDataFolder()).filePath(fileName));
}

// The per-service file is named only after a real GUID, so that a damaged record cannot point
// the store at another path.
QString ServiceFileName(const QString& id)
{
    // QUuid also parses other spellings, such as one in braces, so the value is written back and
    // compared with the text. Only the plain form passes, in upper or lower case; the null GUID is
    // refused too.
    const QUuid uuid(id);
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces).compare(id, Qt::CaseInsensitive) != 0)
        throw Store::StoreError("The service settings' id \"" + id.left(64)
                                + "\" is not a GUID: no database file can be named after it");
    return id + QStringLiteral(".realm");
}

} // namespace

namespace {

// The groups added from above; filled while the program is loaded, read afterwards.
struct AddedGroups {
    std::mutex mutex;
    std::vector<ClassGroup> groups;
};
// A local static is built on the first call, so a registration made during the static
// initialisation of another source file finds it ready.
AddedGroups& Added()
{
    static AddedGroups added;
    return added;
}

} // namespace

void AddPersistedClasses(ClassGroup group)
{
    auto& added = Added();
    const std::lock_guard lock(added.mutex);
    if (std::find(added.groups.begin(), added.groups.end(), group) == added.groups.end())
        added.groups.push_back(group);
}

std::vector<const Store::ClassInfo*> PersistedClasses()
{
    auto classes = Store::Classes<BackgroundTaskLog, Company, ServiceSettings, VOZTechnicalEventLog>();
    for (const auto& group : {RegisterDataClasses(), ContactClasses(), ItemClasses(), PriceClasses(), LoyaltyClasses(),
                              PreferenceClasses(), QuestionnaireClasses(), ColumnDisplayClasses()})
        classes.insert(classes.end(), group.begin(), group.end());
    std::vector<ClassGroup> groups;
    {
        // The groups are copied under the lock and called after its release, since a group that
        // itself called AddPersistedClasses would block on this mutex.
        auto& added = Added();
        const std::lock_guard lock(added.mutex);
        groups = added.groups;
    }
    for (const ClassGroup group : groups) {
        const auto more = group();
        classes.insert(classes.end(), more.begin(), more.end());
    }
    return classes;
}

bool ShouldCompact(std::uint64_t totalBytes, std::uint64_t usedBytes)
{
    constexpr std::uint64_t limit = 500ull * 1024 * 1024;
    // Both limits are strict: 600000000 bytes with 300000000 used is exactly half and stays, with
    // 299999999 used it is compacted. Testing the size first keeps a zero total out of the
    // division.
    return totalBytes > limit && double(usedBytes) / double(totalBytes) < 0.5;
}

Store::FileConfig GetConfig()
{
    auto& cached = State().RealmConfig;
    // A cached default configuration falls through here, so each call looks for a service again
    // until one exists.
    if (cached && !cached->path.contains(DefaultFileName)) return *cached;
    const auto settings = ServiceSettings::GetServiceSettings();
    Store::FileConfig config;
    config.path = LocalPath(settings ? ServiceFileName(settings->Id) : DefaultFileName);
    config.schemaVersion = CurrentSchemaVersion;
    config.classes = PersistedClasses();
    config.migration = MigrateRealmDB;
    config.shouldCompact = ShouldCompact;
    cached = config;
    return config;
}

Store::FileConfig GetMasterConfig()
{
    Store::FileConfig config;
    config.path = LocalPath(MasterFileName);
    config.schemaVersion = CurrentSchemaVersion;
    config.classes = PersistedClasses();
    config.migration = MigrateMasterRealm;
    config.shouldCompact = ShouldCompact;
    return config;
}

std::shared_ptr<Store::Database> realm()
{
    auto& state = State();
    // If Open throws, the handle stays empty and the next call tries again. Once set, it is kept
    // even when GetConfig would name another file.
    if (!state.realm) state.realm = Store::Database::Open(GetConfig());
    return state.realm;
}

std::shared_ptr<Store::Database> ReopenRealm()
{
    // The handle has to go first, as realm would otherwise return the one already open.
    Reset();
    return realm();
}

std::shared_ptr<Store::Database> MasterRealm()
{
    const Store::FileConfig config = GetMasterConfig();
    // The path is the key, so a changed data folder gets a handle of its own.
    auto& handle = t_masterHandles[config.path];
    if (!handle) handle = Store::Database::Open(config);
    else handle->Refresh();
    return handle;
}

void Reset()
{
    auto& state = State();
    state.RealmConfig.reset();
    state.realm.reset();
    // The map is thread-local, so this empties it for the calling thread only.
    t_masterHandles.clear();
}

// ---- migrations ----

void MigrateRealmDB(Store::Migration& migration, std::uint64_t oldVersion)
{
    if (oldVersion < 89) MigrateRealmDBTo89(migration);
}

void MigrateMasterRealm(Store::Migration& migration, std::uint64_t oldVersion)
{
    // This step runs on every upgrade, so raising CurrentSchemaVersion makes it run again, while
    // the next one is tied to files below 113. A file at 112 gets both.
    if (oldVersion < CurrentSchemaVersion) MigrateMasterRealmDB(migration);
    if (oldVersion < 113) MigrateMasterRealmDBTo113(migration);
}

void MigrateMasterRealmDB(Store::Migration& migration)
{
    auto& db = migration.New();
    for (const auto& settings : db.All<ServiceSettings>().ToList()) {
        settings->ForceSync = true;
        db.AddOrUpdate(settings);
    }
}

void MigrateMasterRealmDBTo113(Store::Migration& migration)
{
    if (!migration.HasOldClass(QStringLiteral("ServiceSettings"))) return;
    auto& db = migration.New();
    const Store::OldClass old = migration.Old(QStringLiteral("ServiceSettings"));
    // Records are paired by position in the class, as the old file has no other link to them.
    for (std::size_t i = 0; i < db.All<ServiceSettings>().Count() && i < old.Count(); ++i) {
        auto settings = db.All<ServiceSettings>().At(i);
        if (!settings->OAuth) continue;
        const QString oldTenant = old.At(i).Text(QStringLiteral("Tenant"));
        // An id already present wins, and a blank tenant is left alone. Trimming serves only this
        // test: the old text is copied with its spaces.
        if (settings->MicrosoftAzureID.isEmpty() && !oldTenant.trimmed().isEmpty()) {
            settings->MicrosoftAzureID = oldTenant;
            settings->LastModification = Time::Clock().Now();
            settings->Tenant = QStringLiteral("");
            db.AddOrUpdate(settings);
        }
    }
}

namespace {

// The records of a class by position in store order, for migrations that know the class only
// by its name.
class RecordsOfClass : public Store::QueryBase {
public:
    RecordsOfClass(std::shared_ptr<Store::Database> db, const Store::ClassInfo& cls) : QueryBase(std::move(db), cls) {}
    std::shared_ptr<Store::Object> At(std::size_t index) const
    {
        // Asks for one row at the given offset, so every call is a query of its own; an index past
        // the end gives null.
        auto rows = Run(1, std::int64_t(index));
        return rows.empty() ? nullptr : rows.front();
    }
};

const Store::ClassInfo* ClassOfFile(const Store::Database& db, const QString& name)
{
    for (const auto* cls : db.Config().classes)
        if (cls->Name() == name) return cls;
    return nullptr;
}

// Sets a field from a text, as the value of its type; an absent text gives an absent value.
void SetFromText(const Store::FieldInfo& field, Store::Object& record, const QString& text)
{
    // The value starts as JSON null, which is what an absent text passes on. A number that cannot
    // be parsed becomes 0, as "12.5" does for an Int field, and a Bool is true only for "true" in
    // any case or "1".
    nlohmann::json value;
    if (!text.isNull()) {
        switch (field.type) {
        case Store::FieldType::Bool:
            value = text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1");
            break;
        case Store::FieldType::Int: value = text.toInt(); break;
        case Store::FieldType::Double: value = text.toDouble(); break;
        default: value = text.toStdString(); break;
        }
    }
    field.access->FromJson(value, record, field.flags);
}

} // namespace

void MigrateRealmDBTo89(Store::Migration& migration)
{
    // Copies the values of the ticket fields renamed in version 89, pairing records by their
    // position in their class.
    struct Rename {
        const char* field;
        const char* oldField;
    };
    const std::pair<const char*, std::vector<Rename>> classes[] = {
        {"CashRegisterReceiptLine", {{"Id", "LineId"}, {"ReceiptNo", "TicketEntryNo"}}},
        {"CashRegisterReceiptHeader",
         {{"SalespersonCode", "salespersonCode"},
          {"No", "Entry_No"},
          {"SendByEmail", "sendByEmail"},
          {"CashRegisterCode", "cashRegisterCode"}}},
    };
    auto& db = migration.New();
    for (const auto& [className, renames] : classes) {
        const Store::ClassInfo* cls = ClassOfFile(db, className);
        if (!cls || !migration.HasOldClass(className)) continue;
        const Store::OldClass old = migration.Old(className);
        const RecordsOfClass records(db.shared_from_this(), *cls);
        // The shorter side ends the loop: with 3 old records and 5 new ones, the last two stay
        // untouched. The pairing holds only while both sides list their records in the same order.
        for (std::size_t i = 0; i < records.Count() && i < old.Count(); ++i) {
            auto record = records.At(i);
            const Store::OldRecord oldRecord = old.At(i);
            for (const auto& rename : renames) {
                const Store::FieldInfo* field = cls->FindField(rename.field);
                if (field) SetFromText(*field, *record, oldRecord.Text(rename.oldField));
            }
            db.AddObject(*cls, record, true);
        }
    }
}

} // namespace ORCRealmConfig
