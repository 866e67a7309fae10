/*
 * Checks how downloaded reference tables (salutations, countries, post codes, customer groups) are
 * stored and then looked up. Each test hands a JSON page straight to a TreatResponse method, with
 * no server involved, then queries the model classes or the database. Rows are keyed by id, so a
 * later page with the same id overwrites the earlier row, and the sync stamp passed along shows
 * which download last wrote it. The tests also fix the order of the lists and the results for
 * empty, unknown or partial search text.
 */
#include "ReferenceTables.h"
#include "ContactSync.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "StoreTestFixture.h"

using nlohmann::json;

namespace {

class ReferenceTablesTest : public StoreTest {
protected:
    // Wraps the rows in the envelope of an OData reply, where the handlers find them under
    // "value".
    static json Page(const json& values) { return json{{"@odata.context", "x"}, {"value", values}}; }
    // Ids come from the position in the list, not from the code: the first country is id-0, the
    // next id-1. A second call therefore overwrites the rows of the first one, whatever their
    // codes.
    void StoreCountries(const std::vector<std::pair<const char*, const char*>>& countries)
    {
        json values = json::array();
        int i = 0;
        for (const auto& [code, name] : countries)
            values.push_back({{"id", "id-" + std::to_string(i++)}, {"code", code}, {"name", name}});
        CountryRegionSync::TreatResponse("GET", Page(values), "s1");
    }
    static std::vector<QString> Codes(const std::vector<std::shared_ptr<CountryRegion>>& list)
    {
        std::vector<QString> codes;
        for (const auto& c : list) codes.push_back(c->Code);
        return codes;
    }
};

} // namespace

TEST_F(ReferenceTablesTest, SalutationDownloadKeepsTheBlankSalutation)
{
    EXPECT_EQ(Salutation::GetFromCode("M."), nullptr); // nothing ever downloaded

    // Even a page without rows leaves one salutation in the store, the blank one with id 0,
    // stamped with this download.
    SalutationSync::TreatResponse("GET", Page(json::array()), "s1");
    auto all = Salutation::AllSalutations();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->Id, "0");
    EXPECT_EQ(all[0]->lastsync, "s1");
    // QString tells an empty string from a null one; the blank code has to be empty but not null.
    EXPECT_TRUE(all[0]->Code.isEmpty() && !all[0]->Code.isNull());

    SalutationSync::TreatResponse(
        "GET",
        Page(json::array({
            {{"id", "a"}, {"code", "MME"}, {"description", "Madame"}, {"customerTypeKST", "Person"}},
            {{"id", "b"}, {"code", "STE"}, {"description", "Société"}, {"customerTypeKST", "Company"}},
        })),
        "s2");
    all = Salutation::AllSalutations();
    // The blank salutation plus the two downloaded ones. It is stamped again by this download, and
    // not duplicated.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->Id, "0"); // empty description first
    EXPECT_EQ(all[0]->lastsync, "s2");
    EXPECT_EQ(all[1]->Code, "MME");
    EXPECT_EQ(Salutation::GetFromCode("STE")->CustomerType, "Company");
    EXPECT_EQ(Salutation::GetFromCode("ste")->Id, "0"); // exact codes; unknown gives the blank one
}

TEST_F(ReferenceTablesTest, TreatResponseRefusesOtherMethodsAndMissingBodies)
{
    using Handler = void (*)(const QString&, const json&, const QString&, const QString&);
    // One loop covers the five handlers through a common function pointer type. Default arguments
    // are not available through a pointer, so the calls below pass all four.
    for (Handler handler : {Handler(&SalutationSync::TreatResponse), Handler(&CountryRegionSync::TreatResponse),
                            Handler(&PostCodeSync::TreatResponse), Handler(&CustomerPriceGroupSync::TreatResponse),
                            Handler(&CustomerDiscountGroupSync::TreatResponse)}) {
        // The body is valid here, so only the method can cause the refusal. ADD_FAILURE records a
        // failure without leaving the loop, and the remaining handlers are still checked.
        try {
            handler("PATCH", Page(json::array()), "s", {});
            ADD_FAILURE() << "PATCH accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Not implemented parameter requestMethod: PATCH");
        }
        // The reverse case: GET is accepted as a method, and the null body alone must raise the
        // error.
        try {
            handler("GET", json(), "s", {});
            ADD_FAILURE() << "null body accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "TreatResponse:Body cannot be null");
        }
    }
}

TEST_F(ReferenceTablesTest, CountryLookupIsAPrefixSearchIgnoringCase)
{
    StoreCountries({{"FR", "France"}, {"FI", "Finlande"}, {"BE", "Belgique"}});
    EXPECT_EQ(CountryRegion::GetFromCode("f")->Code, "FR"); // the first in stored order
    EXPECT_EQ(CountryRegion::GetFromCode("fi")->Code, "FI");
    // The typed text must be a prefix of the stored code, not the other way round: "FRA" is longer
    // than "FR" and finds nothing.
    EXPECT_EQ(CountryRegion::GetFromCode("FRA"), nullptr);
    // An empty text is a prefix of every code, yet it must give no country rather than the first
    // one.
    EXPECT_EQ(CountryRegion::GetFromCode(""), nullptr);
    EXPECT_EQ(CountryRegion::GetFromCode(QString()), nullptr);
    EXPECT_EQ(CountryRegion::GetFromCode("%"), nullptr); // a wildcard of SQL is a plain character
}

TEST_F(ReferenceTablesTest, CountryListStartsWithTheUsualCountries)
{
    StoreCountries({{"NL", "Pays-Bas"}, {"BE", "Belgique"}, {"FR", "France"}});
    // FR and BE lead the list although NL was stored first.
    EXPECT_EQ(Codes(CountryRegion::AllCountryRegions()), (std::vector<QString>{"FR", "BE", "NL"}));

    // The same keys: the three countries above are replaced.
    StoreCountries({{"AT", "Autriche"},
                    {"CH", "Suisse"},
                    {"DE", "Allemagne"},
                    {"US", "États-Unis"},
                    {"GB", "Royaume-Uni"},
                    {"FR", "France"},
                    {"AD", "Andorre"}});
    // The rows id-0 to id-2 now hold AT, CH and DE, which is why BE and NL are gone, and FR is
    // back as id-5. The usual countries FR, DE, GB and CH come first, then AD, AT and US.
    EXPECT_EQ(Codes(CountryRegion::AllCountryRegions()),
              (std::vector<QString>{"FR", "DE", "GB", "CH", "AD", "AT", "US"}));
}

TEST_F(ReferenceTablesTest, PostCodeSearchesByPrefix)
{
    PostCodeSync::TreatResponse(
        "GET",
        Page(json::array({
            {{"id", "1"}, {"code", "75001"}, {"city", "PARIS"}, {"countryCode", "FR"}, {"countryId", "c-fr"}},
            {{"id", "2"}, {"code", "71600"}, {"city", "Paray-le-Monial"}, {"countryCode", "FR"}},
            {{"id", "3"}, {"code", "75015"}, {"city", "PARIS"}, {"countryCode", "FR"}},
            {{"id", "4"}, {"code", "69002"}, {"city", "LYON"}, {"countryCode", "FR"}},
            {{"id", "5"}, {"code", "1204"}, {"city", "GENÈVE"}, {"countryCode", "CH"}},
        })),
        "s1");

    // Case is ignored, so "par" finds both PARIS rows and Paray-le-Monial. The results follow the
    // stored order: 75001 comes before 71600, which a sort by code or by city would reverse.
    const auto byCity = PostCode::SearchFromCity("par");
    ASSERT_TRUE(byCity);
    ASSERT_EQ(byCity->size(), 3u);
    EXPECT_EQ((*byCity)[0]->Code, "75001");
    EXPECT_EQ((*byCity)[1]->City, "Paray-le-Monial");
    EXPECT_EQ((*byCity)[0]->codecity(), "75001 PARIS");
    EXPECT_EQ((*byCity)[0]->CountryRegionCode, "FR");
    EXPECT_EQ((*byCity)[0]->CountryId, "c-fr");
    // Ignoring case must also work for accented letters: both spellings find GENÈVE.
    EXPECT_EQ(PostCode::SearchFromCity("genè")->size(), 1u);
    EXPECT_EQ(PostCode::SearchFromCity("GENÈ")->size(), 1u);

    // "750" matches 75001 and 75015 but not 71600.
    const auto byCode = PostCode::SearchFromCode("750");
    ASSERT_TRUE(byCode);
    EXPECT_EQ(byCode->size(), 2u);
    // A search without a match, or with empty text, gives a result that tests as false, so callers
    // must check it before reading the list. "ARIS" occurs inside PARIS but not at its start, so
    // it does not match either.
    EXPECT_FALSE(PostCode::SearchFromCode("1000"));
    EXPECT_FALSE(PostCode::SearchFromCode(""));
    EXPECT_FALSE(PostCode::SearchFromCity(""));
    EXPECT_FALSE(PostCode::SearchFromCity("ARIS"));
}

TEST_F(ReferenceTablesTest, GroupsAreReplacedByKeyAndNeverRemoved)
{
    CustomerPriceGroupSync::TreatResponse("GET",
                                          Page(json::array({
                                              {{"id", "p1"}, {"code", "FIDELE"}, {"description", "Clients fidèles"}},
                                              {{"id", "p2"}, {"code", "PRO"}, {"description", "Professionnels"}},
                                          })),
                                          "s1");
    // The second page holds only p1. Its description and stamp change, while p2, absent from this
    // page, stays in the store with its old stamp s1.
    CustomerPriceGroupSync::TreatResponse("GET",
                                          Page(json::array({
                                              {{"id", "p1"}, {"code", "FIDELE"}, {"description", "Fidélité"}},
                                          })),
                                          "s2");
    auto db = ORCRealmConfig::realm();
    EXPECT_EQ(db->All<CustomerPriceGroup>().Count(), 2u);
    EXPECT_EQ(db->Find<CustomerPriceGroup>("p1")->Description, "Fidélité");
    EXPECT_EQ(db->Find<CustomerPriceGroup>("p1")->lastsync, "s2");
    EXPECT_EQ(db->Find<CustomerPriceGroup>("p2")->lastsync, "s1");

    CustomerDiscountGroupSync::TreatResponse(
        "GET", Page(json::array({{{"id", "d1"}, {"code", "REV"}, {"description", "Revendeurs"}}})), "s1");
    // The handle was opened before this download and still sees the new row.
    EXPECT_EQ(db->Find<CustomerDiscountGroup>("d1")->Code, "REV");
}
