#pragma once
// The two database files of the till: the master file ("Master.realm": the service settings
// and the companies) and the per-service file (everything else), named after the effective
// service settings. Both carry the whole schema at version 113.

#include "Database.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ORCRealmConfig {

inline constexpr std::uint64_t CurrentSchemaVersion = 113;

inline const QString DefaultFileName = QStringLiteral("ZiduvaZodadezi.realm");
inline const QString MasterFileName = QStringLiteral("Master.realm");

// Every persisted class: the store's own groups, then the groups added by the libraries above the
// store; both files are created with all of them.
std::vector<const Store::ClassInfo*> PersistedClasses();
// Adds a group of persisted classes of a library above the store (the sales documents add theirs
// while the program is loaded, before main). A file opened without a group drops that group's
// tables, so every program that opens the till's files links the libraries whose classes they
// hold. A group added again is kept once, in the place of its first addition.
using ClassGroup = std::vector<const Store::ClassInfo*> (*)();
void AddPersistedClasses(ClassGroup group);

// The configuration of the per-service file: "<ServiceSettings.Id>.realm" in the local data
// folder, or "ZiduvaZodadezi.realm" while no service is set up. Cached in RealmConfig until it
// is cleared, except that a cached default configuration is rebuilt once a service exists.
Store::FileConfig GetConfig();
// A new configuration of the master file at every call.
Store::FileConfig GetMasterConfig();

// The shared handle of the per-service file and its cached configuration: state of the
// installed context (each test's context has its own), made on first use.
struct RealmState {
    std::optional<Store::FileConfig> RealmConfig; // cleared by the service set-up
    std::shared_ptr<Store::Database> realm;
};
RealmState& State();

// The process-wide handle of the per-service file, opened from GetConfig on first use (on the
// UI thread) and usable only on that thread.
std::shared_ptr<Store::Database> realm();
// Drops the cached configuration and reopens the shared handle from GetConfig (the service
// set-up does this after saving a new service); answers the new handle.
std::shared_ptr<Store::Database> ReopenRealm();
// A handle of the master file for the calling thread (one per thread, refreshed at each call).
std::shared_ptr<Store::Database> MasterRealm();
// Forgets the shared handle and the cached configuration (a switch of the local data folder).
void Reset();

// Compaction rule of both files: more than 500 MiB of which less than half is in use.
bool ShouldCompact(std::uint64_t totalBytes, std::uint64_t usedBytes);

// Migration callbacks.
void MigrateRealmDB(Store::Migration& migration, std::uint64_t oldVersion);
void MigrateRealmDBTo89(Store::Migration& migration);
void MigrateMasterRealm(Store::Migration& migration, std::uint64_t oldVersion);
void MigrateMasterRealmDB(Store::Migration& migration);
void MigrateMasterRealmDBTo113(Store::Migration& migration);

} // namespace ORCRealmConfig
