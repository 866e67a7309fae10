#include "ContactNotes.h"

#include "BatchEngine.h"
#include "BcJson.h"
#include "Contact.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordJson.h"

namespace {

// Till-only action of a note whose PATCH Business Central has answered while other notes of
// the same record still wait: it is not sent again and goes with the record once every note
// has been answered.
const QString kSentAction = QStringLiteral("sent");
// Separates the contact's key from the note's position in the local key of a note's PATCH.
const QChar kNoteSeparator = QLatin1Char('/');

void ShowError(const QString& message)
{
    Services::Get<ContactNotes::ErrorSink>()(QStringLiteral("Erreur lors de la mise à jour des notes\n\n") + message);
}

nlohmann::json NullableText(const QString& text)
{
    return text.isNull() ? nlohmann::json(nullptr) : nlohmann::json(text.toStdString());
}

bool Pending(const Note& note)
{
    if (note.Action == kSentAction) return false;
    return !(note.Action == Note::DELETE && note.Id.isEmpty());
}

std::optional<QString> CompanyId()
{
    const auto settings = DataProvider::GetServiceSettings();
    if (!settings) return std::nullopt;
    return settings->Companyid;
}

// Stores the notes record of a 200 sub-response; false for any other answer.
bool StoreAnsweredNotes(const QString& reply)
{
    if (reply.isEmpty()) return false;
    const auto responses = BatchResponses::Parse(reply);
    if (!responses.Responses || responses.Responses->empty() || !responses.Responses->front()) return false;
    const auto& response = *responses.Responses->front();
    if (response.Status != 200 || !response.Body || !response.Body->is_object()) return false;
    auto record = Store::FromJson<ContactNotes>(*response.Body);
    if (record->Id.isEmpty()) return false;
    record->ToPost = false;
    auto db = ORCRealmConfig::realm();
    db->Write([&] { db->AddOrUpdate(record); });
    return true;
}

QString FailedReplyText(const QString& reply)
{
    if (reply.isEmpty()) return QStringLiteral("Aucune réponse du serveur.");
    try {
        const auto responses = BatchResponses::Parse(reply);
        if (responses.Responses && !responses.Responses->empty() && responses.Responses->front()) {
            const auto& response = *responses.Responses->front();
            if (response.Body) {
                const auto error = APIErrorResponse::FromJson(*response.Body);
                if (const QString text = error.ToString(); !text.isEmpty()) return text;
            }
            return QStringLiteral("Statut %1").arg(response.Status);
        }
    } catch (const std::exception&) {
    }
    return reply.left(500);
}

} // namespace

const Store::ClassInfo& ContactNotes::Class()
{
    static const Store::ClassInfo info = Store::ClassBuilder<ContactNotes>("ContactNotes")
        .Key(&ContactNotes::Id, "Id", "id")
        .Field(&ContactNotes::Notes, "Notes", "notes")
        .Local(&ContactNotes::ToPost, "ToPost")
        .Build();
    return info;
}

std::vector<Note> ContactNotes::ListNotes() const
{
    std::vector<Note> notes;
    if (Notes.isEmpty()) return notes;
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

QCoro::Task<bool> ContactNotes::ReadContactNotes(QString contactId)
{
    try {
        const auto companyid = CompanyId();
        if (!companyid) co_return false;
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), OrvaneAPIs::contactNotes,
                                                   QStringLiteral("(") + contactId + QStringLiteral(")"), *companyid));
        BatchEngine::UpdateDependsOn(batch); // numbers the sub-request
        const QString reply = co_await DataProvider::SendBatchRequests(batch, 600);
        co_return StoreAnsweredNotes(reply);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> ContactNotes::UpdateContactNotes(std::vector<Note> notesToUpdate, QString contactId)
{
    std::shared_ptr<Contact> contact;
    try {
        contact = ORCRealmConfig::realm()->Find<Contact>(contactId);
        if (!contact || contact->No.isEmpty()) {
            MergeLocally(notesToUpdate, contactId);
            co_return false;
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        co_return false;
    }
    QString failure;
    try {
        const auto companyid = CompanyId();
        if (!companyid) throw std::runtime_error("Can't find Realm ServiceSettings");
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["notes"] = NotesText(notesToUpdate).toStdString();
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::contactNotes,
                                                   QStringLiteral("(") + contactId + QStringLiteral(")"), *companyid,
                                                   body));
        BatchEngine::UpdateDependsOn(batch); // numbers the sub-request
        const QString reply = co_await DataProvider::SendBatchRequests(batch, 600);
        if (StoreAnsweredNotes(reply)) co_return true;
        failure = FailedReplyText(reply);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Not saved on the server: the edits stay here, marked to send with the next synchronisation.
    try {
        MergeLocally(notesToUpdate, contactId);
    } catch (const std::exception& e) {
        failure += QStringLiteral("\n") + QString::fromUtf8(e.what());
    }
    ShowError(failure);
    co_return false;
}

void ContactNotes::MergeLocally(const std::vector<Note>& notesToUpdate, const QString& contactId)
{
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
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
                const auto found = std::find_if(working.begin(), working.end(),
                                                [&](const Note& n) { return n.Content == note.Content; });
                if (found == working.end()) {
                    working.push_back(note);
                    continue;
                }
                found->Action = note.Action;
                if (note.Action == Note::DELETE && found->Id.isEmpty()) working.erase(found);
            }
        }
        stored->Notes = NotesText(working);
        stored->ToPost = !working.empty();
    });
}

void ContactNotes::DeleteContactNotes(const QString& contactId)
{
    auto db = ORCRealmConfig::realm();
    if (auto stored = db->Find<ContactNotes>(contactId)) db->Write([&] { db->Remove(stored); });
}

BatchRequests ContactNotes::GetContactNotesToPost(const QString& companyid)
{
    auto db = ORCRealmConfig::realm();
    BatchRequests batch;
    for (const auto& record : db->All<ContactNotes>().Where(Store::Field(&ContactNotes::ToPost) == true).ToList()) {
        const auto contact = db->Find<Contact>(record->Id);
        if (!contact || contact->No.isEmpty()) continue;
        // The key goes into the address: only a GUID is sent.
        if (!OData::IsGuid(record->Id)) continue;
        const auto notes = record->ListNotes();
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (!Pending(notes[i])) continue;
            nlohmann::ordered_json body = nlohmann::ordered_json::object();
            body["notes"] = NotesText({notes[i]}).toStdString();
            batch.Add(BatchRequest::CreateBatchRequest(
                QStringLiteral("PATCH"), OrvaneAPIs::contactNotes, QStringLiteral("(") + record->Id + QStringLiteral(")"),
                companyid, body, record->Id + kNoteSeparator + QString::number(i)));
        }
    }
    return batch;
}

void ContactNotes::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString&,
                                 const QString& localentityid, bool)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("PATCH")) NotImplementedMethod(requestMethod);
    if (!Body.is_object()) return;
    auto db = ORCRealmConfig::realm();
    // The local key is the contact's key and the position of the note that was sent.
    const int separator = localentityid.lastIndexOf(kNoteSeparator);
    const QString contactId = separator < 0 ? localentityid : localentityid.left(separator);
    bool positionOk = false;
    const int position = separator < 0 ? -1 : localentityid.mid(separator + 1).toInt(&positionOk);
    db->Write([&] {
        auto stored = db->Find<ContactNotes>(contactId);
        if (!stored) return;
        auto notes = stored->ListNotes();
        if (positionOk && position >= 0 && std::size_t(position) < notes.size()) {
            notes[std::size_t(position)].Action = kSentAction;
            // Other notes still wait for their answer: keep them.
            if (std::any_of(notes.begin(), notes.end(), Pending)) {
                stored->Notes = NotesText(notes);
                return;
            }
        }
        // Every note was answered: the next read brings the server's version.
        db->Remove(stored);
    });
}

void ContactNotes::MoveNotes(Store::Database& db, const QString& fromId, const QString& toId)
{
    auto old = db.Find<ContactNotes>(fromId);
    if (!old) return;
    auto moved = std::make_shared<ContactNotes>();
    moved->Id = toId;
    moved->Notes = old->Notes;
    moved->ToPost = old->ToPost;
    db.Remove(old);
    db.AddOrUpdate(moved);
}
