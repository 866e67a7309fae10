#include "QuestionnaireSync.h"

#include "BcJson.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "Questionnaire.h"
#include "RecordJson.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"

#include <vector>

void QuestionnaireSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString&,
                                      const QString&)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    const auto& values = EnvelopeValues(Body);
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        for (const auto& value : values) {
            auto questionnaire = Store::FromJson<Questionnaire>(value);
            if (questionnaire->Id.isEmpty()) continue; // a keyless element cannot be replaced later
            for (auto& link : questionnaire->questionnaireLines)
                if (const auto* line = link.get(); line && !line->Id.isEmpty())
                    link = db->AddOrUpdate(std::make_shared<QuestionnaireLine>(*line));
            Store::erase_if(questionnaire->questionnaireLines, [](const auto& link) {
                const auto* line = link.get();
                return !line || line->Id.isEmpty();
            });
            db->AddOrUpdate(questionnaire);
        }
    });
}

QString ContactProfileAnswerSync::ContactFilter(const QString& contactNo)
{
    return QStringLiteral("$filter=contactNo eq ") + OData::Literal(contactNo);
}

QCoro::Task<BaseResult> ContactProfileAnswerSync::Read(ServiceSettings serviceSettings, QString, QString filter,
                                                       std::shared_ptr<CancellationSource> cts)
{
    auto pages = std::make_shared<std::vector<nlohmann::json>>();
    std::exception_ptr failure;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const DataProvider::PageHandler handler = [pages](const nlohmann::json& page) {
            pages->push_back(page);
            return true;
        };
        co_await DataProvider::ReadPages(OrvaneAPIs::contactProfileAnswers, connection, filter, 5000, cts, handler);
        // A page that is not a collection leaves the read incomplete: nothing is stored, so that
        // the answers are read again next time rather than taken as none.
        OwedPages owed;
        std::vector<std::shared_ptr<ContactProfileAnswer>> answers;
        for (const auto& page : *pages) {
            const auto* values = owed.Open(page);
            if (!values) break; // empty (the end) or unreadable (still owed)
            for (const auto& value : *values) {
                auto answer = Store::FromJson<ContactProfileAnswer>(value);
                if (answer->Id.isEmpty()) continue;
                answer->QuestionLineNo = 0;
                answer->ToPost = false;
                answer->ToDelete = false;
                answers.push_back(std::move(answer));
            }
            owed.Close(page);
        }
        if (owed.Incomplete()) std::rethrow_exception(OwedPages::IncompleteFailure());
        auto db = ORCRealmConfig::realm();
        db->Write([&] {
            for (const auto& answer : answers) db->AddOrUpdate(answer);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return ReadFailed(failure, QStringLiteral("ContactProfileAnswer"), cts);
    co_return BaseResult{true, QString()};
}
