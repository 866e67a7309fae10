// The register configuration through the record API: the register download with its lists,
// the selection, the rights, the sign-in codes, the cash-fund check, payment methods, reason
// codes, dimensions and entry categories.
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Config.h"
#include "Crypto.h"
#include "Dimension.h"
#include "ReasonCode.h"
#include "RecordSupport.h"
#include "RegisterDataSync.h"
#include "StoreTestFixture.h"
#include "ToolsFormat.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QUuid>

using nlohmann::json;

namespace {

// Fixed ids let a later download of the same register meet the record stored by an earlier one.
// Throughout the tests kReg1 goes with code C1 and kReg2 with C2.
const char* kReg1 = "11111111-1111-4111-8111-111111111111";
const char* kReg2 = "22222222-2222-4222-8222-222222222222";

// Builds one register as the server sends it. Child ids end with the register's code, so two
// registers share no child record: C1 and C2 together give 4 payment methods, 4 salespeople and 6
// rights. The order inside the lists matters, because tests remove or change entries by index:
// cash is method 0 and card 1, A is salesperson 0 and B is 1.
json Register(const char* id, const std::string& code, const std::string& deviceId = "")
{
    // In nlohmann's brace syntax a list made only of pairs that start with a string becomes an
    // object, and any other list becomes an array. The extra braces around the single comment are
    // what make it an array of one object.
    return {
        {"id", id},
        {"code", code},
        {"name", "Caisse " + code},
        {"deviceId", deviceId},
        {"currencySymbol", ""},
        {"cashRegisterComments", {{{"id", "c-" + code}, {"comment", "Cadeau " + code}, {"cashRegisterCode", code}}}},
        {"cashRegisterPaymentMethods",
         {{{"id", "pm-cash-" + code},
           {"paymentMethodCode", "ESPECES"},
           {"description", "Espèces"},
           {"CashRegisterCode", code}},
          {{"id", "pm-card-" + code},
           {"paymentMethodCode", "CB"},
           {"description", "Carte"},
           {"module", "CaisseAP320TCP"},
           {"moduleSettings", R"({"host":"127.0.0.1","port":"8888"})"},
           {"CashRegisterCode", code}}}},
        {"cashRegisterSalespeople",
         {{{"id", "sp-A-" + code},
           {"code", "A"},
           {"name", "Alice"},
           {"shortPassword", "735194"},
           {"cashRegisterCode", code}},
          {{"id", "sp-B-" + code},
           {"code", "B"},
           {"name", "Bruno"},
           {"shortPassword", "1234"},
           {"cashRegisterCode", code}}}},
        {"cashRegisterSalespersonPermissions",
         {{{"id", "r-A-close-" + code},
           {"cashRegisterCode", code},
           {"code", "A"},
           {"permissionType", "Close Cash Register"}},
          {{"id", "r-A-quote-" + code}, {"cashRegisterCode", code}, {"code", "A"}, {"permissionType", "Create Quote"}},
          {{"id", "r-B-quote-" + code},
           {"cashRegisterCode", code},
           {"code", "B"},
           {"permissionType", "create quote"}}}}};
}

// A stored sign-in hash made here with Qt's own PBKDF2 and HMAC: the schemes' layout pinned
// by a second implementation. A null `secret` makes the hash of the code alone.
QString ReferenceHash(const QString& scheme, const QString& code, const QByteArray& secret, int count,
                      const QByteArray& salt = QByteArray(16, '\x5a'))
{
    // The secret is the HMAC key and the code is the message; the raw 32-byte digest, not its hex
    // text, then serves as the PBKDF2 password. The test is isNull, so the unkeyed form needs a
    // default QByteArray().
    const QByteArray password = secret.isNull()
        ? code.toUtf8()
        : QMessageAuthenticationCode::hash(code.toUtf8(), secret, QCryptographicHash::Sha256);
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, count, 32);
    // Four fields joined by "$": scheme, count, salt and hash. Base64 has no "$" in its alphabet,
    // so splitting the text on "$" gives the four parts back.
    return scheme + "$" + QString::number(count) + "$" + QString::fromLatin1(salt.toBase64()) + "$"
        + QString::fromLatin1(hash.toBase64());
}

// A hash of the code alone whose count is beyond what a stored hash may ask for (computed with
// the till's own PBKDF2: Qt's takes seconds at that count).
QString BoundlessHash()
{
    const QByteArray salt(16, '\x5a');
    // The count stands both in the text and in the derivation and must be the same in both. The
    // hash is then right for 735194, and a refusal can come only from the size of the count, not
    // from a wrong hash.
    return "pbkdf2-sha256$1000001$" + QString::fromLatin1(salt.toBase64()) + "$"
        + QString::fromLatin1(Crypto::Pbkdf2Sha256("735194", salt, 1000001, 32).toBase64());
}

json Page(std::vector<json> registers, bool more = false)
{
    json page = {{"value", registers}};
    // The next link marks the page as followed by others of the same run. A page without it is the
    // last one, and removals of old records wait for it.
    if (more) page["@odata.nextLink"] = "http://127.0.0.1/next";
    return page;
}

// Gives each test an open store. Download and SelectCode go through the static functions under
// test, while db lets a test look at the stored records, or change them, directly.
class RegisterDataTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Register C3 in SelectionBindingAnswerAndListOfFreeRegisters carries this same device id,
        // which makes it this till's own register there.
        Config::UniqueDeviceId = "aaaaaaaa-0000-4000-8000-000000000001";
        // The secret must be loaded before the first download, because hashing a clear code
        // without it throws SignInSecretError.
        RunTask(SalesPerson::LoadSignInSecret());
        db = ORCRealmConfig::realm();
    }
    void TearDown() override { StoreTest::TearDown(); }
    // Sends the registers as a single last page. The stamp names the run: two calls with the same
    // stamp add to each other, while a new stamp lets the records that the run did not bring be
    // removed.
    void Download(std::vector<json> registers, const QString& stamp)
    {
        CashRegisterSync::TreatResponse("GET", Page(std::move(registers)), stamp);
    }
    // Looks the register up among the stored ones, so it has to follow the Download that brings
    // that code.
    void SelectCode(const QString& code)
    {
        CashRegister::Select(db->All<CashRegister>().Where(Store::Field(&CashRegister::Code) == code).First());
    }
    // Gives null when no salesperson has that id, for example after a download that dropped them.
    std::shared_ptr<SalesPerson> Person(const QString& id) { return db->Find<SalesPerson>(id); }
    // The installation's sign-in secret as the credential store keeps it.
    QByteArray Secret() const
    {
        return QByteArray::fromBase64(ctx.credentials->secrets.at("SalesPersonSignInSecret").toLatin1());
    }
    // Writes the text straight into the record without hashing it, so a test can plant a hash of
    // any scheme, count or secret.
    void SetIdentifier(const QString& id, const QString& identifier)
    {
        auto person = Person(id);
        db->Write([&] { person->Identifier = identifier; });
    }
    std::shared_ptr<Store::Database> db;
};

} // namespace

TEST_F(RegisterDataTest, DownloadStoresTheListsAndKeepsTheSelectionByCode)
{
    Download({Register(kReg1, "C1"), Register(kReg2, "C2")}, "01012026100000");
    ASSERT_EQ(db->All<CashRegister>().Count(), 2u);
    EXPECT_EQ(db->All<CashRegisterComment>().Count(), 2u);
    EXPECT_EQ(db->All<PaymentMethod>().Count(), 4u);
    EXPECT_EQ(db->All<SalesPerson>().Count(), 4u);
    EXPECT_FALSE(CashRegister::IsSelected());

    SelectCode("C2");
    CashRegister::SetLastReceiptNo("C2-000041");
    SalesPerson::SetSelected("sp-B-C2");
    auto selected = CashRegister::GetCashRegisterSelected();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->currencySymbol(), "€"); // empty symbol
    // The formatter asks the context for the symbol, and the source given here is the function
    // itself rather than its present result. The symbol therefore follows the selection: once the
    // register is unselected at the end, the same formatting shows no € any more.
    ctx->Provide(std::make_shared<Tools::CurrencySymbolSource>(CashRegister::GetSelectedCurrencySymbol));
    EXPECT_TRUE(Tools::FormatToMonetary(12.5).endsWith(QStringLiteral(" €")))
        << Tools::FormatToMonetary(12.5).toStdString();
    // The list keeps the order of the download, which is why index 1 is the card method.
    EXPECT_EQ(selected->cashRegisterPaymentMethods.size(), 2u);
    EXPECT_EQ(selected->cashRegisterPaymentMethods[1]->LibelleList, "Carte");

    // A new download of C2 keeps it selected, empties its last number and keeps B signed in.
    Download({Register(kReg2, "C2")}, "01012026110000");
    selected = CashRegister::GetCashRegisterSelected();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->Id, kReg2);
    EXPECT_TRUE(selected->LastReceiptNo.isEmpty());
    EXPECT_TRUE(Person("sp-B-C2")->IsSelected);
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson()->Id, "sp-B-C2");
    // Counts over the whole table, so a replaced record or another register left marked as
    // selected would be noticed.
    EXPECT_EQ(db->All<CashRegister>().Where(Store::Field(&CashRegister::IsSelect) == true).Count(), 1u);

    // A download without the selected register leaves it selected; comments dropped from a
    // list stay in their table.
    json other = Register(kReg1, "C1");
    other["cashRegisterComments"] = json::array();
    Download({other}, "01012026120000");
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Id, kReg2);
    EXPECT_EQ(db->All<CashRegisterComment>().Count(), 2u);
    EXPECT_TRUE(db->Find<CashRegister>(kReg1)->cashRegisterComments.empty());

    CashRegister::Unselect();
    EXPECT_FALSE(Tools::FormatToMonetary(1).contains(QStringLiteral("€")));
}

TEST_F(RegisterDataTest, SignedInSalespersonMissingFromTheDownloadIsNotMarked)
{
    Download({Register(kReg1, "C1")}, "s1");
    SelectCode("C1");
    SalesPerson::SetSelected("sp-A-C1");
    json reg = Register(kReg1, "C1");
    // Index 0 is A, the salesperson signed in just above. B stays in the list and shows below that
    // the others can still sign in.
    reg["cashRegisterSalespeople"].erase(0);
    Download({reg}, "s2");
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson(), nullptr);
    EXPECT_EQ(db->Find<CashRegister>(kReg1)->cashRegisterSalespeople.size(), 1u);
    // The dropped salesperson can no longer sign in at that register.
    EXPECT_EQ(db->Find<SalesPerson>("sp-A-C1"), nullptr);
    EXPECT_EQ(RunTask(SalesPerson::GetPersonWithIdentifier("735194")), nullptr);
    EXPECT_EQ(RunTask(SalesPerson::GetPersonWithIdentifier("1234"))->Id, "sp-B-C1");
}

// The purge covers all registers at once, but only in a run that brings at least one method. Here
// 4 methods are stored; s2 brings none and all 4 stay; s3 brings pm-cash-C1 alone and the other 3
// go, those of C2 included.
TEST_F(RegisterDataTest, PaymentMethodsArePurgedOnlyByARegisterThatBringsMethods)
{
    Download({Register(kReg1, "C1"), Register(kReg2, "C2")}, "s1");
    json noMethods = Register(kReg2, "C2");
    noMethods["cashRegisterPaymentMethods"] = json::array();
    Download({noMethods}, "s2");
    EXPECT_EQ(db->All<PaymentMethod>().Count(), 4u); // no register brought methods

    json one = Register(kReg1, "C1");
    one["cashRegisterPaymentMethods"].erase(1);
    // Taken before the download, so that comparing addresses afterwards shows the record was
    // updated in place. Code that holds a payment method keeps a live one across a download that
    // brings it again.
    auto kept = db->Find<PaymentMethod>("pm-cash-C1");
    Download({one}, "s3");
    // Every method the run did not bring goes, whatever its register.
    ASSERT_EQ(db->All<PaymentMethod>().Count(), 1u);
    EXPECT_EQ(db->All<PaymentMethod>().First().get(), kept.get()); // the same live record
    EXPECT_EQ(kept->LastSync, "s3");
}

TEST_F(RegisterDataTest, RightsOfATwoPageDownloadAreAllKeptAndTheOldOnesGoAfterTheLastPage)
{
    Download({Register(kReg1, "C1")}, "run1");
    json stale = Register(kReg2, "C2");
    // A seventh right that run2 will not bring: 3 for C1, 3 for C2 and this one.
    stale["cashRegisterSalespersonPermissions"].push_back(
        {{"id", "r-old"}, {"cashRegisterCode", "C2"}, {"code", "B"}, {"permissionType", "Deposit"}});
    Download({stale}, "run1");
    ASSERT_EQ(db->All<CashRegisterSalespersonPermission>().Count(), 7u);

    // After this page alone the four rights of C2 have not been brought by run2 and would look
    // old. The next link holds the removal back; after the last page only r-old is still missing
    // from the run, so 7 becomes 6.
    CashRegisterSync::TreatResponse("GET", Page({Register(kReg1, "C1")}, true), "run2");
    EXPECT_EQ(db->All<CashRegisterSalespersonPermission>().Count(), 7u); // nothing removed mid-run
    CashRegisterSync::TreatResponse("GET", Page({Register(kReg2, "C2")}), "run2");
    EXPECT_EQ(db->All<CashRegisterSalespersonPermission>().Count(), 6u);
    EXPECT_EQ(db->Find<CashRegisterSalespersonPermission>("r-old"), nullptr);
    EXPECT_NE(db->Find<CashRegisterSalespersonPermission>("r-A-close-C1"), nullptr);
    EXPECT_EQ(db->Find<CashRegister>(kReg2)->cashRegisterSalespersonPermissions.size(), 3u);
}

TEST_F(RegisterDataTest, HasPermissionNeedsExactlyOneRecordWithTheExactText)
{
    json reg = Register(kReg1, "C1");
    // The same right twice for A is refused; B's "create quote" is in the wrong letter case.
    reg["cashRegisterSalespersonPermissions"].push_back({{"id", "r-A-close-twice"},
                                                         {"cashRegisterCode", "C1"},
                                                         {"code", "A"},
                                                         {"permissionType", "Close Cash Register"}});
    json c2 = Register(kReg2, "C2");
    // B exists under the same code in both registers, so this right shows that the check looks at
    // the register as well as at the person: refused to B at C1, granted to B at C2.
    c2["cashRegisterSalespersonPermissions"].push_back(
        {{"id", "r-B-deposit-C2"}, {"cashRegisterCode", "C2"}, {"code", "B"}, {"permissionType", "Deposit"}});
    Download({reg, c2}, "s1");
    SelectCode("C1");
    const auto alice = Person("sp-A-C1");
    const auto bruno = Person("sp-B-C1");
    EXPECT_TRUE(alice->HasPermission(PermissionTypes::CreateQuote));
    EXPECT_FALSE(alice->HasPermission(PermissionTypes::CloseCashRegister)); // two records
    EXPECT_FALSE(alice->HasPermission(PermissionTypes::SetLineDiscount));   // none
    EXPECT_FALSE(bruno->HasPermission(PermissionTypes::CreateQuote));       // other case
    EXPECT_FALSE(bruno->HasPermission(PermissionTypes::Deposit));           // other register
    SelectCode("C2");
    EXPECT_TRUE(Person("sp-B-C2")->HasPermission(PermissionTypes::Deposit));
    // At C2 the closing right is stored once for A and is granted. The refusal at C1 therefore
    // comes from the duplicate record and not from the person or the text.
    EXPECT_TRUE(Person("sp-A-C2")->HasPermission(PermissionTypes::CloseCashRegister));
    EXPECT_EQ(GetDescription(PermissionTypes::PostZeroValueReceipt), "Post Zero Value Receipt");
}

TEST_F(RegisterDataTest, SignInCodesAreStoredOnlyAsSaltedHashes)
{
    Download({Register(kReg1, "C1"), Register(kReg2, "C2")}, "s1");
    SelectCode("C1");
    const auto a1 = Person("sp-A-C1");
    const auto a2 = Person("sp-A-C2");
    EXPECT_TRUE(a1->Identifier.startsWith("hmac-pbkdf2-sha256$" + QString::number(SalesPerson::kHashIterations) + "$"));
    EXPECT_FALSE(a1->Identifier.contains("735194"));
    // A holds the same code at both registers. With a shared salt the two stored texts would be
    // equal and would give away that the codes are the same.
    EXPECT_NE(a1->Identifier, a2->Identifier); // a salt of its own
    EXPECT_TRUE(a1->MatchesIdentifier("735194"));
    EXPECT_FALSE(a1->MatchesIdentifier("735195"));
    EXPECT_FALSE(a1->MatchesIdentifier(""));

    // Bruno has the code 1234 at C1 and at C2, and the search must return the one who belongs to
    // the selected register.
    EXPECT_EQ(RunTask(SalesPerson::GetPersonWithIdentifier("1234"))->Id, "sp-B-C1");
    EXPECT_EQ(RunTask(SalesPerson::GetPersonWithIdentifier("9999")), nullptr);
    EXPECT_TRUE(SalesPerson::IsAuthorized(*a1, *CashRegister::GetCashRegisterSelected()));

    // Nothing in the folder holds the clear codes (database file, its journal, logs).
    db.reset();
    // Both the fixture's reference and the realm's are dropped before the files are read. From
    // here on db is null, so neither it nor Person can be used in the rest of the test.
    ORCRealmConfig::Reset();
    QDirIterator files(folder.Path(), QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("735194")) << file.fileName().toStdString();
        ++read;
    }
    // Without this count an empty folder would pass, since the loop would have checked nothing.
    EXPECT_GT(read, 0);
}

TEST_F(RegisterDataTest, ADownloadedHashIsKeyedWithTheInstallationSecret)
{
    Download({Register(kReg1, "C1")}, "s1");
    const QString stored = Person("sp-A-C1")->Identifier;
    const QStringList parts = stored.split('$');
    ASSERT_EQ(parts.size(), 4);
    // The salt differs at each hashing, so it has to be read back from the stored text before the
    // reference hash can be made for comparison.
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const int count = SalesPerson::kHashIterations;
    const QString scheme = "hmac-pbkdf2-sha256";
    // Only the installation's secret makes the stored hash: the file alone cannot be searched.
    EXPECT_EQ(ReferenceHash(scheme, "735194", Secret(), count, salt), stored);
    EXPECT_NE(ReferenceHash(scheme, "735194", QByteArray(), count, salt), stored);
    // A key of the right length but with other bytes must give another hash, which shows that the
    // secret's value enters the result.
    EXPECT_NE(ReferenceHash(scheme, "735194", QByteArray(32, '\x01'), count, salt), stored);
    EXPECT_EQ(Secret().size(), 32);

    // The records copied to another installation: its secret is another one.
    const auto copied = Person("sp-A-C1");
    {
        TestContext other;
        // TestContext takes the place of the current context while it lives, and its secret is not
        // loaded yet. A keyed hash cannot be checked in that state, and the exception keeps this
        // apart from a wrong code, which gives false as it does after the load below.
        EXPECT_THROW(copied->MatchesIdentifier("735194"), SignInSecretError);
        SalesPerson clear;
        clear.Identifier = "735194";
        // Hashing refuses too, rather than falling back to a hash of the code alone.
        EXPECT_THROW(clear.HashIdentifier(), SignInSecretError);
        RunTask(SalesPerson::LoadSignInSecret());
        EXPECT_FALSE(copied->MatchesIdentifier("735194"));
        // A damaged secret is refused, not replaced.
        TestContext damaged;
        // This text decodes to two bytes instead of 32. Putting a new secret in its place would
        // make every hash keyed with the former one fail to verify, so the load throws and leaves
        // the stored text as it was.
        damaged.credentials->secrets["SalesPersonSignInSecret"] = "abc";
        EXPECT_THROW(RunTask(SalesPerson::LoadSignInSecret()), SignInSecretError);
        EXPECT_EQ(damaged.credentials->secrets["SalesPersonSignInSecret"], "abc");
    }
    // Both inner contexts have ended, so the first installation's context and its secret are in
    // use again and the untouched record verifies.
    EXPECT_TRUE(copied->MatchesIdentifier("735194"));
}

// A credential store that answers after a pause, as the desktop's does.
class SlowCredentialStore : public MemoryCredentialStore {
public:
    // The pause gives control back to the event loop before the value is read, so a second load
    // can start while the first is still waiting. A store that answered at once would not let the
    // two overlap.
    QCoro::Task<std::optional<QString>> Read(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return co_await MemoryCredentialStore::Read(key);
    }
    QCoro::Task<void> Write(QString key, QString secret) override
    {
        // Counted before the pause, so a write is seen as soon as it is asked for, even if two
        // overlap.
        ++writes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await MemoryCredentialStore::Write(key, secret);
    }
    int writes = 0;
};

QCoro::Task<void> LoadTwiceAtOnce()
{
    // A QCoro task starts running when it is called, not when it is awaited. The first load runs
    // up to its pause in the store, then the second starts, and only after that is either awaited.
    auto first = SalesPerson::LoadSignInSecret();
    auto second = SalesPerson::LoadSignInSecret();
    co_await first;
    co_await second;
}

TEST_F(RegisterDataTest, TwoFirstUsesAtOnceMakeOneSecret)
{
    auto store = std::make_shared<SlowCredentialStore>();
    TestContext other;
    // Registered under the interface type, so that the load finds this store in place of the
    // context's own.
    other->Provide<ICredentialStore>(store);
    RunTask(LoadTwiceAtOnce());
    EXPECT_EQ(store->writes, 1);
    SalesPerson person;
    person.Identifier = "735194";
    // Hashes with the secret held in memory. If each load had made its own, the one in memory
    // could differ from the one stored, and hashes made now would no longer verify once the secret
    // is read again from the store.
    person.HashIdentifier();
    // The secret in use is the one stored.
    const QByteArray stored = QByteArray::fromBase64(store->secrets.at("SalesPersonSignInSecret").toLatin1());
    const QByteArray salt = QByteArray::fromBase64(person.Identifier.split('$')[2].toLatin1());
    EXPECT_EQ(ReferenceHash("hmac-pbkdf2-sha256", "735194", stored, SalesPerson::kHashIterations, salt),
              person.Identifier);
}

// Each stored hash is checked with its own scheme and count; a hash that is not made as a new
// one would be is replaced at the salesperson's sign-in.
TEST_F(RegisterDataTest, StoredHashesAreCheckedWithTheirOwnSchemeAndCountAndRenewedAtSignIn)
{
    Download({Register(kReg1, "C1")}, "s1");
    SelectCode("C1");
    const QString current = Person("sp-A-C1")->Identifier;
    // verifies tells whether 735194 is accepted against the stored text, renewed whether signing
    // in with it rewrites that text. In the table a hash is renewed only where it also verifies,
    // since the clear code needed for a new hash is known only then.
    struct Case {
        const char* name;
        QString stored;
        bool verifies;
        bool renewed;
    };
    // The count is compared for equality, not as a minimum: kHashIterations + 1 verifies and is
    // still renewed. The refused rows show that there is no fallback: a hash labelled as keyed but
    // made without the secret fails, and so do an unknown scheme name and a count above the bound,
    // although both are made from the right code.
    const std::vector<Case> cases = {
        {"current", current, true, false},
        {"without secret, another count", ReferenceHash("pbkdf2-sha256", "735194", QByteArray(), 1000), true, true},
        {"keyed, another count", ReferenceHash("hmac-pbkdf2-sha256", "735194", Secret(), 1000), true, true},
        {"keyed, a higher count",
         ReferenceHash("hmac-pbkdf2-sha256", "735194", Secret(), SalesPerson::kHashIterations + 1), true, true},
        {"another secret", ReferenceHash("hmac-pbkdf2-sha256", "735194", QByteArray(32, '\x01'), 1000), false, false},
        {"keyed, read as the code alone", ReferenceHash("hmac-pbkdf2-sha256", "735194", QByteArray(), 1000), false,
         false},
        {"unknown scheme", ReferenceHash("pbkdf2-sha1", "735194", QByteArray(), 1000), false, false},
        {"count beyond the bound", BoundlessHash(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites what the previous one left, including a renewed hash, so the cases
        // do not depend on their order.
        SetIdentifier("sp-A-C1", c.stored);
        EXPECT_EQ(Person("sp-A-C1")->MatchesIdentifier("735194"), c.verifies);
        EXPECT_FALSE(Person("sp-A-C1")->MatchesIdentifier("735195"));
        // A wrong code writes nothing.
        EXPECT_EQ(RunTask(SalesPerson::GetPersonWithIdentifier("735195")), nullptr);
        EXPECT_EQ(Person("sp-A-C1")->Identifier, c.stored);

        const auto found = RunTask(SalesPerson::GetPersonWithIdentifier("735194"));
        EXPECT_EQ(found ? found->Id : QString(), c.verifies ? "sp-A-C1" : "");
        const QString after = Person("sp-A-C1")->Identifier;
        EXPECT_EQ(after != c.stored, c.renewed) << after.toStdString();
        if (c.renewed) {
            EXPECT_TRUE(after.startsWith("hmac-pbkdf2-sha256$" + QString::number(SalesPerson::kHashIterations) + "$"));
            EXPECT_TRUE(Person("sp-A-C1")->MatchesIdentifier("735194"));
            // A second sign-in must leave the renewed text alone. Renewal draws a new salt, so
            // rewriting at each sign-in would show here as a changed text.
            const auto again = RunTask(SalesPerson::GetPersonWithIdentifier("735194"));
            ASSERT_TRUE(again);
            EXPECT_EQ(again->Identifier, after);
        }
    }
}

TEST_F(RegisterDataTest, SelectionBindingAnswerAndListOfFreeRegisters)
{
    json mine = Register("33333333-3333-4333-8333-333333333333", "C3", "aaaaaaaa-0000-4000-8000-000000000001");
    json other = Register("44444444-4444-4444-8444-444444444444", "C4", "bbbbbbbb-0000-4000-8000-000000000002");
    json nullDevice = Register(kReg2, "C2");
    // A JSON null for the device counts as no device, like the empty text of C1. Both registers
    // are free, C3 is bound to this till, and only C4, bound to another device, is left out of the
    // list.
    nullDevice["deviceId"] = nullptr;
    Download({Register(kReg1, "C1"), nullDevice, mine, other}, "s1");
    std::vector<QString> codes;
    for (const auto& r : CashRegister::GetCashRegisterList()) codes.push_back(r->Code);
    EXPECT_EQ(codes, (std::vector<QString>{"C1", "C2", "C3"}));

    // The answer to a binding request selects the register whose id it carries. An array leaves
    // the selection as it is, while an object with an id that is not stored clears it.
    CashRegisterSync::TreatResponse("PATCH", json{{"id", kReg1}, {"deviceId", "x"}}, "");
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Id, kReg1);
    CashRegisterSync::TreatResponse("PATCH", json::array(), ""); // ignored
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Id, kReg1);
    CashRegisterSync::TreatResponse("PATCH", json{{"id", "55555555-5555-4555-8555-555555555555"}}, "");
    EXPECT_FALSE(CashRegister::IsSelected()); // cleared, nothing stored has that id

    EXPECT_THROW(CashRegisterSync::TreatResponse("GET", json(), "s"), TreatResponseError);
    try {
        CashRegisterSync::TreatResponse("DELETE", json::object(), "s");
        FAIL();
    } catch (const TreatResponseError& e) {
        EXPECT_STREQ(e.what(), "Not implemented parameter requestMethod: DELETE");
    }
    // A failing page stores nothing of itself.
    json broken = Register("66666666-6666-4666-8666-666666666666", "C6");
    broken["autoLogoutDelay"] = "soon";
    // C7 is valid and comes before the broken register in the page, yet the count stays at the 4
    // registers of s1. A page is stored whole or not at all.
    EXPECT_ANY_THROW(Download({Register("77777777-7777-4777-8777-777777777777", "C7"), broken}, "s2"));
    EXPECT_EQ(db->All<CashRegister>().Count(), 4u);
}

namespace {

// One setting of the recommended fund and what the check must say. Without an amount the check
// takes the cash total of the journal instead.
struct CashFundCase {
    double min, max;
    std::optional<double> amount;
    double cashTotal;
    const char* message;
    const char* button; // primary button of the notification, "" for none
};

} // namespace

TEST_F(RegisterDataTest, RecommendedCashFundMessagesAndButtons)
{
    Download({Register(kReg1, "C1")}, "s1");
    SelectCode("C1");
    // Fixes today as 15 January 2026, the date of the entries below. The opening would otherwise
    // count as one of an earlier day and call for a closing.
    ctx.UseManualTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    auto reg = CashRegister::GetCashRegisterSelected();
    // The journal: an opening today, a cash payment, and a card payment that the cash total leaves
    // out; the total 349.996 is compared as 350.00.
    std::shared_ptr<CashRegisterEntries> session;
    // Only builds the record; the caller adds it to the store inside a write.
    const auto entry = [&](const QString& type, double amount, const QString& method, const QString& date) {
        auto e = std::make_shared<CashRegisterEntries>();
        e->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e->Cash_Register_Code = "C1";
        e->EntryType = type;
        e->Amount = amount;
        e->Payment_Method_Code = method;
        e->Posting_Date = date;
        e->Posting_Time = "09:00:00";
        return e;
    };
    db->Write([&] {
        // Names the method that counts as cash. With it the journal gives 300 + 49.996, and the
        // 1000 paid by card stay out.
        reg->CashPaymentMethodCode = "ESPECES";
        session = entry("Opening", 300, "ESPECES", "2026-01-15");
        db->Add(session);
        db->Add(entry("Payment", 49.996, "ESPECES", "2026-01-15"));
        db->Add(entry("Payment", 1000, "CB", "2026-01-15"));
    });
    // Rewrites the one entry that is not a plain payment, so the register can be shown as open,
    // open since yesterday, closed or without any session, using the same record.
    const auto setSession = [&](const QString& type, const QString& date) {
        db->Write([&] {
            session->EntryType = type;
            session->Posting_Date = date;
        });
    };
    std::vector<CashRegisterHooks::CashFundNotification> shown;
    ctx->Provide(std::make_shared<CashRegisterHooks::CashFundNotifier>(
        [&](const CashRegisterHooks::CashFundNotification& n) { shown.push_back(n); }));

    // A minimum and a maximum of 0 turn the check off; a maximum of 0 alone leaves just a lower
    // bound, and equal bounds name a single amount. Below the minimum the button offers a deposit,
    // above the maximum a withdrawal: 50 against 100 to 300 gives a deposit, 350 a withdrawal, and
    // 200 nothing. The row without an amount uses the journal's 350.00, which is above 300.
    const CashFundCase cases[] = {
        {0, 0, 50, 0, "", ""},
        {100, 300, 50, 0, "Le fond de caisse recommandé devrait être entre 100 € et 300 €.", "Faire un dépôt"},
        {100, 300, 350, 0, "Le fond de caisse recommandé devrait être entre 100 € et 300 €.", "Faire un retrait"},
        {100, 300, 200, 0, "", ""},
        {200, 200, 200, 0, "", ""},
        {200, 200, 150, 0, "Le fond de caisse recommandé devrait être de 200 €.", "Faire un dépôt"},
        {0, 300, 350, 0, "Le fond de caisse recommandé devrait être entre 0 € et 300 €.", "Faire un retrait"},
        {0, 300, std::nullopt, 0, "Le fond de caisse recommandé devrait être entre 0 € et 300 €.", "Faire un retrait"},
        {100, 0, 50, 0, "Le fond de caisse recommandé devrait être d'au moins 100 €.", "Faire un dépôt"},
        {99.5, 300.25, 20, 0, "Le fond de caisse recommandé devrait être entre 99,5 € et 300,25 €.", "Faire un dépôt"},
    };
    for (const auto& c : cases) {
        db->Write([&] {
            reg->MinRecommendedCashFund = c.min;
            reg->MaxRecommendedCashFund = c.max;
        });
        // Emptied for each case, so that the size and shown[0] speak of this case alone.
        shown.clear();
        EXPECT_EQ(CashRegister::CheckRecommendedCashFund(true, c.amount), QString::fromUtf8(c.message))
            << c.min << " " << c.max;
        ASSERT_EQ(shown.size(), std::string(c.message).empty() ? 0u : 1u);
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].content, QString::fromUtf8(c.message));
            EXPECT_EQ(shown[0].primaryButtonTitle, QString::fromUtf8(c.button));
        }
    }
    // Without the notification nothing is shown; a closed register or a closing required
    // leaves the notification without its button.
    shown.clear();
    EXPECT_FALSE(CashRegister::CheckRecommendedCashFund(false, 20).isEmpty());
    EXPECT_TRUE(shown.empty());
    setSession("Opening", "2026-01-14"); // open since yesterday: a closing is required
    CashRegister::CheckRecommendedCashFund(true, 20);
    setSession("Closing", "2026-01-15");
    EXPECT_FALSE(CashRegister::IsOpened());
    CashRegister::CheckRecommendedCashFund(true, 20);
    // Entry 0 comes from the register open since yesterday and entry 1 from the closed one. The
    // call without notification added nothing.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].primaryButtonTitle.isEmpty());
    EXPECT_TRUE(shown[1].primaryButtonTitle.isEmpty());
    setSession("Payment", "2026-01-15"); // no opening or closing at all
    EXPECT_FALSE(CashRegister::IsOpened());
    setSession("Opening", "2026-01-15");
    EXPECT_TRUE(CashRegister::IsOpened());
}

TEST_F(RegisterDataTest, CategoriesAreReplacedInPlaceWithTheNewStamp)
{
    const json page = {{"value",
                        {{{"id", "cat-1"},
                          {"code", "BANQUE"},
                          {"description", "Dépôt banque"},
                          {"withdrawalAllowed", true},
                          {"depositAllowed", false},
                          {"descriptionRequired", true}},
                         {{"id", "cat-2"}, {"code", "FOND"}, {"withdrawalAllowed", true}, {"depositAllowed", true}}}}};
    CashRegisterEntriesCategorySync::TreatResponse("GET", page, "s1");
    // The pointer is kept across the second download: the record stays the same object and shows
    // the new stamp, so holders of a category see the update.
    auto first = db->Find<CashRegisterEntriesCategory>("cat-1");
    CashRegisterEntriesCategorySync::TreatResponse("GET", page, "s2");
    EXPECT_EQ(db->All<CashRegisterEntriesCategory>().Count(), 2u);
    EXPECT_EQ(db->All<CashRegisterEntriesCategory>().First().get(), first.get());
    EXPECT_EQ(first->lastsync, "s2");
    // The server calls this field descriptionRequired; the second category does not send it at
    // all.
    EXPECT_TRUE(first->descriptionMandatory);
    EXPECT_EQ(db->All<CashRegisterEntriesCategory>()
                  .Where(Store::Field(&CashRegisterEntriesCategory::depositAllowed) == true)
                  .Count(),
              1u);
    EXPECT_THROW(CashRegisterEntriesCategorySync::TreatResponse("POST", page, "s3"), TreatResponseError);
}

TEST_F(RegisterDataTest, ReasonCodePagesAndTheSelectionDialog)
{
    const json page1 = {{"value",
                         {{{"code", "GESTE"}, {"description", "Geste commercial"}},
                          {{"code", "ABIME"}, {"description", "Article abîmé"}}}}};
    const json page2 = {{"value", {{{"code", "FIDELE"}, {"description", "Client fidèle"}}}}};
    ReasonCodeSync::TreatResponse("GET", page1, "r1");
    // The server sends no id for a reason code, so the key is made at storage. It changes with
    // each download and must not be kept elsewhere as a reference; the code is the lasting name.
    const QString firstKey = db->All<ReasonCode>().First()->Id;
    ReasonCodeSync::TreatResponse("GET", page1, "r2");
    // The same stamp as the page before, so the two add up: 2 + 1 = 3, with the two codes of r1
    // gone. Under another stamp this page would have replaced the first.
    ReasonCodeSync::TreatResponse("GET", page2, "r2");
    ASSERT_EQ(db->All<ReasonCode>().Count(), 3u);
    EXPECT_NE(db->All<ReasonCode>().First()->Id, firstKey); // new keys at each download
    EXPECT_EQ(db->All<ReasonCode>().First()->Id.size(), 36);
    // A reply that is not a collection is an error and keeps the stored codes.
    for (const json& notACollection : {json::object(), json{{"value", nullptr}}, json::array()})
        EXPECT_THROW(ReasonCodeSync::TreatResponse("GET", notACollection, "r3"), std::exception);
    EXPECT_EQ(db->All<ReasonCode>().Count(), 3u);

    // No dialog when no reason is required or a default is given.
    EXPECT_EQ(RunTask(ReasonCode::CheckReasonCode(false, "", std::nullopt, ReasonCode::Action::SetLineDiscount)),
              QString(""));
    EXPECT_EQ(RunTask(ReasonCode::CheckReasonCode(true, "DEF", std::nullopt, ReasonCode::Action::SetLineDiscount)),
              QString("DEF"));

    std::vector<QString> titles;
    std::vector<std::optional<ReasonCode::Choice>> preselected;
    std::optional<ReasonCode::Choice> answer;
    // The picker stands in for the dialog. It captures by reference, so it records each call and
    // returns whatever answer holds at that moment; the test changes answer between calls to play
    // a choice or a cancelled dialog.
    ctx->Provide(std::make_shared<ReasonCode::ListPicker>(
        [&](QString title, std::vector<ReasonCode::Choice> rows,
            std::optional<ReasonCode::Choice> pre) -> QCoro::Task<std::optional<ReasonCode::Choice>> {
            titles.push_back(title);
            EXPECT_EQ(rows.size(), 3u);
            preselected.push_back(pre);
            co_return answer;
        }));
    answer = ReasonCode::Choice{"ABIME", "Article abîmé"};
    // FIDELE is only the row marked at opening; the choice made in the dialog wins over it.
    EXPECT_EQ(RunTask(ReasonCode::CheckReasonCode(true, "", QString("FIDELE"), ReasonCode::Action::SetLineDiscount)),
              QString("ABIME"));
    answer.reset();
    // A cancelled dialog gives no value, which callers must tell apart from the empty text
    // returned when no reason is required.
    EXPECT_EQ(RunTask(ReasonCode::CheckReasonCode(true, "", std::nullopt, ReasonCode::Action::SetLineUnitPrice)),
              std::nullopt);
    EXPECT_EQ(RunTask(ReasonCode::CheckReasonCode(true, "", std::nullopt, ReasonCode::Action::Other)), std::nullopt);
    // Three calls required a reason but only two titles were recorded: Action::Other returns no
    // value without opening the dialog.
    EXPECT_EQ(titles, (std::vector<QString>{"Sélection motif remise ligne", "Sélection motif prix unitaire"}));
    ASSERT_TRUE(preselected[0]);
    EXPECT_EQ(preselected[0]->code, "FIDELE");
    EXPECT_FALSE(preselected[1]);

    RunTask(ReasonCode::DeleteAll());
    EXPECT_EQ(db->All<ReasonCode>().Count(), 0u);
    EXPECT_THROW(ReasonCodeSync::TreatResponse("PATCH", page1, "r3"), TreatResponseError);
}

TEST_F(RegisterDataTest, DimensionsOfAReceiptAndTheirPayload)
{
    // The arguments are the dimension's code, its value and the receipt.
    Dimension::CreateDimension("AXE", "", "T1"); // nothing to clear: nothing written
    EXPECT_EQ(db->All<Dimension>().Count(), 0u);
    Dimension::CreateDimension("AXE", "V1", "T1");
    // Receipt and code together identify a dimension. V2 replaces V1 on T1, while V9 on T2 and
    // REGION on T1 are records of their own, which makes 3 after four calls.
    Dimension::CreateDimension("AXE", "V2", "T1");
    Dimension::CreateDimension("AXE", "V9", "T2");
    Dimension::CreateDimension("REGION", "NORD", "T1");
    EXPECT_EQ(db->All<Dimension>().Count(), 3u);
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode("T1", "AXE"), QString("V2"));
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode("T2", "AXE"), QString("V9"));
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode("T1", "AUTRE"), std::nullopt);
    EXPECT_EQ(Dimension::ReadDimensionsPayload("T1"),
              R"([{"code":"AXE","value":"V2"},{"code":"REGION","value":"NORD"}])");
    // A receipt without dimensions gives an empty JSON array, not an empty text, so the payload
    // can still be parsed.
    EXPECT_EQ(Dimension::ReadDimensionsPayload("T3"), "[]");
    // An empty or null value removes the dimension that is there, and the payload then no longer
    // lists its code.
    Dimension::CreateDimension("AXE", QString(), "T1");
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode("T1", "AXE"), std::nullopt);
    EXPECT_EQ(Dimension::ReadDimensionsPayload("T1"), R"([{"code":"REGION","value":"NORD"}])");
}

TEST_F(RegisterDataTest, PaymentMethodLookupsOverEveryRegister)
{
    json c1 = Register(kReg1, "C1");
    json c2 = Register(kReg2, "C2");
    c1["cashRegisterPaymentMethods"][0]["module"] = "CashDrawerSerial";
    c2["cashRegisterPaymentMethods"][1]["module"] = "CashDrawerSerial";
    // A fresh register is sent here, not c1, so no stored method has the drawer module yet and
    // both lookups can be seen to fail first.
    Download({Register(kReg1, "C1")}, "s1");
    EXPECT_FALSE(PaymentMethod::AnyCashDrawerModule());
    EXPECT_THROW(PaymentMethod::GetPaymentWithCashDrawer(), PaymentMethodNotFound);
    Download({c1, c2}, "s2");
    EXPECT_TRUE(PaymentMethod::AnyCashDrawerModule());
    // Two methods now have the module, the cash one of C1 and the card one of C2. No register is
    // selected in this test, so the lookup goes by storage order across registers.
    EXPECT_EQ(PaymentMethod::GetPaymentWithCashDrawer()->Id, "pm-cash-C1"); // the first stored
    EXPECT_EQ(PaymentMethod::GetPaymentMethodFromId("pm-card-C2")->Code, "CB");
    EXPECT_THROW(PaymentMethod::GetPaymentMethodFromId("pm-none"), PaymentMethodNotFound);
    // The opening goes to the devices' opener, which the context must provide.
    EXPECT_THROW(PaymentMethod::GetPaymentWithCashDrawer()->TryOpenCashDrawer(true), MissingServiceError);
    std::vector<std::pair<QString, bool>> opened;
    // The opener receives the method itself and the force flag as passed to TryOpenCashDrawer, and
    // is called once for each opening.
    ctx->Provide(std::make_shared<PaymentMethod::DrawerOpener>(
        [&](const PaymentMethod& method, bool force) { opened.emplace_back(method.Id, force); }));
    PaymentMethod::GetPaymentWithCashDrawer()->TryOpenCashDrawer(true);
    EXPECT_EQ(opened, (std::vector<std::pair<QString, bool>>{{"pm-cash-C1", true}}));
}
