// The document sets of the sample company over HTTP: numbers, deep inserts and their echo,
// version tags, deletion, paging, the rendered PDF documents and a reply lost after a ticket
// was stored.

#include "ContactSets.h"
#include "DocumentSets.h"
#include "FakeBcTestClient.h"
#include "ItemSets.h"

namespace {

using fakebc::Fault;
using fakebc::FaultKind;

// Both the URL helpers and Stored() look data up under this id, so it has to be the id of the
// company that FakeBc::SampleFixture() builds.
const std::string sampleCompany = "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17";

// Collects six bits per character and emits a byte whenever eight or more are waiting. "TWE="
// gives 19, 22 and 4: after two characters 12 bits are held and the top eight are 77, 'M'; after
// the third, 97, 'a'; '=' ends the text. A character outside the alphabet, line breaks included,
// gives a marker text instead of bytes, which then fails the PDF header check.
std::string Base64Decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const size_t at = alphabet.find(c);
        if (at == std::string::npos) return "(not base64)";
        // The value is never masked: bits already written out move up and fall off the unsigned
        // type, while the few still waiting stay in the low end.
        value = value << 6 | unsigned(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xFF);
        }
    }
    return out;
}

// One item line at 10 net, 2 VAT and 12 gross per unit, so a quantity of 2 gives 20, 4 and 24. The
// other builders and the total checks rely on these proportions.
json Line(const std::string& no, double quantity, json lineNo = nullptr)
{
    json l = {{"type", "Item"},
              {"no", no},
              {"quantity", quantity},
              {"description", "Article " + no},
              {"vatPercent", 20},
              {"amount", 10 * quantity},
              {"vatAmount", 2 * quantity},
              {"amountIncludingVAT", 12 * quantity},
              {"unitOfMeasureCode", "PCE"},
              {"grossUnitPriceIncludingVat", 12}};
    // With no line number the member is left out altogether rather than sent as null, which leaves
    // the numbering to the server.
    if (!lineNo.is_null()) l["lineNo"] = lineNo;
    return l;
}

// A ticket whose parts agree: lines of quantity 1 and 2 give 10 + 20 = 30 net, 2 + 4 = 6 VAT and
// 12 + 24 = 36 gross, and the two entries of -36 and 36 cancel out. The entries travel as JSON
// text inside a string member, hence the dump(). Change one amount and the others have to follow.
json Ticket(const std::string& no, const std::string& reg = "CAISSE01")
{
    json t = {{"cashRegisterCode", reg},
              {"salespersonCode", "ADM"},
              {"postingDate", "2026-12-27"},
              {"postingTime", "10:30:00"},
              {"amount", 30},
              {"vatAmount", 6},
              {"amountIncludingVat", 36},
              {"dimensionsPayload", "[]"},
              {"activityLogPayload", "[]"},
              {"receiptLines", {Line("70001", 1), Line("70002", 2)}},
              {"relatedEntriesPayload",
               json::array({{{"description", ""},
                             {"amount", -36},
                             {"entryType", "Payment"},
                             {"paymentMethodCode", "ESPECES"},
                             {"clientAppVersion", "1.2.3.4"},
                             {"deviceId", "device-1"}},
                            {{"description", ""},
                             {"amount", 36},
                             {"entryType", "Sales"},
                             {"paymentMethodCode", ""},
                             {"clientAppVersion", "1.2.3.4"},
                             {"deviceId", "device-1"}}})
                   .dump()}};
    // An empty number leaves "no" out of the body; a test that wants to send an empty string has
    // to set the member itself.
    if (!no.empty()) t["no"] = no;
    return t;
}

// The totals stay 10, 2 and 12 whatever lines are passed, so they need not match them: a quote
// with quantities 1, 2 and 3 is still expected to be stored.
json Quote(json lines = json::array())
{
    return {{"cashRegisterCode", "CAISSE01"},
            {"salespersonCode", "ADM"},
            {"receiptType", "Quote"},
            {"sellToContactNo", "CT000001"},
            {"amount", 10},
            {"vatAmount", 2},
            {"amountIncludingVat", 12},
            {"draftReceiptLines", lines}};
}

// Shared ground of the tests: a fake server loaded with the sample company, helpers that write and
// read over HTTP, and Stored(), which looks into the server directly. Tests compare the two views,
// so that a correct reply with a wrong store, or the reverse, is noticed.
class DocumentSetTest : public FakeBcTest {
protected:
    // Starts without sample documents, because many tests expect the first number of a series,
    // such as C01-000001, and exact record counts.
    void SetUp() override { Load(false); }

    // The sample company, with its generated contacts, items and documents when `samples`.
    void Load(bool samples)
    {
        json fixture = fakebc::FakeBc::SampleFixture();
        if (samples) {
            fakebc::AddSampleContacts(fixture, 20);
            fakebc::AddSampleItems(fixture, 20);
            fakebc::AddSampleDocuments(fixture);
        }
        server.LoadFixture(fixture);
        fakebc::RegisterDocumentSets(server);
        // Load() runs a second time in tests that ask for samples after SetUp(); the server is
        // then already listening and must not be started again.
        if (server.Port() <= 0) server.Start();
        token = server.IssueToken();
    }

    // Path() is the full path on the server for a direct request, still without the host. SubUrl()
    // begins at the company and serves as the "url" of a request inside a $batch.
    std::string Path(const std::string& set) const { return CloudRoot() + "companies(" + sampleCompany + ")/" + set; }
    std::string SubUrl(const std::string& set) const { return "companies(" + sampleCompany + ")/" + set; }

    HttpReply Post(const std::string& set, const json& body) const { return Send("POST", Path(set), body.dump()); }

    // Sends a change or deletion under a version condition: an etag from an earlier reply, or "*"
    // for whatever version is stored. The default body `{}` is a null json, so a DELETE goes out
    // with an empty body instead of the text "null".
    HttpReply Write(const std::string& method, const std::string& path, const std::string& etag, const json& body = {})
    {
        httplib::Headers headers = Bearer();
        headers.emplace("If-Match", etag);
        return Send(method, path, body.is_null() ? "" : body.dump(), headers);
    }

    // Every record of a list, following "@odata.nextLink"; `pages` counts the replies.
    json All(const std::string& path, int* pages = nullptr) const
    {
        json all = json::array();
        std::string next = path;
        int count = 0;
        while (!next.empty()) {
            const HttpReply r = Get(next);
            EXPECT_EQ(r.status, 200) << r.body;
            const json page = r.Json();
            // A reply that is no JSON object has no list and no next link to follow, so the loop
            // ends with what was gathered; the status check above has its say first.
            if (!page.is_object()) break;
            ++count;
            for (const auto& v : page["value"]) all.push_back(v);
            // The link comes as a full URL and is cut down to what Get() takes. The last page has
            // none, which empties `next` and ends the loop.
            next = page.contains("@odata.nextLink") ? Relative(page["@odata.nextLink"].get<std::string>()) : "";
        }
        if (pages) *pages = count;
        return all;
    }

    // Returns a snapshot by value: one taken before a request does not change with it and can
    // serve as the "before" count.
    json Stored(const std::string& set) const { return server.EntitySet(sampleCompany, set); }
};

// The cases run in order against one server and build on each other: C01-000008 is expected only
// because C01-000007 was stored two cases earlier. Reordering or inserting a case shifts the
// numbers after it.
TEST_F(DocumentSetTest, NumbersComeFromEachRegistersSeries)
{
    struct Case {
        const char* set;
        const char* reg;
        json no; // null: none sent
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"receipts", "CAISSE01", nullptr, 201, "C01-000001"},
        {"receipts", "CAISSE02", nullptr, 201, "C02-000001"},
        {"receipts", "CAISSE01", "C01-000007", 201, "C01-000007"},                      // a number of the till is kept
        {"receipts", "CAISSE01", "", 201, "C01-000008"},                                // the series goes on after it
        {"receipts", "CAISSE01", "C01-000007", 400, nullptr},                           // a number is given once
        {"receipts", "CAISSE01", "5d0b1f7e-3c2a-4e8b-9f10-2a3b4c5d6e7f", 400, nullptr}, // Code[20]
        {"receipts", "CAISSE09", nullptr, 400, nullptr},                                // no such register
        {"draftReceipts", "CAISSE01", nullptr, 201, "DEV-C01-000001"},
        {"draftReceipts", "CAISSE02", "", 201, "DEV-C02-000001"},
        {"draftReceipts", "CAISSE01", nullptr, 201, "DEV-C01-000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + c.reg + " " + c.no.dump());
        json body = std::string(c.set) == "receipts" ? Ticket("", c.reg) : Quote();
        body["cashRegisterCode"] = c.reg;
        // Null and "" are different cases here: null leaves the member out, "" sends it empty.
        // Both are expected to draw a number from the series.
        if (!c.no.is_null()) body["no"] = c.no;
        const HttpReply r = Post(c.set, body);
        // An assertion, not an expectation: a wrong status here would also shift the numbers of
        // the later cases, so the test stops.
        ASSERT_EQ(r.status, c.status) << r.body;
        if (c.expected) EXPECT_EQ(r.Json()["no"], c.expected);
        else EXPECT_TRUE(r.Json().contains("error"));
    }
    // The four accepted tickets are C01-000001, C02-000001, C01-000007 and C01-000008.
    EXPECT_EQ(Stored("receipts").size(), 4u);
    // Refused tickets stored none of their entries: two per ticket stored, numbered in order.
    const json entries = Stored("cashRegisterEntries");
    ASSERT_EQ(entries.size(), 8u);
    // Numbers 1 to 8 without a gap show that the refused tickets did not use up entry numbers
    // either.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i]["entryNo"], i + 1);

    // Entries posted on their own take the next entry numbers; an unknown entry type is refused.
    const json deposit = {{"cashRegisterCode", "CAISSE02"},
                          {"entryType", "Deposit"},
                          {"amount", -20},
                          {"postingGroup", "APPORT"},
                          {"paymentMethodCode", "ESPECES"}};
    const HttpReply posted = Post("cashRegisterEntries", deposit);
    ASSERT_EQ(posted.status, 201) << posted.body;
    EXPECT_EQ(posted.Json()["entryNo"], 9);
    EXPECT_EQ(posted.Json()["serverAppVersion"], "25.0.0.0");
    json odd = deposit;
    odd["entryType"] = "Gift";
    EXPECT_EQ(Post("cashRegisterEntries", odd).status, 400);
    // The fields of the entries' page only, each of its kind.
    for (const json& wrong : {json{{"amount", "-20"}}, json{{"comment", "x"}}, json{{"entryNo", "9"}}}) {
        // Each round changes one thing in a deposit that was accepted above, so the refusal can
        // only come from that member: a number sent as text, an unknown field, or an entry number
        // as text.
        json sent = deposit;
        sent.update(wrong);
        const HttpReply refused = Post("cashRegisterEntries", sent);
        EXPECT_EQ(refused.status, 400) << wrong.dump();
        EXPECT_EQ(refused.Json()["error"]["code"], "BadRequest") << refused.body;
    }
    // `entries` still holds the eight from before; of all the posts since, just the first deposit
    // was stored.
    EXPECT_EQ(Stored("cashRegisterEntries").size(), entries.size() + 1);
}

// Posts one ticket through $batch and follows it into four sets: the ticket, its lines, its
// register entries and a new contact. The reply must carry what the server stored, not merely
// repeat what was sent.
TEST_F(DocumentSetTest, TicketPostEchoesItsLinesEntriesAndContact)
{
    json ticket = Ticket("C01-000010");
    // Like the entries, the contact is JSON text in a string member. Its id is the client's own,
    // and the check further down expects the server to replace it.
    ticket["sellToContactPayload"] = json{
        {"id", "aaaaaaaa-0000-4000-8000-000000000001"},
        {"name", "Nouveau client"},
        {"type", "Person"}}.dump();
    const json envelope = {{"requests",
                            {{{"id", "1"},
                              {"method", "POST"},
                              {"url", SubUrl("receipts")},
                              {"headers", {{"content-type", "application/json"}}},
                              {"body", ticket}}}}};
    const HttpReply r = Batch(envelope);
    ASSERT_EQ(r.status, 200) << r.body;
    const json sub = r.Json()["responses"][0];
    // The batch answers 200 even when a request inside it fails, so the inner status needs its own
    // check.
    ASSERT_EQ(sub["status"], 201) << sub.dump();
    const json echo = sub["body"];
    const std::string id = echo["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(echo["no"], "C01-000010");
    EXPECT_TRUE(echo.contains("@odata.etag"));
    EXPECT_EQ(sub["headers"]["location"], server.BaseUrl() + Path("receipts(" + id + ")"));

    // The lines, numbered by the server, belong to the ticket's number.
    ASSERT_EQ(echo["receiptLines"].size(), 2u);
    // Ticket() sends lines without numbers, so the server counts in steps of 10000.
    EXPECT_EQ(echo["receiptLines"][0]["lineNo"], 10000);
    EXPECT_EQ(echo["receiptLines"][1]["lineNo"], 20000);
    EXPECT_EQ(echo["receiptLines"][1]["receiptNo"], "C01-000010");
    EXPECT_EQ(echo["receiptLines"][1]["quantity"], 2);
    EXPECT_EQ(Stored("receiptLines").size(), 2u);

    // The entries, stored with entry numbers, come back as stored; their ids as Business
    // Central writes a GUID into a text.
    const json entries = json::parse(echo["relatedEntriesPayload"].get<std::string>());
    ASSERT_EQ(entries.size(), 2u);
    const json stored = Stored("cashRegisterEntries");
    ASSERT_EQ(stored.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i]["entryNo"], i + 1);
        EXPECT_EQ(entries[i]["receiptNo"], "C01-000010");
        // The entries were sent without a ticket number or time; both are filled in from the
        // ticket they came with.
        EXPECT_EQ(entries[i]["postingTime"], "10:30:00");
        EXPECT_EQ(entries[i]["amount"], stored[i]["amount"]);
        std::string upper = stored[i]["id"];
        // The cast matters: std::toupper is undefined for a negative char.
        for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(entries[i]["id"], "{" + upper + "}");
    }
    EXPECT_EQ(entries[0]["amount"], -36);
    EXPECT_EQ(entries[0]["paymentMethodCode"], "ESPECES");

    // A new contact gets the company's next number and comes back as stored.
    const json contact = json::parse(echo["sellToContactPayload"].get<std::string>());
    EXPECT_EQ(contact["no"], "CT000001");
    EXPECT_NE(contact["id"], "aaaaaaaa-0000-4000-8000-000000000001");
    EXPECT_EQ(echo["sellToContactNo"], "CT000001");
    ASSERT_EQ(Stored("contacts").size(), 1u);
    EXPECT_EQ(Stored("contacts")[0]["name"], "Nouveau client");

    // Read back: the lines only when expanded.
    const json plain = Get(Path("receipts(" + id + ")")).Json();
    EXPECT_FALSE(plain.contains("receiptLines"));
    const json expanded = Get(Path("receipts(" + id + ")?$expand=receiptLines")).Json();
    // Comparing whole arrays covers every field of the lines: the echo of the insert and a later
    // read must be the same.
    EXPECT_EQ(expanded["receiptLines"], echo["receiptLines"]);
}

// Follows one quote of three lines through refused inserts, a line added later and a change,
// checking the stored counts after each step. The expected counts depend on this order.
TEST_F(DocumentSetTest, QuoteDeepInsertKeepsLineNumbersAndIsAllOrNothing)
{
    const HttpReply r = Post("draftReceipts", Quote({Line("70001", 1, 1), Line("70002", 2, 5), Line("70003", 3, 7)}));
    ASSERT_EQ(r.status, 201) << r.body;
    const json quote = r.Json();
    EXPECT_EQ(quote["no"], "DEV-C01-000001");
    ASSERT_EQ(quote["draftReceiptLines"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The gaps in 1, 5, 7 are deliberate: renumbering by position or in steps of 10000 would
        // show at once.
        EXPECT_EQ(quote["draftReceiptLines"][i]["lineNo"], json::array({1, 5, 7})[i]);
        EXPECT_EQ(quote["draftReceiptLines"][i]["receiptNo"], "DEV-C01-000001");
    }

    // A line number twice, or a line whose key is taken: nothing of that quote is stored, and
    // its number is not used up.
    EXPECT_EQ(Post("draftReceipts", Quote({Line("70001", 1, 1), Line("70002", 1, 1)})).status, 400);
    // The first line of this quote is acceptable and only the second carries an id already in use,
    // so a server that stored lines one by one would leave the first behind. The count of three
    // below rules that out.
    json taken = Line("70002", 1);
    taken["id"] = quote["draftReceiptLines"][0]["id"];
    EXPECT_EQ(Post("draftReceipts", Quote({Line("70001", 1), taken})).status, 400);
    EXPECT_EQ(Stored("draftReceipts").size(), 1u);
    EXPECT_EQ(Stored("draftReceiptLines").size(), 3u);
    // One quote was stored and two refused, so getting 000002 rather than 000004 shows that the
    // refused ones gave their numbers back.
    EXPECT_EQ(Post("draftReceipts", Quote()).Json()["no"], "DEV-C01-000002");

    // A line sent by itself: the next multiple of 10000 of its quote; for no quote: refused.
    json line = Line("70004", 4);
    line["receiptNo"] = "DEV-C01-000001";
    const HttpReply added = Post("draftReceiptLines", line);
    ASSERT_EQ(added.status, 201) << added.body;
    // The highest line number so far is 7, so the next multiple is 10000, not 8.
    EXPECT_EQ(added.Json()["lineNo"], 10000);
    line["receiptNo"] = "DEV-C01-000099";
    EXPECT_EQ(Post("draftReceiptLines", line).status, 400);
    const std::string path = Path("draftReceipts(" + quote["id"].get<std::string>() + ")");
    EXPECT_EQ(Get(path + "?$expand=draftReceiptLines").Json()["draftReceiptLines"].size(), 4u);

    // Lines sent with a change of the quote are left as they are: they change through their set.
    httplib::Headers headers = Bearer();
    headers.emplace("If-Match", "*");
    const HttpReply changed = Send("PATCH", path,
                                   json{{"amount", 20}, {"draftReceiptLines", {Line("70009", 9)}}}.dump(), headers);
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(changed.Json()["amount"], 20);
    // The three lines of the insert and the one added by itself; item 70009 from the change is not
    // among them.
    EXPECT_EQ(Stored("draftReceiptLines").size(), 4u);
}

// For each set that can be changed: create a record, change it with its first tag, then try that
// now outdated tag again for a change and a deletion. Both must give 412.
TEST_F(DocumentSetTest, StaleIfMatchIsRefused)
{
    // Gives the single line below a quote to belong to. As the first quote of the register it is
    // DEV-C01-000001, the number set on that line.
    ASSERT_EQ(Post("draftReceipts", Quote()).status, 201);
    json line = Line("70001", 1);
    line["receiptNo"] = "DEV-C01-000001";
    struct Case {
        const char* set;
        json body;
        json change;
    };
    const Case cases[] = {
        {"receipts", Ticket("C01-000001"), {{"activityLogPayload", "[{\"action\":\"print\"}]"}}},
        {"draftReceipts", Quote(), {{"sendByEmail", "quote"}, {"deviceId", "device-1"}}},
        {"draftReceiptLines", line, {{"quantity", 3}}},
        {"cashRegisterEntries",
         {{"cashRegisterCode", "CAISSE01"}, {"entryType", "Withdrawal"}, {"amount", 50}},
         {{"description", "Remise en banque"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const HttpReply created = Post(c.set, c.body);
        ASSERT_EQ(created.status, 201) << created.body;
        const std::string path = Path(std::string(c.set) + "(" + created.Json()["id"].get<std::string>() + ")");
        const std::string first = created.Json()["@odata.etag"];
        const HttpReply changed = Write("PATCH", path, first, c.change);
        ASSERT_EQ(changed.status, 200) << changed.body;
        EXPECT_NE(changed.Json()["@odata.etag"], first);
        EXPECT_EQ(Write("PATCH", path, first, c.change).status, 412);
        EXPECT_EQ(Write("DELETE", path, first).status, 412);
        // The tag from the one accepted change still stands, so neither refused request altered or
        // removed the record.
        EXPECT_EQ(Get(path).Json()["@odata.etag"], changed.Json()["@odata.etag"]);
    }
    // The number of a document stays.
    const json quote = Stored("draftReceipts")[0];
    // With "*" the version check cannot be what refuses this, so the 400 comes from the attempt to
    // change the number.
    EXPECT_EQ(
        Write("PATCH", Path("draftReceipts(" + quote["id"].get<std::string>() + ")"), "*", {{"no", "DEV-C01-000042"}})
            .status,
        400);
}

// Two quotes are stored so that the test can tell removing one quote's lines from emptying the
// whole set.
TEST_F(DocumentSetTest, DeletingAQuoteTakesItsLinesAndPrint)
{
    const HttpReply r = Post("draftReceipts", Quote({Line("70001", 1), Line("70002", 2)}));
    ASSERT_EQ(r.status, 201) << r.body;
    ASSERT_EQ(Post("draftReceipts", Quote({Line("70003", 1)})).status, 201);
    const std::string id = r.Json()["id"];
    // The print must be reachable first, or the 404 after the deletion would prove nothing.
    EXPECT_EQ(Get(Path("draftReceiptPrint(" + id + ")")).status, 200);

    EXPECT_EQ(Write("DELETE", Path("draftReceipts(" + id + ")"), r.Json()["@odata.etag"]).status, 204);
    EXPECT_EQ(Get(Path("draftReceipts(" + id + ")")).status, 404);
    EXPECT_EQ(Get(Path("draftReceiptPrint(" + id + ")")).status, 404);
    const json lines = Stored("draftReceiptLines");
    ASSERT_EQ(lines.size(), 1u); // the other quote's line stays
    EXPECT_EQ(lines[0]["receiptNo"], "DEV-C01-000002");

    // A line by itself, and a deleted quote's number is not given again.
    EXPECT_EQ(Write("DELETE", Path("draftReceiptLines(" + lines[0]["id"].get<std::string>() + ")"), "*").status, 204);
    EXPECT_TRUE(Stored("draftReceiptLines").empty());
    EXPECT_EQ(Post("draftReceipts", Quote()).Json()["no"], "DEV-C01-000003");
}

// With two records per page, each list of three takes two replies, so sorting, filters and
// expanded lines are all checked across a page break.
TEST_F(DocumentSetTest, SampleDocumentsComeInPages)
{
    Load(true);
    server.SetPageSize(2);
    int pages = 0;
    const json tickets = All(Path("receipts?$filter=" + Enc("cashRegisterCode eq 'CAISSE01'")
                                  + "&$orderby=" + Enc("no desc") + "&$expand=receiptLines"),
                             &pages);
    EXPECT_EQ(pages, 2);
    ASSERT_EQ(tickets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Sorted by descending number: i = 0 gives C01-000003 and i = 2 gives C01-000001.
        EXPECT_EQ(tickets[i]["no"], "C01-00000" + std::to_string(3 - i));
        ASSERT_FALSE(tickets[i]["receiptLines"].empty());
        // Each ticket's entries balance; its lines add up to its total.
        double entries = 0, lines = 0;
        for (const auto& e : json::parse(tickets[i]["relatedEntriesPayload"].get<std::string>()))
            entries += e["amount"].get<double>();
        for (const auto& l : tickets[i]["receiptLines"]) lines += l["amountIncludingVAT"].get<double>();
        // The sums are floating point, so they are compared with a small tolerance instead of for
        // equality.
        EXPECT_NEAR(entries, 0, 1e-9);
        EXPECT_NEAR(lines, tickets[i]["amountIncludingVat"].get<double>(), 1e-9);
        EXPECT_EQ(tickets[i]["receiptLines"][0]["receiptNo"], tickets[i]["no"]);
    }

    const json quotes = All(Path("draftReceipts"));
    ASSERT_EQ(quotes.size(), 2u);
    const json quoteLines = All(Path("draftReceiptLines?$filter=" + Enc("receiptNo eq 'DEV-C01-000002'")), &pages);
    EXPECT_EQ(quoteLines.size(), 3u);
    EXPECT_EQ(pages, 2);
    // The entries of a register after a known entry number, as an incremental download asks.
    const json entries = All(
        Path("cashRegisterEntries?$filter=" + Enc("cashRegisterCode eq 'CAISSE01' and entryNo gt 1")));
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_EQ(All(Path("invoices")).size(), 3u);

    // A ticket posted now continues the register's series after the sample's.
    EXPECT_EQ(Post("receipts", Ticket("")).Json()["no"], "C01-000004");
}

// Checks the PDF by its byte positions rather than by a viewer: header, end mark, title,
// cross-reference offsets and stream length. A change to the document's layout that forgets to
// recompute an offset fails here.
TEST_F(DocumentSetTest, PrintsAreValidPdfDocuments)
{
    Load(true);
    const json quote = Stored("draftReceipts")[0];
    const json ticket = Stored("receipts")[0];
    const json opening = Stored("cashRegisterEntries")[0];
    struct Case {
        std::string path;
        std::string title;
        std::string member, value;
    };
    const Case cases[] = {
        {"draftReceiptPrint(" + quote["id"].get<std::string>() + ")", "Devis DEV-C01-000001", "type", "Quote"},
        {"receiptInvoices(" + ticket["id"].get<std::string>() + ")", "Facture C01-000001", "no", "C01-000001"},
        {"closingReceipts(" + opening["id"].get<std::string>() + ")", "Rapport X", "id",
         opening["id"].get<std::string>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpReply r = Get(Path(c.path));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Json()[c.member], c.value);
        const std::string pdf = Base64Decode(r.Json()["base64Pdf"]);
        // rfind with position 0 tests the start of the text only, without searching the rest.
        ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
        // Keeps size() - 6 below from wrapping around on a text that is too short.
        ASSERT_GE(pdf.size(), 6u);
        EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
        EXPECT_NE(pdf.find("(" + c.title + ") Tj"), std::string::npos);
        // The cross-reference table gives each object's place.
        const size_t startxref = pdf.rfind("startxref\n");
        ASSERT_NE(startxref, std::string::npos);
        // Skips the 10 characters of "startxref\n"; stoul then reads the digits up to the line
        // end, giving the byte position of the table.
        const size_t xref = std::stoul(pdf.substr(startxref + 10));
        ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
        for (int object = 1; object <= 5; ++object) {
            // Past "xref\n" (5 bytes) and a section line such as "0 6\n" (4 bytes) come entries of
            // 20 bytes each, beginning with a 10-digit offset. Entry 0 is the head of the free
            // list, so object 1 is read at xref + 29. The fixed 4, and the 8 compared below, hold
            // only while object numbers and their count have one digit.
            const size_t offset = std::stoul(pdf.substr(xref + 5 + 4 + 20 * size_t(object), 10));
            EXPECT_EQ(pdf.compare(offset, 8, std::to_string(object) + " 0 obj\n"), 0) << object;
        }
        // The stream data begins 7 bytes after the opening "stream\n" keyword, and jumping ahead
        // by the declared length must land exactly on "endstream".
        const size_t length = pdf.find("/Length ");
        const size_t stream = pdf.find("stream\n", length) + 7;
        EXPECT_EQ(pdf.compare(stream + std::stoul(pdf.substr(length + 8)), 9, "endstream"), 0);
    }
    // Letters outside ASCII are written in the PDF's own encoding.
    EXPECT_NE(fakebc::MakePdf("Devis", {"Café 2,50 €"}).find("(Caf\\351 2,50 \\200) Tj"), std::string::npos);
}

// Plays the case where the server stores the ticket but the client never sees the answer. The
// client must be able to find the ticket by its number, and sending it again must not create a
// second one.
TEST_F(DocumentSetTest, ReplyLostAfterStoringLeavesOneTicket)
{
    Fault f;
    f.kind = FaultKind::DropAfterApply;
    f.method = "POST";
    f.target = "receipts"; // the $batch that posts a ticket
    server.AddFault(f);
    const json envelope = {{"requests",
                            {{{"id", "1"},
                              {"method", "POST"},
                              {"url", SubUrl("receipts")},
                              {"headers", {{"content-type", "application/json"}}},
                              {"body", Ticket("C01-000042")}}}}};
    const HttpReply lost = Batch(envelope);
    // The failure is one of transport, with no HTTP status to judge by, so the client cannot tell
    // from it whether the ticket was stored.
    EXPECT_FALSE(lost.transportOk) << lost.body;
    EXPECT_EQ(server.Requests().back().fault, "DropAfterApply");

    // The ticket is there, with its lines, as the client's check finds it.
    const json found = All(Path("receipts?$filter=" + Enc("no eq 'C01-000042'") + "&$expand=receiptLines"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["receiptLines"].size(), 2u);

    // Posted again blindly, it is refused, and nothing is stored twice.
    const HttpReply again = Batch(envelope);
    // The same envelope gets an answer this time, so the fault has hit once and is spent. The
    // refusal is in the inner reply, while the batch itself is 200.
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.Json()["responses"][0]["status"], 400);
    EXPECT_EQ(again.Json()["responses"][0]["body"]["error"]["code"], "Internal_EntityWithSameKeyExists");
    // One ticket with its two lines and two entries: the refused repeat left nothing behind in any
    // of the three sets.
    EXPECT_EQ(Stored("receipts").size(), 1u);
    EXPECT_EQ(Stored("receiptLines").size(), 2u);
    EXPECT_EQ(Stored("cashRegisterEntries").size(), 2u);
}

} // namespace

TEST_F(DocumentSetTest, ATicketsActivityLogKeepsEveryEntryWithItsOwnId)
{
    json ticket = Ticket("C01-000011");
    // Both entries carry the same timestamp, so an id made from the time alone would collide and
    // fail the check below.
    ticket["activityLogPayload"] = json::array({{{"timestamp", "2026-12-27T10:30:00"}, {"activityType", "created"}},
                                                {{"timestamp", "2026-12-27T10:30:00"}, {"activityType", "printed"}}})
                                       .dump();
    const HttpReply created = Post("receipts", ticket);
    ASSERT_EQ(created.status, 201) << created.body;
    const json posted = json::parse(created.Json()["activityLogPayload"].get<std::string>());
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0]["id"], posted[1]["id"]);
    // 36 characters of the GUID and the two braces.
    EXPECT_EQ(posted[0]["id"].get<std::string>().size(), 38u); // braced GUID

    // An update adds its entries to the log; the answer carries the whole log.
    const std::string path = Path("receipts(" + created.Json()["id"].get<std::string>() + ")");
    const json update = {
        {"activityLogPayload",
         json::array({{{"timestamp", "2026-12-27T11:00:00"}, {"activityType", "receiptPrinted"}}}).dump()}};
    const HttpReply changed = Write("PATCH", path, "*", update);
    ASSERT_EQ(changed.status, 200) << changed.body;
    const json log = json::parse(changed.Json()["activityLogPayload"].get<std::string>());
    ASSERT_EQ(log.size(), 3u);
    // Compares the whole entry, id included: adding to the log must not renumber or rewrite what
    // was there.
    EXPECT_EQ(log[0], posted[0]);
    EXPECT_EQ(log[2]["activityType"], "receiptPrinted");

    // "{}" is valid JSON but an object, while the log must be an array of entries; the update is
    // refused rather than taken as empty.
    EXPECT_EQ(Write("PATCH", path, "*", {{"activityLogPayload", "{}"}}).status, 400);
}
