// The questionnaire panels of a contact: what the card and the check before printing show,
// when the answers are read from Business Central, how a tick is recorded, and the payload.
#include "QuestionnaireFixture.h"

#include <QSignalSpy>

namespace {

using Tree = QuestionnaryTreeModel;

// The panels as one text: "Title+:" (expanded) or "Title-:", then each element: a question
// "Q:text", an answer group "R[...]" (radio) or "C[...]" (check boxes) with "*" before a ticked
// answer and "/" after a disabled group; a collapsed element in parentheses.
QString Describe(const Tree& tree)
{
    QStringList panels;
    for (const auto& panel : tree.Panels()) {
        QStringList parts{panel->text + (panel->expanded ? "+:" : "-:")};
        for (const auto& element : panel->children) {
            QString text;
            if (element->kind == Tree::Kind::Question) {
                text = "Q:" + element->text;
            } else {
                QStringList answers;
                for (const auto& answer : element->children) answers << (answer->checked ? "*" : "") + answer->text;
                text = (element->kind == Tree::Kind::RadioButtons ? "R[" : "C[") + answers.join(',') + "]"
                    + (element->enabled ? "" : "/");
            }
            parts << (element->shown ? text : "(" + text + ")");
        }
        panels << parts.join(' ');
    }
    return panels.join(" | ");
}

// The answer node of the text `text`, as a model index.
QModelIndex AnswerIndex(const Tree& tree, const QString& text)
{
    for (int p = 0; p < tree.rowCount(); ++p) {
        const QModelIndex panel = tree.index(p, 0);
        for (int e = 0; e < tree.rowCount(panel); ++e) {
            const QModelIndex element = tree.index(e, 0, panel);
            for (int a = 0; a < tree.rowCount(element); ++a) {
                const QModelIndex answer = tree.index(a, 0, element);
                if (tree.data(answer, Tree::TextRole).toString() == text) return answer;
            }
        }
    }
    ADD_FAILURE() << "no answer " << text.toStdString();
    return {};
}

} // namespace

TEST_F(QuestionnaireTest, TheCheckBeforePrintingShowsOnlyWhatIsDue)
{
    struct Case {
        const char* name;
        std::vector<int> stored; // answer lines of PROF stored for the contact
        bool due;
        const char* shown;
    };
    const Case cases[] = {
        {"nothing answered", {}, true, "Profil client+: Q:Sport ? R[Oui,Non] Q:Loisirs C[Lecture,Musique]"},
        {"one question answered", {30}, true, "Profil client+: (Q:Sport ?) (R[Oui,*Non]) Q:Loisirs C[Lecture,Musique]"},
        {"every shown question answered",
         {20, 60},
         false,
         "Profil client+: (Q:Sport ?) (R[*Oui,Non]) (Q:Loisirs) (C[Lecture,*Musique])"},
        {"two answers on one line count as none",
         {20, 20, 50},
         true,
         "Profil client+: Q:Sport ? R[Oui,Non] (Q:Loisirs) (C[*Lecture,Musique])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->Write([&] { db->RemoveAll<ContactProfileAnswer>(); });
        for (int lineNo : c.stored) AddAnswer("PROF", lineNo);
        auto vm = std::make_unique<ContactQuestionnaryVM>(QStringLiteral("PROF"), Reader());
        QSignalSpy finished(vm.get(), &ContactQuestionnaryVM::onFinishedCheckQuestionEventHandler);
        RunTask(vm->SetCurrentContact(contact->Id));
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).value<QObject*>(), vm.get());
        EXPECT_EQ(finished.at(0).at(1).toBool(), c.due);
        EXPECT_EQ(Describe(vm->Tree()), c.shown);
        EXPECT_FALSE(vm->IsLoading());
        EXPECT_EQ(vm->Title(), "Questionnaire : PROF");
    }
}

TEST_F(QuestionnaireTest, TheCardShowsEveryQuestionnaireCollapsedTheRegistersFirst)
{
    serverAnswers = {20};
    const auto vm = Load("");
    EXPECT_EQ(Describe(vm->Tree()),
              "Profil client-: Q:Sport ? R[*Oui,Non] Q:Loisirs C[Lecture,Musique] Q:Segment R[A]/"
              " | Habitudes-: Q:Fréquence ? R[Souvent]");
    EXPECT_EQ(vm->PivotHeader(), "Questionnaire");
}

TEST_F(QuestionnaireTest, TheAnswersAreReadOnlyWhenNoneIsStored)
{
    // A contact with an answer, even one unticked at the till, is never read again.
    AddAnswer("PROF", 20, false, true);
    Load("PROF");
    EXPECT_TRUE(readFor.empty());

    db->Write([&] { db->RemoveAll<ContactProfileAnswer>(); });
    serverAnswers = {20, 50};
    const auto vm = Load("PROF");
    ASSERT_EQ(readFor, std::vector<QString>{"CT1"});
    EXPECT_EQ(vm->ContactAnswers().size(), 2u);
    EXPECT_FALSE(vm->HasQuestionToAnswer());
}

TEST_F(QuestionnaireTest, AFailedReadLeavesTheAnswersUntouchable)
{
    readSucceeds = false;
    const auto vm = Load("PROF");
    EXPECT_TRUE(vm->AnswersReadFailed());
    EXPECT_FALSE(vm->HasQuestionToAnswer()); // nothing can be answered: the validation goes on
    EXPECT_EQ(Describe(vm->Tree()), "Profil client+: Q:Sport ? R[Oui,Non]/ Q:Loisirs C[Lecture,Musique]/");

    vm->setAnswer(AnswerIndex(vm->Tree(), "Oui"), true);
    // Nothing recorded: a payload of the one new answer would replace every answer stored in
    // Business Central.
    EXPECT_EQ(contact->ProfileAnswersPayload(), "");
    EXPECT_FALSE(contact->toPost);
}

TEST_F(QuestionnaireTest, ViewingChangesNothingAndATickMarksTheContact)
{
    AddAnswer("PROF", 20);
    const auto card = Load("");
    Load("PROF");
    EXPECT_FALSE(contact->toPost);

    card->setAnswer(AnswerIndex(card->Tree(), "Lecture"), true);
    EXPECT_TRUE(contact->toPost);
}

TEST_F(QuestionnaireTest, TicksFollowTheAnswerStates)
{
    const auto downloaded = AddAnswer("PROF", 50); // "Lecture"
    const auto vm = Load("");
    const Tree& tree = vm->Tree();
    using A = ContactProfileAnswer;
    const auto stored = [&] {
        QStringList rows;
        for (const auto& a : db->All<A>().OrderBy(&A::LineNo).ToList())
            rows << QString("%1%2%3").arg(a->LineNo).arg(a->ToPost ? "p" : "").arg(a->ToDelete ? "d" : "");
        return rows.join(' ');
    };

    vm->setAnswer(AnswerIndex(tree, "Oui"), true); // made at the till
    EXPECT_EQ(stored(), "20p 50");
    vm->setAnswer(AnswerIndex(tree, "Non"), true); // the other radio answer replaces it
    EXPECT_EQ(stored(), "30p 50");
    EXPECT_EQ(Describe(tree).section(' ', 0, 4), "Profil client-: Q:Sport ? R[Oui,*Non]");
    vm->setAnswer(AnswerIndex(tree, "Lecture"), false); // downloaded, then unticked
    EXPECT_EQ(stored(), "30p 50d");
    EXPECT_EQ(contact->ProfileAnswersPayload(), R"([{"profileQuestionnaireCode":"PROF","lineNo":30}])");
    vm->setAnswer(AnswerIndex(tree, "Lecture"), true); // ticked again
    EXPECT_EQ(stored(), "30p 50");
    EXPECT_EQ(downloaded->ToDelete, false);
    vm->setAnswer(AnswerIndex(tree, "Musique"), true); // several answers on this question
    vm->setAnswer(AnswerIndex(tree, "Non"), false);    // made at the till, then unticked
    EXPECT_EQ(stored(), "50 60p");
}

TEST_F(QuestionnaireTest, ThePayloadCarriesTheFullSetOrderedByCodeThenLine)
{
    EXPECT_EQ(ContactProfileAnswer::GetContactProfileAnswerPayload("CT1", contact->Id), "");
    AddAnswer("PROF", 50);
    AddAnswer("PROF", 20);
    AddAnswer("AUTRE", 20);
    AddAnswer("PROF", 30, false, true);
    EXPECT_EQ(ContactProfileAnswer::GetContactProfileAnswerPayload("CT1", contact->Id),
              R"([{"profileQuestionnaireCode":"AUTRE","lineNo":20},{"profileQuestionnaireCode":"PROF","lineNo":20},)"
              R"({"profileQuestionnaireCode":"PROF","lineNo":50}])");

    // A contact made at the till and not sent yet: its answers are filed under its key.
    db->Write([&] { contact->No = QString(); });
    db->Write([&] { db->RemoveAll<ContactProfileAnswer>(); });
    const auto vm = Load("");
    EXPECT_TRUE(readFor.empty()); // Business Central cannot know it
    vm->setAnswer(AnswerIndex(vm->Tree(), "Oui"), true);
    EXPECT_EQ(db->All<ContactProfileAnswer>().First()->ContactNo, contact->Id);
    EXPECT_EQ(contact->ProfileAnswersPayload(), R"([{"profileQuestionnaireCode":"PROF","lineNo":20}])");
}

TEST_F(QuestionnaireTest, OddQuestionnairesAreShownWithoutMakingAQuestionDue)
{
    // Answers before the first question (disabled), a question without answers, an unknown code.
    AddQuestionnaire("ODD", "Divers",
                     {{5, "Answer", "Orpheline"}, {10, "Question", "Sans réponse"}, {20, "Question", "Dernière"}});
    auto vm = Load("ODD");
    EXPECT_EQ(Describe(vm->Tree()), "Divers+: R[Orpheline]/ Q:Sans réponse Q:Dernière");
    EXPECT_FALSE(vm->HasQuestionToAnswer());

    vm = Load("NONE");
    EXPECT_FALSE(vm->HasPanels());
    EXPECT_FALSE(vm->HasQuestionToAnswer());
}
