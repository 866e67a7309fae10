/*
 * Stores questionnaires, their lines and the answers of contacts, and builds the answers' upload
 * text. An answer may be filed under the contact's number or its id, so reading, sending and
 * removing all start from the same key list and stop early when it is empty. Reading and removing
 * use the caller's database handle, while the upload text is read through the shared one.
 */
#include "Questionnaire.h"

#include "ORCRealmConfig.h"
#include "Query.h"
#include "Schema.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using Store::Field;

const Store::ClassInfo& QuestionnaireLine::Class()
{
    using C = QuestionnaireLine;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("QuestionnaireLine")
        .Key(&C::Id, "Id", "id")
        .Field(&C::ProfileQuestionnaireCode, "ProfileQuestionnaireCode", "profileQuestionnaireCode")
        .Field(&C::LineNo, "LineNo", "lineNo")
        .Field(&C::Type, "Type", "type")
        .Field(&C::Description, "Description", "description")
        .Field(&C::MultipleAnswer, "MultipleAnswer", "multipleAnswer")
        .Field(&C::AutoContactClassification, "AutoContactClassification", "autoContactClassification")
        .Build();
    // clang-format on
    return info;
}

const Store::ClassInfo& Questionnaire::Class()
{
    using C = Questionnaire;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("Questionnaire")
        .Key(&C::Id, "Id", "id")
        .Field(&C::Code, "Code", "code")
        .Field(&C::Description, "Description", "description")
        .Field(&C::ContactType, "ContactType", "contactType")
        .Field(&C::questionnaireLines, "questionnaireLines", "questionnaireLines")
        .Build();
    // clang-format on
    return info;
}

// Links that resolve to no line are skipped, so the result can be shorter than questionnaireLines.
// The stored list keeps its own order.
std::vector<std::shared_ptr<QuestionnaireLine>> Questionnaire::OrderedLines() const
{
    std::vector<std::shared_ptr<QuestionnaireLine>> lines;
    for (const auto& link : questionnaireLines)
        if (auto line = link.Shared()) lines.push_back(std::move(line));
    // Stable, so lines with equal numbers keep their list order: 20000, 10000a, 10000b becomes
    // 10000a, 10000b, 20000.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a->LineNo < b->LineNo; });
    return lines;
}

// ContactNo is indexed because the three lookups below filter on it. QuestionLineNo, ToPost and
// ToDelete have no exchanged name and stay on the till.
const Store::ClassInfo& ContactProfileAnswer::Class()
{
    using C = ContactProfileAnswer;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("ContactProfileAnswer")
        .Key(&C::Id, "Id", "id")
        .Field(&C::ContactNo, "ContactNo", "contactNo", Store::Indexed)
        .Field(&C::ProfileQuestionnaireCode, "ProfileQuestionnaireCode", "profileQuestionnaireCode")
        .Field(&C::LineNo, "LineNo", "lineNo")
        .Local(&C::QuestionLineNo, "QuestionLineNo")
        .Local(&C::ToPost, "ToPost")
        .Local(&C::ToDelete, "ToDelete")
        .Build();
    // clang-format on
    return info;
}

namespace {

// Drops null and empty texts, so a contact without a number is searched by its id alone. Without
// this, an empty key would match answers whose ContactNo is empty.
std::vector<QString> Keys(const QString& contactNo, const QString& contactId)
{
    std::vector<QString> keys;
    for (const QString& key : {contactNo, contactId})
        if (!key.isEmpty()) keys.push_back(key);
    return keys;
}

} // namespace

// Answers marked ToDelete are included, unlike in the upload text; callers that want only current
// ones must filter.
std::vector<std::shared_ptr<ContactProfileAnswer>> ContactProfileAnswer::OfContact(Store::Database& db,
                                                                                   const QString& contactNo,
                                                                                   const QString& contactId)
{
    const auto keys = Keys(contactNo, contactId);
    if (keys.empty()) return {};
    return db.All<ContactProfileAnswer>().Where(Field(&ContactProfileAnswer::ContactNo).In(keys)).ToList();
}

// ToPost is not tested, so downloaded answers are sent along with those made at the till: the text
// is the full current set, not a list of changes.
QString ContactProfileAnswer::GetContactProfileAnswerPayload(const QString& contactNo, const QString& contactId)
{
    const auto keys = Keys(contactNo, contactId);
    if (keys.empty()) return QStringLiteral("");
    using A = ContactProfileAnswer;
    const auto answers = ORCRealmConfig::realm()
                             ->All<A>()
                             .Where(Field(&A::ContactNo).In(keys) && Field(&A::ToDelete) == false)
                             .OrderBy(&A::ProfileQuestionnaireCode)
                             .OrderBy(&A::LineNo)
                             .ToList();
    // With no current answers the result is an empty text rather than "[]", the same as for a
    // contact without keys.
    if (answers.empty()) return QStringLiteral("");
    // The ordered variant keeps members as inserted; the plain json type would sort lineNo first.
    // One answer gives [{"profileQuestionnaireCode":"Q1","lineNo":20000}].
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (const auto& answer : answers)
        payload.push_back(
            {{"profileQuestionnaireCode", answer->ProfileQuestionnaireCode.toStdString()}, {"lineNo", answer->LineNo}});
    return QString::fromStdString(payload.dump());
}

// Removes by key alone, so answers still waiting to be sent go too.
void ContactProfileAnswer::RemoveProfileAnswers(Store::Database& db, const QString& contactNo, const QString& contactId)
{
    const auto keys = Keys(contactNo, contactId);
    if (keys.empty()) return;
    db.All<ContactProfileAnswer>().Where(Field(&ContactProfileAnswer::ContactNo).In(keys)).Remove();
}

std::vector<const Store::ClassInfo*> QuestionnaireClasses()
{
    return Store::Classes<Questionnaire, QuestionnaireLine, ContactProfileAnswer>();
}
