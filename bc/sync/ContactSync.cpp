/*
 * Stores what Business Central answers about contacts, contact notes, reference tables and
 * companies in the local Realm databases, and builds the note uploads. The TreatResponse methods
 * take one answer and either store a downloaded page or settle the local record that was sent; the
 * Read methods get pages from DataProvider::ReadPages and pass them to a handler. Note edits go
 * out at once through UpdateContactNotes or, when that fails, wait in the local record for
 * GetContactNotesToPost. The posting journal joins the two ways: it holds the new notes whose fate
 * is unknown. ConfirmInDoubt has to run before GetContactNotesToPost, since it marks the notes the
 * server already has and the latter skips marked ones.
 */
#include "ContactSync.h"

#include "BatchEngine.h"
#include "BcJson.h"
#include "Cancellation.h"
#include "Company.h"
#include "Config.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "PostingJournal.h"
#include "Query.h"
#include "RecordJson.h"
#include "ReferenceTables.h"
#include "ServiceSettings.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The upload sends the privacy block and the default discount as texts ("True", "12,5"); an
// answer that echoes them as texts is read as the boolean and the number they stand for.
nlohmann::json Normalized(const nlohmann::json& body)
{
    nlohmann::json copy = body;
    // Only a text is converted; a JSON boolean or a missing member stays as it is. Any text but
    // "true", in whatever case, becomes false, the empty text included.
    if (auto it = copy.find("privacyBlocked"); it != copy.end() && it->is_string()) {
        const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
        *it = text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
    if (auto it = copy.find("defaultInvoiceDiscount"); it != copy.end() && it->is_string()) {
        QString text = QString::fromStdString(it->get<std::string>()).trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = text.toDouble(&ok);
        *it = ok ? value : 0.0;
    }
    return copy;
}

// Thrown by the page handler of ContactSync::Read, so that a call without the existence check ends
// in the same failure path as a broken transfer.
class ContactReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

// A "GET" body is a page whose contacts are added or updated; a "POST" or "PATCH" body is one
// contact that takes the place of the local contact `localentityid`. In the second case documents
// and notes follow the contact to its new key before the old record is removed.
void ContactSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                const QString& localentityid, bool throwexception)
{
    RequireBody(Body);
    auto db = ORCRealmConfig::realm();
    if (requestMethod == QStringLiteral("GET")) {
        // A body without a "value" array stores nothing and also skips the blocking pass below, so
        // an unusable page cannot block the contacts already here.
        if (!Body.is_object()) return;
        const auto values = Body.find("value");
        if (values == Body.end() || !values->is_array()) return;
        // One transaction for the whole page: if a contact fails to convert, neither the page nor
        // the blocking is kept.
        db->Write([&] {
            for (const auto& value : *values) {
                auto contact = Store::FromJson<Contact>(value);
                // Flattens the first two custom fields into one text, each value followed by a
                // space: "A" and "B" give "A B ". Without custom fields the text is empty.
                contact->CustomFieldsData = QStringLiteral("");
                if (const auto fields = contact->CustomFields()) {
                    for (std::size_t i = 0; i < fields->size() && i < 2; ++i)
                        contact->CustomFieldsData += (*fields)[i].Value + QStringLiteral(" ");
                }
                contact->lastsync = lastsync;
                // Undoes the blocking of an earlier pass: a contact that the server still delivers
                // is usable again.
                contact->Blocked = false;
                db->AddOrUpdate(contact);
            }
            // The flag selects the blocking pass here: contacts not stamped by this run are
            // blocked, not removed. It must come after the stamping above, or the page's own
            // contacts would be caught. A contact that arrives on a later page of the run may be
            // blocked for a while and is released when that page is stored.
            if (throwexception) {
                for (const auto& stale :
                     db->All<Contact>().Where(Store::Field(&Contact::lastsync) != lastsync).ToList())
                    stale->Blocked = true;
            }
        });
        return;
    }
    if (requestMethod != QStringLiteral("POST") && requestMethod != QStringLiteral("PATCH"))
        NotImplementedMethod(requestMethod);
    if (!Body.is_object()) return;

    auto server = Store::FromJson<Contact>(Normalized(Body));
    // A keyless answer would take the place of the walk-in customer.
    if (server->Id.isEmpty()) throw TreatResponseError("TreatResponse: the contact of the answer has no id");
    // The copy of an upload carries no download stamp, so a blocking pass treats it as stale until
    // a download brings the contact.
    server->lastsync = QString();
    // The server has this version now; with the mark left on, the contact would still count as
    // waiting to be sent.
    server->toPost = false;
    server->Blocked = false;
    server->CustomFieldsData = QStringLiteral("");
    // Without a local key, or when that contact is gone, the server's copy is simply stored and
    // nothing is moved or removed.
    const auto local = localentityid.isEmpty() ? nullptr : db->Find<Contact>(localentityid);

    const auto hooks = ContactLinks::Get();
    // The order matters. The hook gets the local number and key before AddOrUpdate can overwrite
    // them. If local "A" is answered as "B", B is stored beside A, documents are pointed from A to
    // B, the notes move, and A is removed last because the earlier steps still need it.
    db->Write([&] {
        if (local && hooks->RemoveProfileAnswers) hooks->RemoveProfileAnswers(*db, local->No, local->Id);
        // A local contact that is not the server's (a new key) keeps its own values: read them first.
        const QString localId = local ? local->Id : QString();
        auto stored = db->AddOrUpdate(server);
        if (!local || local == stored) return;
        Contact::RepointDocuments(*db, local, stored);
        // With an unchanged key the stored record is the local one under the same Id, and removing
        // it would lose the contact just saved.
        if (localId != stored->Id) {
            ContactNotes::MoveNotes(*db, localId, stored->Id);
            db->Remove(local);
        }
    });
}

// The existence check of an upload: a contact found with `filter` is treated as if it were the
// answer to a "POST", so the local contact is replaced instead of being sent a second time. The
// result is false when a page holds no contact.
QCoro::Task<BaseResult> ContactSync::Read(ServiceSettings serviceSettings, QString, QString filter,
                                          std::shared_ptr<CancellationSource> cts, std::optional<BCContact> localentity,
                                          bool performingSyncCheck)
{
    bool found = true;
    const QString localId = localentity && localentity->localid ? *localentity->localid : QString();
    // The handler refers to variables of this coroutine; they outlive it because ReadPages is
    // awaited before the coroutine ends.
    const auto onPage = [&](const nlohmann::json& page) {
        const bool hasContacts = page.is_object() && page.contains("value") && page["value"].is_array()
            && !page["value"].empty();
        if (!hasContacts) {
            found = false;
            return false;
        }
        if (!performingSyncCheck)
            throw ContactReadError("Contact.Read is only defined for the existence check of the upload");
        // Each contact found is treated with the same local key. If local "A" is answered by "B"
        // and "C", B replaces A; for C the key A is no longer found, so C is only stored.
        for (const auto& value : page["value"]) TreatResponse(QStringLiteral("POST"), value, QString(), localId, false);
        return true;
    };
    // Failures of the transfer and exceptions of the handler are both kept here and turned into a
    // result by ReadFailed, once the catch block is left.
    std::exception_ptr failure;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const DataProvider::PageHandler handler = onPage;
        co_await DataProvider::ReadPages(OrvaneAPIs::contacts, connection, filter, 10000, cts, handler);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return ReadFailed(failure, QStringLiteral("Contact"), cts);
    co_return BaseResult{found, QString()};
}

// ---- notes ----

namespace {

// Till-only action of a note whose PATCH Business Central has answered while other notes of
// the same record still wait: it is not sent again and goes with the record once every note
// has been answered.
const QString kSentAction = QStringLiteral("sent");
// Separates the contact's key from the note's position in the local key of a note's PATCH.
const QChar kNoteSeparator = QLatin1Char('/');

// Whether a note still has to be sent. A deleted note without Id was never on the server, so there
// is nothing to delete there; every other note that is not marked as sent counts, whatever its
// action.
bool Pending(const Note& note)
{
    if (note.Action == kSentAction) return false;
    return !(note.Action == Note::DELETE && note.Id.isEmpty());
}

// No value when no service settings are stored, which callers must tell apart from a failed
// request.
std::optional<QString> CompanyId()
{
    const auto settings = DataProvider::GetServiceSettings();
    if (!settings) return std::nullopt;
    return settings->Companyid;
}

// The key under which the journal keeps its updates. Without it UpdateContactNotes still sends,
// but writes nothing to the journal.
std::optional<QString> ServiceId()
{
    const auto settings = DataProvider::GetServiceSettings();
    if (!settings) return std::nullopt;
    return settings->Id;
}

using PostingJournal::UpdateKind;

// The journal keys of the new notes of `notes` for contact `contactId`.
std::set<PostingJournal::Update> NewNoteKeys(const QString& contactId, const std::vector<Note>& notes)
{
    // Being a set, it holds one key for two new notes with the same text. Changes and deletions
    // get no key.
    std::set<PostingJournal::Update> keys;
    for (const auto& note : notes)
        if (note.Action == Note::CREATE) keys.emplace(UpdateKind::ContactNote, PostingJournal::NoteKey(contactId, note.Content));
    return keys;
}

// The journal keys of the new notes that one PATCH of the synchronisation sends.
std::set<PostingJournal::Update> NewNoteKeys(const BatchRequest& request)
{
    if (request.API != OrvaneAPIs::contactNotes || !request.Body) return {};
    // The key is cut at the last separator: "abc/2" gives contact "abc". A key without separator
    // is taken whole.
    const int separator = request.LocalEntityId.lastIndexOf(kNoteSeparator);
    const QString contactId = separator < 0 ? request.LocalEntityId : request.LocalEntityId.left(separator);
    // A temporary record, never stored, that serves to read the notes text back into a list.
    ContactNotes sent;
    sent.Notes = BcJson::Text(*request.Body, "notes");
    return NewNoteKeys(contactId, sent.ListNotes());
}

// Whether the reply text holds a sub-response with a failure status: the server stored nothing.
bool Refused(const QString& reply)
{
    // No reply proves nothing: the server may have stored the notes. The same holds for a reply
    // that cannot be parsed, so both answer false and the journal keys stay.
    if (reply.isEmpty()) return false;
    try {
        const auto responses = BatchResponses::Parse(reply);
        if (!responses.Responses || responses.Responses->empty() || !responses.Responses->front()) return false;
        const int status = responses.Responses->front()->Status;
        // A 404 or 500 counts as refused, a 200 or 204 does not.
        return status < 200 || status > 299;
    } catch (const std::exception&) {
        return false;
    }
}

// Stores the notes record of a 200 sub-response; false for any other answer.
bool StoreAnsweredNotes(const QString& reply)
{
    // A reply that cannot be parsed throws from here, so callers need a catch of their own. Only
    // the first sub-response is looked at, as the batches passed here hold one request.
    if (reply.isEmpty()) return false;
    const auto responses = BatchResponses::Parse(reply);
    if (!responses.Responses || responses.Responses->empty() || !responses.Responses->front()) return false;
    const auto& response = *responses.Responses->front();
    if (response.Status != 200 || !response.Body || !response.Body->is_object()) return false;
    auto record = Store::FromJson<ContactNotes>(*response.Body);
    if (record->Id.isEmpty()) return false;
    // The record now mirrors the server, so GetContactNotesToPost must not pick it up.
    record->ToPost = false;
    auto db = ORCRealmConfig::realm();
    db->Write([&] { db->AddOrUpdate(record); });
    return true;
}

// Picks the most telling text there is: the error of the sub-response, else its status, else the
// start of the raw reply when no sub-response can be read. A 503 without error text gives the
// status message with 503 filled in.
QString FailedReplyText(const QString& reply)
{
    if (reply.isEmpty()) return Config::NoServerReply;
    try {
        const auto responses = BatchResponses::Parse(reply);
        if (responses.Responses && !responses.Responses->empty() && responses.Responses->front()) {
            const auto& response = *responses.Responses->front();
            if (response.Body) {
                const auto error = APIErrorResponse::FromJson(*response.Body);
                if (const QString text = error.ToString(); !text.isEmpty()) return text;
            }
            return Config::ReplyStatus.arg(response.Status);
        }
    } catch (const std::exception&) {
    }
    return reply.left(500);
}

void ShowSaveError(const QString& message)
{
    ContactNotes::ShowError(Config::NotesUpdateError + QStringLiteral("\n\n") + message);
}

} // namespace

// Replaces the local notes record by the server's. A missing setting, a failed transfer and an
// unusable answer all end in false, without a message. The key is taken by value, so it stays
// valid while the coroutine waits.
QCoro::Task<bool> ContactNotesSync::ReadContactNotes(QString contactId)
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

// True only when the server's answered record has been stored. After a failed send the edits are
// merged into the local record and the user sees the reason, so a false result does not mean that
// the edits are lost.
QCoro::Task<bool> ContactNotesSync::UpdateContactNotes(std::vector<Note> notesToUpdate, QString contactId)
{
    std::shared_ptr<Contact> contact;
    try {
        contact = ORCRealmConfig::realm()->Find<Contact>(contactId);
        // A contact without number is not yet known to the server. Its edits wait locally, without
        // an error message, and GetContactNotesToPost also skips them until the number is there.
        if (!contact || contact->No.isEmpty()) {
            ContactNotes::MergeLocally(notesToUpdate, contactId);
            co_return false;
        }
    } catch (const std::exception& e) {
        ShowSaveError(QString::fromUtf8(e.what()));
        co_return false;
    }
    QString failure;
    try {
        const auto companyid = CompanyId();
        // Thrown so that missing settings take the same way as a failed send: merge locally, then
        // show the reason.
        if (!companyid) throw std::runtime_error("Can't find Realm ServiceSettings");
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["notes"] = ContactNotes::NotesText(notesToUpdate).toStdString();
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::contactNotes,
                                                   QStringLiteral("(") + contactId + QStringLiteral(")"), *companyid,
                                                   body));
        BatchEngine::UpdateDependsOn(batch); // numbers the sub-request
        // Written down before the send: if the answer is lost, the next synchronisation looks
        // the new notes up before it sends them again.
        const auto serviceId = ServiceId();
        // Built once and used for both writing and removing, so exactly the keys added here are
        // taken out again.
        const auto keys = NewNoteKeys(contactId, notesToUpdate);
        if (serviceId) PostingJournal::AddUpdates(*serviceId, keys);
        const QString reply = co_await DataProvider::SendBatchRequests(batch, 600);
        const bool stored = StoreAnsweredNotes(reply);
        // The keys go only when the outcome is known: the answer was stored, or its status says
        // that nothing was. After a lost or unreadable reply, or a 204 without record, they stay
        // for ConfirmInDoubt.
        if (serviceId && (stored || Refused(reply))) PostingJournal::RemoveUpdates(*serviceId, keys);
        if (stored) co_return true;
        failure = FailedReplyText(reply);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Not saved on the server: the edits stay here, marked to send with the next synchronisation.
    try {
        ContactNotes::MergeLocally(notesToUpdate, contactId);
    } catch (const std::exception& e) {
        // A failed merge adds its text on a line below the first reason, so the send error is not
        // hidden by it.
        failure += QStringLiteral("\n") + QString::fromUtf8(e.what());
    }
    ShowSaveError(failure);
    co_return false;
}

// Builds one PATCH for each waiting note, so that the server's answers settle the notes one by
// one. Nothing is changed here; the marks are set when the answers come in.
BatchRequests ContactNotesSync::GetContactNotesToPost(const QString& companyid)
{
    auto db = ORCRealmConfig::realm();
    BatchRequests batch;
    for (const auto& record : db->All<ContactNotes>().Where(Store::Field(&ContactNotes::ToPost) == true).ToList()) {
        const auto contact = db->Find<Contact>(record->Id);
        if (!contact || contact->No.isEmpty()) continue;
        // The key goes into the address: only a GUID is sent.
        if (!OData::IsGuid(record->Id)) continue;
        const auto notes = record->ListNotes();
        // The index counts all notes of the record, not just the waiting ones, because
        // TreatResponse uses it on the same list. With three notes of which the first is marked as
        // sent, the local keys end in "/1" and "/2".
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (!Pending(notes[i])) continue;
            nlohmann::ordered_json body = nlohmann::ordered_json::object();
            body["notes"] = ContactNotes::NotesText({notes[i]}).toStdString();
            batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::contactNotes,
                                                       QStringLiteral("(") + record->Id + QStringLiteral(")"),
                                                       companyid, body,
                                                       record->Id + kNoteSeparator + QString::number(i)));
        }
    }
    return batch;
}

// Gives callers the keys of a batch request in the same form that UpdateContactNotes writes, so
// PruneJournal and ConfirmInDoubt can match them whichever way the note was sent.
std::set<PostingJournal::Update> ContactNotesSync::NewNotesOf(const BatchRequest& request)
{
    return NewNoteKeys(request);
}

// Drops the note entries that no longer stand for a new note waiting here. An entry stays only
// while the contact's record is marked to send and holds a creation with exactly that text.
void ContactNotesSync::PruneJournal(const QString& serviceId)
{
    auto db = ORCRealmConfig::realm();
    std::set<PostingJournal::Update> done;
    for (const auto& update : PostingJournal::LoadUpdates(serviceId)) {
        // The journal also serves other kinds of updates, which are left alone.
        if (update.first != UpdateKind::ContactNote) continue;
        const auto [contactId, content] = PostingJournal::SplitNoteKey(update.second);
        const auto stored = db->Find<ContactNotes>(contactId);
        // A missing record, or one no longer marked to send, gives an empty list; none_of is then
        // true and the entry is dropped.
        const auto notes = stored && stored->ToPost ? stored->ListNotes() : std::vector<Note>{};
        if (std::none_of(notes.begin(), notes.end(),
                         [&](const Note& n) { return n.Action == Note::CREATE && n.Content == content; }))
            done.insert(update);
    }
    PostingJournal::RemoveUpdates(serviceId, done);
}

// Settles the new notes whose answer was lost: it reads each contact's notes from the server and
// marks those already there, so they are not created twice. A failed look-up throws, and contacts
// not yet reached keep their journal entries.
QCoro::Task<void> ContactNotesSync::ConfirmInDoubt(QString companyid, QString serviceId)
{
    // Pruning first saves look-ups for notes that have been settled or dropped in the meantime.
    PruneJournal(serviceId);
    // Grouped by contact, so that several notes in doubt cost one request.
    std::map<QString, std::vector<QString>> inDoubt; // contact -> texts of its new notes
    for (const auto& [kind, key] : PostingJournal::LoadUpdates(serviceId)) {
        if (kind != UpdateKind::ContactNote) continue;
        const auto [contactId, content] = PostingJournal::SplitNoteKey(key);
        if (OData::IsGuid(contactId)) inDoubt[contactId].push_back(content);
    }
    for (const auto& [contactId, contents] : inDoubt) {
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), OrvaneAPIs::contactNotes,
                                                   QStringLiteral("(") + contactId + QStringLiteral(")"), companyid));
        BatchEngine::UpdateDependsOn(batch);
        const QString reply = co_await DataProvider::SendBatchRequests(batch, 600);
        // Only a readable answer says what the server has: anything else ends the run.
        const auto responses = BatchResponses::Parse(reply);
        if (!responses.Responses || responses.Responses->empty() || !responses.Responses->front())
            throw std::runtime_error("ContactNotes: the look-up of the notes got no answer");
        const auto& response = *responses.Responses->front();
        // Stays empty on a 404: the server has no notes for the contact, so none of the notes in
        // doubt is marked and they will be sent again. A 200 without an object as body throws like
        // any other status.
        std::vector<Note> server;
        if (response.Status == 200 && response.Body && response.Body->is_object()) {
            ContactNotes record;
            record.Notes = BcJson::Text(*response.Body, "notes");
            server = record.ListNotes();
        } else if (response.Status != 404) {
            throw std::runtime_error("ContactNotes: the look-up of the notes failed with status "
                                     + std::to_string(response.Status));
        }
        auto db = ORCRealmConfig::realm();
        db->Write([&] {
            // Read inside the transaction, after the wait, because the record may have been
            // changed or removed while the request was under way.
            auto stored = db->Find<ContactNotes>(contactId);
            if (!stored) return;
            auto notes = stored->ListNotes();
            // A server note stands for a note in doubt when it has its text and is none that the
            // till already knew; each stands for one.
            std::set<QString> known;
            for (const auto& note : notes)
                if (!note.Id.isEmpty()) known.insert(note.Id);
            // If the till knows note 1 "Call" and the server holds 1 and 7, both "Call", a new
            // note "Call" in doubt is matched with 7 and marked. If the server held only 1, the
            // note would stay waiting.
            for (const QString& content : contents) {
                const auto found = std::find_if(server.begin(), server.end(), [&](const Note& n) {
                    return n.Content == content && !n.Id.isEmpty() && !known.count(n.Id);
                });
                if (found == server.end()) continue;
                // A server note used once counts as known, so it cannot stand for a second note.
                known.insert(found->Id);
                for (auto& note : notes)
                    if (note.Action == Note::CREATE && note.Content == content) {
                        // Only the first creation with this text is marked; another one with the
                        // same text still goes out. The note keeps its place in the list, since
                        // positions serve as keys for the PATCH answers.
                        note.Action = kSentAction;
                        break;
                    }
            }
            // With nothing left to send the record goes, marked notes included. Otherwise the list
            // is written back, because `notes` is a parsed copy and the marks would be lost.
            if (std::none_of(notes.begin(), notes.end(), Pending)) db->Remove(stored);
            else stored->Notes = ContactNotes::NotesText(notes);
        });
    }
    // The notes just marked are no longer creations, so this second pass removes their entries;
    // those not found on the server keep theirs.
    PruneJournal(serviceId);
}

// Settles one note per answer and keeps the record until the last one. With two waiting notes, the
// answer for "/0" marks the first and saves the list; the answer for "/1" leaves nothing waiting
// and removes the record.
void ContactNotesSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString&,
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
    // Without separator, number or a position inside the list, the answer counts for the whole
    // record, which is then removed.
    const int position = separator < 0 ? -1 : localentityid.mid(separator + 1).toInt(&positionOk);
    db->Write([&] {
        auto stored = db->Find<ContactNotes>(contactId);
        if (!stored) return;
        auto notes = stored->ListNotes();
        if (positionOk && position >= 0 && std::size_t(position) < notes.size()) {
            notes[std::size_t(position)].Action = kSentAction;
            // Other notes still wait for their answer: keep them.
            if (std::any_of(notes.begin(), notes.end(), Pending)) {
                stored->Notes = ContactNotes::NotesText(notes);
                return;
            }
        }
        // Every note was answered: the next read brings the server's version.
        db->Remove(stored);
    });
}

// ---- reference tables ----

void SalutationSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                   const QString&)
{
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    RequireBody(Body);
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        StoreDownloadedPage<Salutation>(*db, Body, &Salutation::lastsync, lastsync);
        // The blank salutation exists after every download, so that it survives the purge of
        // the salutations of other runs.
        auto blank = std::make_shared<Salutation>();
        // The fixed key makes AddOrUpdate refresh the same row with each page instead of adding
        // another blank one.
        blank->Id = QStringLiteral("0");
        blank->Code = QStringLiteral("");
        blank->Description = QStringLiteral("");
        blank->CustomerType = QStringLiteral("");
        blank->lastsync = lastsync;
        db->AddOrUpdate(blank);
    });
}

// This table and the three below need no step of their own: they pass their type and the field
// that takes the run's stamp to the shared template.
void CountryRegionSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                      const QString&)
{
    TreatGetResponse<CountryRegion>(*ORCRealmConfig::realm(), requestMethod, Body, &CountryRegion::lastsync, lastsync);
}

void PostCodeSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                 const QString&)
{
    TreatGetResponse<PostCode>(*ORCRealmConfig::realm(), requestMethod, Body, &PostCode::lastsync, lastsync);
}

void CustomerPriceGroupSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                           const QString& lastsync, const QString&)
{
    TreatGetResponse<CustomerPriceGroup>(*ORCRealmConfig::realm(), requestMethod, Body, &CustomerPriceGroup::lastsync,
                                         lastsync);
}

void CustomerDiscountGroupSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                              const QString& lastsync, const QString&)
{
    TreatGetResponse<CustomerDiscountGroup>(*ORCRealmConfig::realm(), requestMethod, Body,
                                            &CustomerDiscountGroup::lastsync, lastsync);
}

// ---- companies ----

namespace {

// Carries the server's answer as its message, so that the reason reaches the result of
// CompanySync::Read.
class CompanyReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer without companies becomes the error's message, cut to this length.
constexpr int kMaxQuotedAnswer = 500;

} // namespace

// Reads the list of companies page by page into the master database and reports progress after
// each page. Unlike the contact look-up, an answer without companies is a failure here, not an
// empty result.
QCoro::Task<BaseResult> CompanySync::Read(ProgressReporter progress, ServiceSettings serviceSettings,
                                          std::shared_ptr<CancellationSource> cts)
{
    int stored = 0;
    const auto storePage = [&](const nlohmann::json& page) {
        const bool hasCompanies = page.is_object() && page.contains("value") && page["value"].is_array()
            && !page["value"].empty();
        if (!hasCompanies) {
            // A plain text is quoted as it is; dump would add quotation marks and escapes to it.
            const QString text = page.is_string() ? QString::fromStdString(page.get<std::string>())
                                                  : QString::fromStdString(page.dump());
            throw CompanyReadError(text.left(kMaxQuotedAnswer).toStdString());
        }
        auto master = ORCRealmConfig::MasterRealm();
        // Companies have no stamp field in this call, hence the null pointer and the empty stamp.
        // The count runs on over all pages.
        stored += int(StoreDownloadedPage<Company>(*master, page, nullptr, QString()).size());
        if (progress) {
            // Without a count in the page the total is what has been stored so far. Pages of 5 and
            // 3 companies then show "5 / 5" and "8 / 8"; with a count of 8 the first shows "5 /
            // 8".
            const int total = page.contains("@odata.count") && page["@odata.count"].is_number()
                ? page["@odata.count"].get<int>()
                : stored;
            progress(GetDescription(OrvaneAPIs::companies) + QStringLiteral(" %1 / %2").arg(stored).arg(total));
        }
        return true;
    };
    std::exception_ptr failure;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const QString filter;
        const DataProvider::PageHandler handler = storePage;
        co_await DataProvider::ReadPages(OrvaneAPIs::companies, connection, filter, 5000, cts, handler);
    } catch (...) {
        failure = std::current_exception();
    }
    // Pages stored before the failure stay, since each page is stored by its own call.
    if (failure) co_return ReadFailed(failure, QStringLiteral("Company"), cts);
    co_return BaseResult{true, QString()};
}
