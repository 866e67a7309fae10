#pragma once
// The notes of a contact: a local copy of Business Central's notes record (one per contact,
// keyed by the contact's Id), read live by the customer card, saved at once for a known contact
// and kept to send for a contact made at the till.

#include "BatchRecords.h"
#include "Context.h"
#include "Database.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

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

    // Reads the server's notes of the contact and stores them; true when they were stored.
    static QCoro::Task<bool> ReadContactNotes(QString contactId);
    // Saves the edited list: sent at once for a contact known to Business Central, merged into
    // the local record to send later otherwise. A save that does not succeed keeps the edits
    // locally, marked to send, and tells the user. True when the notes were saved on the server.
    static QCoro::Task<bool> UpdateContactNotes(std::vector<Note> notesToUpdate, QString contactId);
    static void DeleteContactNotes(const QString& contactId);
    // The batch of the notes waiting to be sent, one PATCH per note, for contacts known to
    // Business Central.
    static BatchRequests GetContactNotesToPost(const QString& companyid);
    // Answer to one PATCH of the synchronisation.
    static void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                              const QString& localentityid, bool throwexception);

    // Merges `notesToUpdate` into the stored record of the contact, marked to send.
    static void MergeLocally(const std::vector<Note>& notesToUpdate, const QString& contactId);
    // Inside the open write transaction: the record of `fromId` moves to `toId` with its notes
    // and its mark, replacing any record of `toId`.
    static void MoveNotes(Store::Database& db, const QString& fromId, const QString& toId);

    // Where the error text of a failed save goes: a service of the context (the application
    // shows it in a notification).
    using ErrorSink = ServiceFunction<struct ContactNotesErrorSinkTag, void(const QString& message)>;
};
