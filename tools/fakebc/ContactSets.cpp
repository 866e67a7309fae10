/*
 * Makes up contacts with their notes for a fixture, and adapts what clients write to the contact
 * sets of the fake server. The generators start from fixed seeds, and the filling step touches
 * only contact sets that are still empty. The write handlers number, type and date the records in
 * place, using the same number format as the generator, so a contact posted later continues the
 * sample series. Notes travel and are stored as JSON text inside a string field: they are parsed,
 * changed as a list and dumped again.
 */
#include "ContactSets.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

using nlohmann::json;

namespace fakebc {

namespace {

// The current time in UTC to the second; the closing Z is a literal, which is right only because
// gmtime_r, not localtime_r, splits the time.
std::string NowIso()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// Fills a version 4 pattern: each x takes a random hex digit, the 4 stays, and y takes 8, 9, a or
// b. A draw of 13 for y gives 8 + 13 % 4 = 9. The caller's generator decides whether ids repeat
// from run to run.
std::string Guid(std::mt19937& random)
{
    std::uniform_int_distribution<int> hex(0, 15);
    std::string text = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    const char* digits = "0123456789abcdef";
    for (auto& c : text) {
        if (c == 'x') c = digits[hex(random)];
        else if (c == 'y') c = digits[8 + hex(random) % 4];
    }
    return text;
}

// Pads to six digits: 7 gives "CT000007". NextContactNo relies on this width when it picks the
// numbers to compare.
std::string ContactNo(int number)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "CT%06d", number);
    return buffer;
}

// The number that follows the highest "CT" number of the stored contacts.
std::string NextContactNo(const json& contacts)
{
    // Starting from 0 makes an empty list give "CT000001". Numbers of another length or prefix do
    // not count, and a tail that std::stoi rejects, as in "CTabcdef", is passed over by the empty
    // catch.
    int highest = 0;
    for (const auto& c : contacts) {
        const std::string no = c.value("no", "");
        if (no.size() == 8 && no.rfind("CT", 0) == 0) {
            try {
                highest = std::max(highest, std::stoi(no.substr(2)));
            } catch (const std::exception&) {
            }
        }
    }
    return ContactNo(highest + 1);
}

// Seeded once per process from the random device, unlike the sample notes, so ids given to created
// notes differ between runs.
std::string NewNoteId()
{
    static std::mt19937 random(std::random_device{}());
    return Guid(random);
}

// Applies the actions of the notes sent to the stored notes: "create" adds a note with a new
// id, "delete" removes the note of that id, any other changes the content of the note of
// that id. Stored notes carry no action.
json ApplyNotes(const json& stored, const json& sent)
{
    // Works on a copy and applies the sent notes in order, each one seeing the result of those
    // before it. Anything but an array counts as an empty list on the stored side and as no change
    // on the sent side.
    json notes = stored.is_array() ? stored : json::array();
    if (!sent.is_array()) return notes;
    for (const auto& note : sent) {
        if (!note.is_object()) continue;
        // A missing, null or non-text action becomes an empty string, which falls under changing
        // the content.
        const std::string action = note.value("action", json()).is_string() ? note["action"].get<std::string>() : "";
        const std::string id = note.contains("id") && note["id"].is_string() ? note["id"].get<std::string>() : "";
        const json content = note.contains("content") ? note["content"] : json();
        // An id sent along with a creation is ignored; the note gets a fresh one.
        if (action == "create") {
            notes.push_back({{"id", NewNoteId()}, {"content", content}, {"action", nullptr}});
            continue;
        }
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            if (!it->is_object() || it->value("id", "") != id) continue;
            // Erasing invalidates the iterator, so the break below must follow before the loop
            // advances it. It also limits the action to the first note with that id; an id that
            // matches nothing changes nothing.
            if (action == "delete") notes.erase(it);
            else (*it)["content"] = content;
            break;
        }
    }
    return notes;
}

// The contact API stores typed fields: the texts that the till sends for the privacy block
// ("True"/"False") and the default discount ("12,5") become a boolean and a number.
void TypeContactFields(json& record)
{
    // Only text is converted, so a value that is already a boolean, or null, stays as it is. Case
    // is ignored, and any text other than "true" gives false.
    if (auto it = record.find("privacyBlocked"); it != record.end() && it->is_string()) {
        std::string text = it->get<std::string>();
        for (auto& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        *it = text == "true";
    }
    if (auto it = record.find("defaultInvoiceDiscount"); it != record.end() && it->is_string()) {
        std::string text = it->get<std::string>();
        // std::stod reads a point as the decimal sign in the default C locale, so "12,5" is turned
        // into "12.5" first. Text with no leading number, the empty one included, gives 0.
        for (auto& ch : text)
            if (ch == ',') ch = '.';
        try {
            *it = std::stod(text);
        } catch (const std::exception&) {
            *it = 0;
        }
    }
}

// Turns the text of a notes field into a list. The false argument makes a syntax error yield a
// discarded value instead of an exception, so bad text, like a missing field, ends as an empty
// array.
json ParseNotesText(const json& value)
{
    if (!value.is_string()) return json::array();
    json parsed = json::parse(value.get<std::string>(), nullptr, false);
    return parsed.is_array() ? parsed : json::array();
}

// Entries of these tables are picked by a random draw modulo the table's size, so adding or
// removing one changes the generated contacts.
const char* const kFirstNames[] = {"Camille", "Louis",   "Léa",    "Gabriel", "Manon", "Arthur", "Chloé", "Jules",
                                   "Inès",    "Hugo",    "Sarah",  "Lucas",   "Emma",  "Nathan", "Zoé",   "Théo",
                                   "Jade",    "Raphaël", "Louise", "Adam",    "Alice", "Paul",   "Lina",  "Noël"};
const char* const kSurnames[] = {"Martin", "Bernard", "Dubois",   "Thomas", "Robert",  "Richard",  "Petit",
                                 "Durand", "Leroy",   "Moreau",   "Simon",  "Laurent", "Lefèvre",  "Michel",
                                 "Garcia", "David",   "Bertrand", "Roux",   "Vincent", "Fournier", "Morel",
                                 "Girard", "André",   "Mercier",  "Dupont", "Lambert", "Bonnet",   "O'Neil"};
const char* const kCompanies[] = {"Boulangerie", "Garage",   "Pharmacie", "Librairie",  "Fleuriste",  "Cabinet",
                                  "Atelier",     "Épicerie", "Hôtel",     "Restaurant", "Menuiserie", "Agence"};
const char* const kStreets[] = {"rue de la République", "avenue Jean Jaurès", "rue Victor Hugo",   "boulevard Pasteur",
                                "place de la Mairie",   "rue des Écoles",     "chemin des Vignes", "allée des Tilleuls",
                                "rue du Moulin",        "quai de la Loire"};
// The country also steers the posting groups, and whether a company gets a VAT number.
struct Town {
    const char* postCode;
    const char* city;
    const char* country;
};
const Town kTowns[] = {
    {"75001", "PARIS", "FR"},           {"75011", "PARIS", "FR"},      {"69002", "LYON", "FR"},
    {"13001", "MARSEILLE", "FR"},       {"33000", "BORDEAUX", "FR"},   {"44000", "NANTES", "FR"},
    {"31000", "TOULOUSE", "FR"},        {"67000", "STRASBOURG", "FR"}, {"59000", "LILLE", "FR"},
    {"71600", "PARAY-LE-MONIAL", "FR"}, {"06000", "NICE", "FR"},       {"35000", "RENNES", "FR"},
    {"1000", "BRUXELLES", "BE"},        {"1204", "GENÈVE", "CH"},      {"L-1009", "LUXEMBOURG", "LU"},
};

} // namespace

// Builds contacts one by one from a fixed seed, so a given build repeats them on every run, and a
// smaller count yields the beginning of a larger list. Adding, removing or moving a random draw
// changes what follows it.
json SampleContacts(int count)
{
    std::mt19937 random(20261227);
    json contacts = json::array();
    for (int i = 0; i < count; ++i) {
        json c;
        c["id"] = Guid(random);
        c["no"] = ContactNo(i + 1);
        const Town& town = kTowns[random() % std::size(kTowns)];
        const std::string country = town.country;
        // Positions 5, 10, 15 and so on are companies; position 0 is left out because it is the
        // walk-in customer.
        const bool company = i > 0 && i % 5 == 0;
        const std::string first = kFirstNames[random() % std::size(kFirstNames)];
        const std::string last = kSurnames[random() % std::size(kSurnames)];
        if (i == 0) {
            c["type"] = "Person";
            c["salutationCode"] = "";
            c["name"] = "Client particulier";
            c["firstName"] = "";
            c["surname"] = "";
        } else if (company) {
            c["type"] = "Company";
            c["companyNo"] = c["no"];
            c["salutationCode"] = "STE";
            c["name"] = std::string(kCompanies[random() % std::size(kCompanies)]) + " " + last;
            c["firstName"] = "";
            c["surname"] = "";
            c["vatRegistrationNo"] = country == "FR" ? "FR" + std::to_string(10000000000LL + random() % 89999999999LL)
                                                     : "";
            // The offset keeps the length fixed: results run from 100000000 to 999999998, always
            // nine digits.
            c["registrationNumber"] = std::to_string(100000000 + random() % 899999999);
        } else {
            c["type"] = "Person";
            c["companyNo"] = "";
            c["salutationCode"] = i % 2 ? "M." : "MME";
            c["name"] = first + " " + last;
            c["firstName"] = first;
            c["surname"] = last;
            char birth[16];
            // Years run from 1940 to 2004. Days stop at 28, so the date exists in every month.
            std::snprintf(birth, sizeof birth, "%04d-%02d-%02d", 1940 + int(random() % 65), 1 + int(random() % 12),
                          1 + int(random() % 28));
            c["birthDate"] = std::string(birth) + "T00:00:00Z";
        }
        c["address"] = i == 0 ? ""
                              : std::to_string(1 + random() % 120) + " " + kStreets[random() % std::size(kStreets)];
        c["address2"] = i % 7 == 3 ? "Bâtiment B" : "";
        c["postCode"] = i == 0 ? "" : town.postCode;
        c["city"] = i == 0 ? "" : town.city;
        c["countryRegionCode"] = i == 0 ? "FR" : country;
        // Ten digits in all: 0, then 1 to 5, then eight digits from an offset that rules out a
        // shorter number.
        c["phoneNo"] = i == 0 ? ""
                              : "0" + std::to_string(1 + random() % 5) + std::to_string(10000000 + random() % 89999999);
        c["mobilePhoneNo"] = i == 0 || company ? "" : "06" + std::to_string(10000000 + random() % 89999999);
        // The position in the address keeps it unique when surnames repeat.
        std::string mail = last + "." + std::to_string(i) + "@exemple.fr";
        for (auto& ch : mail) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        c["email"] = i == 0 ? "" : mail;
        c["vatBusinessPostingGroup"] = country == "FR" ? "NATIONAL" : "UE";
        // The loyalty group wins over the company one: position 15 is a company, but 15 % 11 is 4,
        // so it gets FIDELE.
        c["customerPriceGroup"] = i % 11 == 4 ? "FIDELE" : (company ? "PRO" : "");
        c["selltoVatRegistrationNumber"] = c.value("vatRegistrationNo", "");
        c["customerDiscountGroup"] = company ? "REVENDEUR" : "";
        // The walk-in customer (the registers' default contact) is a customer account, as the
        // tickets of anonymous sales are posted to it.
        c["customerNo"] = i == 0 || company || i % 9 == 2 ? "C" + std::to_string(10000 + i) : "";
        // Multiples of both 5 and 3 get the discount: positions 15, 30, 45 and so on.
        c["defaultInvoiceDiscount"] = company && i % 3 == 0 ? 5 : 0;
        c["cashRegisterCode"] = "";
        c["customerPostingGroup"] = company ? "PRO" : "PARTICULIER";
        c["genBusinessPostingGroup"] = country == "FR" ? "NATIONAL" : "UE";
        c["privacyBlocked"] = i % 97 == 50;
        // The day is 1 + i % 28, padded below 10: position 8 gives "09" and position 9 gives "10".
        c["modifiedAt"] = "2026-11-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) + "T09:30:00Z";
        c["salespersonCode"] = "";
        // The custom fields are stored as dumped JSON text, not as a nested array; contacts
        // without them have an empty string. Position 1 gets card FID5001 and origin Internet,
        // position 5 gets Magasin.
        c["customFieldsPayload"] = i % 4 == 1
            ? json::array(
                  {{{"name", "CARTE"}, {"caption", "N° de carte"}, {"value", "FID" + std::to_string(5000 + i)}},
                   {{"name", "ORIGINE"}, {"caption", "Origine"}, {"value", i % 8 == 1 ? "Internet" : "Magasin"}}})
                  .dump()
            : "";
        // Fills in what the branch taken above did not set, so that all records have the same
        // fields.
        if (!c.contains("vatRegistrationNo")) c["vatRegistrationNo"] = "";
        if (!c.contains("registrationNumber")) c["registrationNumber"] = "";
        if (!c.contains("birthDate")) c["birthDate"] = nullptr;
        if (!c.contains("companyNo")) c["companyNo"] = "";
        contacts.push_back(std::move(c));
    }
    return contacts;
}

// Gives every contact a record under its own id, with "[]" when it has no notes. Each contact must
// therefore have an id.
json SampleContactNotes(const json& contacts)
{
    std::mt19937 random(4242);
    json notes = json::array();
    int i = 0;
    for (const auto& c : contacts) {
        json list = json::array();
        if (i % 6 == 2)
            list.push_back(
                {{"id", Guid(random)}, {"content", "Préfère être contacté par e-mail."}, {"action", nullptr}});
        // These positions also pass the test above, so contacts 2 and 14 have two notes while
        // contact 8 has one.
        if (i % 12 == 2)
            list.push_back({{"id", Guid(random)}, {"content", "Commande spéciale en attente."}, {"action", nullptr}});
        notes.push_back({{"id", c["id"]}, {"notes", list.dump()}});
        ++i;
    }
    return notes;
}

void AddSampleContacts(json& fixture, int count)
{
    if (!fixture.is_object() || !fixture.contains("entitySets") || !fixture["entitySets"].is_object()) return;
    for (auto& [companyId, groups] : fixture["entitySets"].items()) {
        if (!groups.is_object() || !groups.contains(posGroup)) continue;
        json& sets = groups[posGroup];
        if (!sets.contains("contacts")) continue;
        json& contacts = sets["contacts"];
        // A set may be a bare array or an object holding the array under "value"; the reference
        // lets both be filled in place.
        json& values = contacts.is_object() ? contacts["value"] : contacts;
        // Contacts that the fixture brings itself are kept.
        if (!values.is_array() || !values.empty()) continue;
        values = SampleContacts(count);
        // The notes are built from the contacts just generated, so their ids match; notes already
        // present are left alone.
        if (sets.contains("contactNotes") && sets["contactNotes"].is_array() && sets["contactNotes"].empty())
            sets["contactNotes"] = SampleContactNotes(values);
    }
}

// The handlers edit the record in place and return no reply of their own. The one for new contacts
// keeps a pointer to the server, which must stay at the same address as long as it can be called.
void RegisterContactSets(FakeBc& server)
{
    FakeBc* self = &server;
    server.OnPost("contacts", [self](const WriteContext& ctx, json& record) -> std::optional<Reply> {
        // Replaces any number the client sent.
        record["no"] = NextContactNo(self->EntitySet(ctx.companyId, "contacts"));
        TypeContactFields(record);
        // Without a type, a record with a name and no birth date is taken for a company; a birth
        // date or an empty name makes it a person.
        if (!record.contains("type") || record["type"].is_null())
            record["type"] = record.value("birthDate", json()).is_null() && !record.value("name", "").empty()
                ? "Company"
                : "Person";
        record["modifiedAt"] = NowIso();
        // Every contact has its notes record.
        const std::string id = record.value("id", "");
        if (!self->Find(ctx.companyId, "contactNotes", id)) {
            // The set is copied, extended and put back whole; the check above avoids a second
            // record for the same id.
            json notes = self->EntitySet(ctx.companyId, "contactNotes");
            notes.push_back({{"id", id}, {"notes", "[]"}});
            self->SetEntitySet(ctx.companyId, "contactNotes", notes);
        }
        return std::nullopt;
    });
    server.OnPatch("contacts", [](const WriteContext&, json& record) -> std::optional<Reply> {
        TypeContactFields(record);
        record["modifiedAt"] = NowIso();
        return std::nullopt;
    });
    server.OnPatch("contactNotes", [](const WriteContext& ctx, json& record) -> std::optional<Reply> {
        // The body's list holds actions, not the final notes, so it is applied to the list from
        // before the write. With one note stored and one "create" sent, the record ends up with
        // two.
        const json stored = ParseNotesText(ctx.before.is_object() ? ctx.before.value("notes", json()) : json());
        const json sent = ParseNotesText(ctx.body.is_object() ? ctx.body.value("notes", json()) : json());
        record["notes"] = ApplyNotes(stored, sent).dump();
        return std::nullopt;
    });
}

} // namespace fakebc
