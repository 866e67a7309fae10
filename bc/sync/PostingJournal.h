#pragma once
// The writes of the push run and of the immediate sends that went out without a conclusive
// answer: a file of the local data folder per service, written before each send and cleared as
// the answers come. The next run looks up every write it names before sending it again, so that
// a write whose reply was lost reaches Business Central once.
//
// Posts (contacts, tickets, cash entries) by their local keys: a key stays while its
// sub-request got no answer (a time-out, a connection closed, a reply lost), or got a success
// that left the record waiting; a failure status clears it (Business Central stored nothing).
// Updates: activity-log entries by their Id, new contact notes by the contact's key and the
// note's text.

#include "ApiEnums.h"

#include <QString>

#include <set>
#include <utility>

namespace PostingJournal {
using Key = std::pair<OrvaneAPIs, QString>;
std::set<Key> Load(const QString& serviceId);
// Throws std::runtime_error when the file cannot be written: a lost reply would go unnoticed.
void Save(const QString& serviceId, const std::set<Key>& keys);

enum class UpdateKind { ActivityLog, ContactNote };
using Update = std::pair<UpdateKind, QString>;
std::set<Update> LoadUpdates(const QString& serviceId);
void SaveUpdates(const QString& serviceId, const std::set<Update>& updates);
void AddUpdates(const QString& serviceId, const std::set<Update>& updates);
void RemoveUpdates(const QString& serviceId, const std::set<Update>& updates);

// The key of a new note of contact `contactId` with text `content`, and back.
QString NoteKey(const QString& contactId, const QString& content);
std::pair<QString, QString> SplitNoteKey(const QString& key);
} // namespace PostingJournal
