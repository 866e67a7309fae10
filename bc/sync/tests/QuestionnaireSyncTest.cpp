// The questionnaires against the stand-in server: their download with the lines expanded
// through the $batch engine, and the paged read of one contact's answers with its failure.
#include "QuestionnaireSync.h"
#include "BatchEngine.h"
#include "FakeBc.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "Questionnaire.h"
#include "RecordHandlers.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <QCoreApplication>

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000002";

// Builds one questionnaire line in the server's JSON shape. Every line carries the code PROF,
// matching the single questionnaire in the fixture.
json Line(const char* id, int lineNo, const char* type, const char* text)
{
    return {{"id", id},
            {"profileQuestionnaireCode", "PROF"},
            {"lineNo", lineNo},
            {"type", type},
            {"description", text},
            {"multipleAnswer", false},
            {"autoContactClassification", false}};
}

json Answer(const char* id, const char* contactNo, int lineNo)
{
    return {{"id", id}, {"contactNo", contactNo}, {"profileQuestionnaireCode", "PROF"}, {"lineNo", lineNo}};
}

// Each test gets its own server data, a recording telemetry client and an open database handle, on
// top of the store that the base fixture sets up.
class QuestionnaireSyncTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The two lines are nested out of order, 20 before 10, so that a test reading them in
        // order proves a sort by line number. The answers are split between contacts: a1 and a2
        // belong to CT1, a3 to CT2.
        server.LoadFixture(ServerFixture(
            "d0d0d0d0-0000-4000-8000-000000000002", kCompany,
            {{"questionnaires",
              {{"key", "id"},
               {"navigation", {"questionnaireLines"}},
               {"value",
                {{{"id", "q1"},
                  {"code", "PROF"},
                  {"description", "Profil client"},
                  {"contactType", "Person"},
                  {"questionnaireLines",
                   {Line("l20", 20, "Answer", "Oui"), Line("l10", 10, "Question", "Sport ?")}}}}}}},
             {"contactProfileAnswers", {Answer("a1", "CT1", 20), Answer("a2", "CT1", 30), Answer("a3", "CT2", 20)}}}));
        server.Start();
        ctx->Provide<TelemetryClient>(telemetry);
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000002", kCompany);
        db = ORCRealmConfig::realm();
    }
    void TearDown() override
    {
        // The base teardown comes last, after the server is disconnected and this fixture has
        // released its own database handle.
        DisconnectFromServer(server);
        db.reset();
        StoreTest::TearDown();
    }

    fakebc::FakeBc server;
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
    std::shared_ptr<Store::Database> db;
};

} // namespace

TEST_F(QuestionnaireSyncTest, TheDownloadStoresEachQuestionnaireWithItsLines)
{
    for (int run = 0; run < 2; ++run) { // a second download replaces by key
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::questionnaires, "?$expand=questionnaireLines",
                                                   kCompany));
        ASSERT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), RecordHandlers(), false, nullptr, 600)));
    }
    // One questionnaire after two runs shows that the second run overwrote the first instead of
    // adding to it.
    const auto questionnaires = db->All<Questionnaire>().ToList();
    ASSERT_EQ(questionnaires.size(), 1u);
    EXPECT_EQ(questionnaires.front()->Code, "PROF");
    const auto lines = questionnaires.front()->OrderedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0]->IsQuestion());
    EXPECT_EQ(lines[1]->Description, "Oui");
    EXPECT_EQ(db->All<QuestionnaireLine>().Count(), 2);

    // A default json value is null, so the first call fails on its body; the second has a body and
    // fails on its method.
    EXPECT_THROW(QuestionnaireSync::TreatResponse("GET", json()), TreatResponseError);
    EXPECT_THROW(QuestionnaireSync::TreatResponse("POST", json::object()), TreatResponseError);
}

TEST_F(QuestionnaireSyncTest, TheAnswersOfOneContactAreReadPageByPageAndAFailureStoresNothing)
{
    // With one row per page, the two answers of CT1 need more than one request. A read that
    // ignored the following pages would store only a1.
    server.SetPageSize(1);
    const auto settings = *ServiceSettings::GetServiceSettings();
    BaseResult result = RunTask(
        ContactProfileAnswerSync::Read(settings, {}, ContactProfileAnswerSync::ContactFilter("CT1")));
    ASSERT_TRUE(result.success) << result.error.toStdString();
    using A = ContactProfileAnswer;
    const auto answers = db->All<A>().OrderBy(&A::LineNo).ToList();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]->Id, "a1");
    EXPECT_EQ(answers[1]->LineNo, 30);
    EXPECT_FALSE(answers[0]->ToPost);

    // Qt normally runs deleteLater deletions from an event loop. This delivers the pending ones
    // now, before the server stops.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.Stop();
    // The server still had a3 for CT2, so an empty outcome here comes from the failed connection
    // and not from a filter without matches.
    result = RunTask(ContactProfileAnswerSync::Read(settings, {}, ContactProfileAnswerSync::ContactFilter("CT2")));
    EXPECT_FALSE(result.success);
    ASSERT_FALSE(telemetry->events.empty());
    EXPECT_EQ(telemetry->events.back().Property("className"), "ContactProfileAnswer");
    // The count is still a1 and a2: the failed read added nothing and left the earlier answers in
    // place.
    EXPECT_EQ(db->All<A>().Count(), 2);
}
