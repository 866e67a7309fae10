#pragma once
// The customer profile questionnaires downloaded from Business Central (questions with their
// predefined answers) and the answers each contact ticked. Answers made at the till wait to be
// sent inside the contact's upload, as the JSON text of GetContactProfileAnswerPayload. The
// downloads and the read of a contact's answers are the synchronisation's (QuestionnaireSync).

#include "Database.h"
#include "EnumDescription.h"

#include <QString>

#include <memory>
#include <vector>

enum class QuestionnaireLineTypes { Question = 0, Answer = 1 };
TILL_ENUM_MEMBERS(QuestionnaireLineTypes, {QuestionnaireLineTypes::Question, "Question"},
                  {QuestionnaireLineTypes::Answer, "Answer"});

// A question or an answer; an answer belongs to the nearest question before it in LineNo order.
struct QuestionnaireLine : Store::Object {
    QString Id;
    QString ProfileQuestionnaireCode;
    int LineNo = 0;
    QString Type; // a QuestionnaireLineTypes member name
    QString Description;
    bool MultipleAnswer = false;            // on a question: several answers may be ticked
    bool AutoContactClassification = false; // on a question: Business Central sets the answer

    static const Store::ClassInfo& Class();
    bool IsQuestion() const { return Type == GetEnumName(QuestionnaireLineTypes::Question); }
    bool IsAnswer() const { return Type == GetEnumName(QuestionnaireLineTypes::Answer); }
};

struct Questionnaire : Store::Object {
    QString Id;
    QString Code;
    QString Description;
    QString ContactType;
    Store::List<QuestionnaireLine> questionnaireLines;

    static const Store::ClassInfo& Class();
    // The lines in LineNo order (a new list).
    std::vector<std::shared_ptr<QuestionnaireLine>> OrderedLines() const;
};

// One ticked answer of one contact.
struct ContactProfileAnswer : Store::Object {
    QString Id;        // Business Central's for downloaded answers, a new GUID for the till's
    QString ContactNo; // the contact's No; its Id while it has no number
    QString ProfileQuestionnaireCode;
    int LineNo = 0;         // the answer line
    int QuestionLineNo = 0; // local: the question the answer belongs to
    bool ToPost = false;    // local: made at the till, Business Central has not seen it
    bool ToDelete = false;  // local: unticked at the till; it no longer counts

    static const Store::ClassInfo& Class();

    // The stored answers filed under `contactNo` or `contactId` (empty keys match nothing).
    static std::vector<std::shared_ptr<ContactProfileAnswer>> OfContact(Store::Database& db, const QString& contactNo,
                                                                        const QString& contactId);
    // The contact's current answers as one compact JSON array of {"profileQuestionnaireCode",
    // "lineNo"}, ordered by code then line number; "" when it has none.
    static QString GetContactProfileAnswerPayload(const QString& contactNo, const QString& contactId);
    // Inside the open write transaction of `db`: removes the answers filed under the contact.
    static void RemoveProfileAnswers(Store::Database& db, const QString& contactNo, const QString& contactId);
};
