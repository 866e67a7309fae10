#pragma once
// The notes of a contact: a local copy of Business Central's notes record (one per contact,
// keyed by the contact's Id), read live by the customer card, saved at once for a known contact
// and kept to send for a contact made at the till.

#include "Context.h"
#include "Database.h"
#include "RecordSupport.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

// One note of a contact.
struct Note {
    static inline const QString CREATE = QStringLiteral("create");
    static inline const QString DELETE = QStringLiteral("delete");

    QString Id;      // "id"
    QString Content; // "content"
    QString Action;  // "action"

    // Visible marks: a note not yet sent shows the new-note mark, one already in Business
    // Central offers deletion.
    bool NewNote() const { return Action == CREATE; }
    bool DeletableNote() const { return Action != CREATE; }

    nlohmann::ordered_json ToJson() const;
    static Note FromJson(const nlohmann::json& j);
};

struct ContactNotes : Store::Object {
    QString Id;    // the contact's Id
    QString Notes; // JSON text of an array of notes
    bool ToPost = false;

    static const Store::ClassInfo& Class();

    // Notes parsed; empty when Notes is null, empty or not an array. A new list at each read.
    std::vector<Note> ListNotes() const;

    // The JSON text of a list of notes: objects {"id","content","action"}, null for a member
    // without value.
    static QString NotesText(const std::vector<Note>& notes);

    static void DeleteContactNotes(const QString& contactId);
    // Merges `notesToUpdate` into the stored record of the contact, marked to send.
    static void MergeLocally(const std::vector<Note>& notesToUpdate, const QString& contactId);
    // Inside the open write transaction: the record of `fromId` moves to `toId` with its notes
    // and its mark, replacing any record of `toId`.
    static void MoveNotes(Store::Database& db, const QString& fromId, const QString& toId);

    // Where the error text of a failed save goes: a service of the context (the application
    // shows it in a notification).
    using ErrorSink = ServiceFunction<struct ContactNotesErrorSinkTag, void(const QString& message)>;
    // Hands the text of a failed save to the context's error sink.
    static void ShowError(const QString& message);
};
