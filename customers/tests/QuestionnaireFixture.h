/*
 * Sets up the records and the scripted answer source that questionnaire tests share. The
 * constructor writes the register, the contact and two questionnaires, so a test starts with no
 * answers and adds those it needs. Load builds a view model around the scripted reader and selects
 * the contact; on success that reader stores answers through the same helper the tests call
 * directly. Its outcome and its record of calls are plain members, which a test can change or
 * inspect between calls.
 */
#pragma once
// A store with a selected register whose questionnaire is "PROF", a contact numbered "CT1", the
// questionnaires "AUTRE" and "PROF", and a scripted reader of the contact's answers.

#include "CashRegister.h"
#include "Contact.h"
#include "ContactQuestionnaryVM.h"
#include "Questionnaire.h"
#include "Questionnaires.h"
#include "RecordSupport.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class QuestionnaireTest : public StoreTest {
protected:
    struct LineSpec {
        int no;
        const char* type;
        const char* text;
        bool multiple = false;
        bool automatic = false;
    };

    QuestionnaireTest()
    {
        ctx->Provide(Questionnaires::ContactAnswerHooks());
        db->Write([&] {
            auto reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            reg->IsSelect = true;
            reg->defaultContactNo = QStringLiteral("COMPTOIR");
            reg->profileQuestionnaireCode = QStringLiteral("PROF");
            db->Add(reg);
            contact = std::make_shared<Contact>();
            contact->Id = NewGuid();
            contact->No = QStringLiteral("CT1");
            contact->Name = QStringLiteral("Durand");
            // The member is replaced by what Add returns, and the rest of the fixture and the
            // tests work through that object.
            contact = db->Add(contact);
        });
        // Its line numbers 10 and 20 also occur in "PROF", so a line number identifies an answer
        // only together with the questionnaire code.
        AddQuestionnaire("AUTRE", "Habitudes", {{10, "Question", "Fréquence ?"}, {20, "Answer", "Souvent"}});
        AddQuestionnaire("PROF", "Profil client",
                         {{10, "Question", "Sport ?"},
                          {20, "Answer", "Oui"},
                          {30, "Answer", "Non"},
                          {40, "Question", "Loisirs", true},
                          {50, "Answer", "Lecture"},
                          {60, "Answer", "Musique"},
                          {70, "Question", "Segment", false, true},
                          {80, "Answer", "A"}});
    }

    void AddQuestionnaire(const char* code, const char* description, const std::vector<LineSpec>& lines)
    {
        db->Write([&] {
            auto q = std::make_shared<Questionnaire>();
            q->Id = NewGuid();
            q->Code = code;
            q->Description = description;
            // Stored out of order: the panels follow the line numbers.
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                auto line = std::make_shared<QuestionnaireLine>();
                line->Id = NewGuid();
                line->ProfileQuestionnaireCode = code;
                line->LineNo = it->no;
                line->Type = it->type;
                line->Description = it->text;
                line->MultipleAnswer = it->multiple;
                line->AutoContactClassification = it->automatic;
                q->questionnaireLines.push_back(db->Add(line));
            }
            db->Add(q);
        });
    }

    // A downloaded answer (or one made at the till with `toPost`) of the contact.
    std::shared_ptr<ContactProfileAnswer> AddAnswer(const char* code, int lineNo, bool toPost = false,
                                                    bool toDelete = false, QString contactKey = {})
    {
        auto answer = std::make_shared<ContactProfileAnswer>();
        answer->Id = NewGuid();
        // An empty key means the contact's current number; a test passes another key to file the
        // answer under that number instead.
        answer->ContactNo = contactKey.isEmpty() ? contact->No : contactKey;
        answer->ProfileQuestionnaireCode = code;
        answer->LineNo = lineNo;
        answer->ToPost = toPost;
        answer->ToDelete = toDelete;
        db->Write([&] { answer = db->Add(answer); });
        return answer;
    }

    // The reader: counts its calls, answers `readSucceeds`, stores `serverAnswers` on success.
    ContactQuestionnaryVM::AnswerReader Reader()
    {
        // Only `this` is captured, so the fixture must outlive any view model holding the reader.
        // Both settings are read at each call, not when the reader is built.
        return [this](QString contactNo) -> QCoro::Task<BaseResult> {
            // Recorded before the failure check, so failed reads are counted too.
            readFor.push_back(contactNo);
            if (!readSucceeds) co_return BaseResult{false, QStringLiteral("offline")};
            // Each successful call adds the answers again under new Ids.
            for (int lineNo : serverAnswers) AddAnswer("PROF", lineNo);
            co_return BaseResult{true, QString()};
        };
    }

    std::unique_ptr<ContactQuestionnaryVM> Load(const char* code)
    {
        auto vm = std::make_unique<ContactQuestionnaryVM>(QString::fromUtf8(code), Reader());
        RunTask(vm->SetCurrentContact(contact->Id));
        return vm;
    }

    // Initialised before the constructor body runs, which already writes through it.
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::shared_ptr<Contact> contact;
    bool readSucceeds = true;
    std::vector<int> serverAnswers;
    std::vector<QString> readFor;
};
