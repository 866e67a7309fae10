/*
 * Keeps a contact's notes as one JSON text per record and converts between that text and Note
 * values. MergeLocally reads the stored text through ListNotes, applies the changes to the list in
 * memory and writes the whole text back through NotesText. MergeLocally and DeleteContactNotes
 * open their own write transaction, whereas MoveNotes works inside the one its caller has open.
 */
#include "ContactNotes.h"

#include "Contact.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordJson.h"

namespace {

nlohmann::json NullableText(const QString& text)
{
    return text.isNull() ? nlohmann::json(nullptr) : nlohmann::json(text.toStdString());
}

} // namespace

// A null member comes out as "" here, because toStdString gives an empty string for it; NotesText
// writes null instead.
nlohmann::ordered_json Note::ToJson() const
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = Id.toStdString();
    j["content"] = Content.toStdString();
    j["action"] = Action.toStdString();
    return j;
}

Note Note::FromJson(const nlohmann::json& j)
{
    Note n;
    n.Id = JsonText(j, "id");
    n.Content = JsonText(j, "content");
    n.Action = JsonText(j, "action");
    return n;
}

const Store::ClassInfo& ContactNotes::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<ContactNotes>("ContactNotes")
        .Key(&ContactNotes::Id, "Id", "id")
        .Field(&ContactNotes::Notes, "Notes", "notes")
        .Local(&ContactNotes::ToPost, "ToPost")
        .Build();
    // clang-format on
    return info;
}

std::vector<Note> ContactNotes::ListNotes() const
{
    std::vector<Note> notes;
    if (Notes.isEmpty()) return notes;
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // turns into an empty list.
    const auto parsed = nlohmann::json::parse(Notes.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return notes;
    for (const auto& element : parsed)
        if (element.is_object()) notes.push_back(Note::FromJson(element));
    return notes;
}

QString ContactNotes::NotesText(const std::vector<Note>& notes)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& note : notes) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["id"] = NullableText(note.Id);
        item["content"] = NullableText(note.Content);
        item["action"] = NullableText(note.Action);
        list.push_back(std::move(item));
    }
    return QString::fromStdString(list.dump());
}

void ContactNotes::ShowError(const QString& message)
{
    Services::Get<ContactNotes::ErrorSink>()(message);
}

void ContactNotes::MergeLocally(const std::vector<Note>& notesToUpdate, const QString& contactId)
{
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        // The lookup runs inside the write, so the list merged is the one the write replaces.
        auto stored = db->Find<ContactNotes>(contactId);
        if (!stored) {
            auto record = std::make_shared<ContactNotes>();
            record->Id = contactId;
            record->Notes = NotesText(notesToUpdate);
            record->ToPost = true;
            db->Add(record);
            return;
        }
        std::vector<Note> working = stored->ListNotes();
        if (working.empty()) {
            working = notesToUpdate;
        } else {
            for (const auto& note : notesToUpdate) {
                // Notes are matched by Content, not by Id, so a known text only takes over the new
                // action and keeps its stored Id.
                const auto found = std::find_if(working.begin(), working.end(),
                                                [&](const Note& n) { return n.Content == note.Content; });
                if (found == working.end()) {
                    working.push_back(note);
                    continue;
                }
                found->Action = note.Action;
                // A stored "Call" without an Id is dropped at once on delete; with Id "7" it stays
                // in the list, carrying the delete action. The erase invalidates `found`, which is
                // not used afterwards.
                if (note.Action == Note::DELETE && found->Id.isEmpty()) working.erase(found);
            }
        }
        stored->Notes = NotesText(working);
        // Erasing the last note leaves "[]" and clears the mark.
        stored->ToPost = !working.empty();
    });
}

void ContactNotes::DeleteContactNotes(const QString& contactId)
{
    auto db = ORCRealmConfig::realm();
    if (auto stored = db->Find<ContactNotes>(contactId)) db->Write([&] { db->Remove(stored); });
}

void ContactNotes::MoveNotes(Store::Database& db, const QString& fromId, const QString& toId)
{
    auto old = db.Find<ContactNotes>(fromId);
    if (!old) return;
    auto moved = std::make_shared<ContactNotes>();
    moved->Id = toId;
    moved->Notes = old->Notes;
    moved->ToPost = old->ToPost;
    // Removing before adding also lets equal ids work: in the reverse order the removal would take
    // the record just written.
    db.Remove(old);
    db.AddOrUpdate(moved);
}
