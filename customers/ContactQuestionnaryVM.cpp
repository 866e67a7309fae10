/*
 * Loads one contact's stored profile answers, reading them through the reader when there are none,
 * and turns the questionnaire lines into a tree of panels, questions, answer groups and answers
 * for QML. SetCurrentContact must run first: it fills the contact's keys and answers, from which
 * InitQuestionnaries and AddAnswers build the nodes. After that, setAnswer changes the tree and
 * then the store. A non-empty questionnaire code selects check mode, in which answered questions
 * are hidden. A failed read disables the answers, blocks recording and leaves no question due.
 */
#include "ContactQuestionnaryVM.h"

#include "CashRegister.h"
#include "Contact.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "QuestionnaireSync.h"
#include "ServiceSettings.h"

#include <algorithm>

using Store::Field;
using Node = QuestionnaryTreeModel::Node;
using Kind = QuestionnaryTreeModel::Kind;

// ---- the tree ----

QModelIndex QuestionnaryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Each index carries a raw pointer to its Node, which the parent's `children` or `panels_`
    // owns, so it is usable only until the next Reset. A row or column out of range gives an
    // invalid index, which QML and Qt take as no item.
    if (column != 0 || row < 0) return {};
    const auto& siblings = parent.isValid() ? static_cast<Node*>(parent.internalPointer())->children : panels_;
    if (row >= int(siblings.size())) return {};
    return createIndex(row, 0, siblings[std::size_t(row)].get());
}

int QuestionnaryTreeModel::RowOf(const Node* node) const
{
    // Panels have no parent node, so their siblings are the top-level list. The row is searched
    // rather than stored in the node.
    const auto& siblings = node->parent ? node->parent->children : panels_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node) return int(i);
    return -1;
}

QModelIndex QuestionnaryTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return {};
    const Node* parentNode = static_cast<Node*>(child.internalPointer())->parent;
    if (!parentNode) return {};
    return createIndex(RowOf(parentNode), 0, const_cast<Node*>(parentNode));
}

int QuestionnaryTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return int(panels_.size());
    // By Qt's convention for tree models, only column 0 has children.
    if (parent.column() != 0) return 0;
    return int(static_cast<Node*>(parent.internalPointer())->children.size());
}

const Node* QuestionnaryTreeModel::NodeAt(const QModelIndex& index) const
{
    // An index of another model is refused, because its internal pointer would not be a Node.
    return index.isValid() && index.model() == this ? static_cast<const Node*>(index.internalPointer()) : nullptr;
}

QVariant QuestionnaryTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = NodeAt(index);
    if (!node) return {};
    switch (role) {
    case KindRole:
        switch (node->kind) {
        case Kind::Panel: return QStringLiteral("panel");
        case Kind::Question: return QStringLiteral("question");
        case Kind::CheckBoxes: return QStringLiteral("checkboxes");
        case Kind::RadioButtons: return QStringLiteral("radiobuttons");
        case Kind::Answer: return QStringLiteral("answer");
        }
        return {};
    case Qt::DisplayRole:
    case TextRole: return node->text;
    case ShownRole: return node->shown;
    case EnabledRole: return node->enabled;
    case CheckedRole: return node->checked;
    case ExpandedRole: return node->expanded;
    case GroupNameRole: return node->groupName;
    default: return {};
    }
}

QHash<int, QByteArray> QuestionnaryTreeModel::roleNames() const
{
    return {{KindRole, "kind"},       {TextRole, "text"},         {ShownRole, "shown"},        {EnabledRole, "enabled"},
            {CheckedRole, "checked"}, {ExpandedRole, "expanded"}, {GroupNameRole, "groupName"}};
}

void QuestionnaryTreeModel::Reset(std::vector<std::unique_ptr<Node>> panels)
{
    // Assigning `panels_` destroys the old nodes, so it must stand between the begin and end
    // calls, which make views drop their indexes into them.
    beginResetModel();
    panels_ = std::move(panels);
    endResetModel();
}

void QuestionnaryTreeModel::SetChecked(const QModelIndex& index, bool checked)
{
    auto* node = const_cast<Node*>(NodeAt(index));
    if (!node || node->kind != Kind::Answer || !node->parent) return;
    const QModelIndex group = index.parent();
    // Only ticking a radio answer affects its siblings; unticking one leaves the others as they
    // are. With three radio answers and the second ticked, ticking the third sets the second to
    // false and the third to true, and two dataChanged signals go out.
    const bool exclusive = node->parent->kind == Kind::RadioButtons && checked;
    for (std::size_t i = 0; i < node->parent->children.size(); ++i) {
        Node* sibling = node->parent->children[i].get();
        const bool value = sibling == node ? checked : (exclusive ? false : sibling->checked);
        if (sibling->checked == value) continue;
        // The value is set before its signal, so a control that reacts by calling setAnswer with
        // the same state is ignored there.
        sibling->checked = value;
        const QModelIndex at = this->index(int(i), 0, group);
        Q_EMIT dataChanged(at, at, {CheckedRole});
    }
}

// ---- the view model ----

ContactQuestionnaryVM::AnswerReader ContactQuestionnaryVM::BusinessCentralReader()
{
    return [](QString contactNo) -> QCoro::Task<BaseResult> {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) co_return BaseResult{false, QStringLiteral("No service settings")};
        // The copy lives in the coroutine's frame, so the read does not depend on the settings
        // object while it is suspended.
        const ServiceSettings copy = *settings;
        const QString filter = ContactProfileAnswerSync::ContactFilter(contactNo);
        co_return co_await ContactProfileAnswerSync::Read(copy, QString(), filter, nullptr);
    };
}

ContactQuestionnaryVM::ContactQuestionnaryVM(QString questionnaireCode, AnswerReader reader, QObject* parent)
    : BaseViewModel(parent), questionnaireCode_(std::move(questionnaireCode)), reader_(std::move(reader))
{
}

QCoro::Task<void> ContactQuestionnaryVM::SetCurrentContact(QString contactId)
{
    if (loaded_) co_return;
    // Set before the first suspension, so a second call made while the answers are being read
    // returns at once. It also stays set when the contact is not found: one view model serves one
    // load.
    loaded_ = true;
    auto db = ORCRealmConfig::realm();
    const auto contacts = db->All<Contact>().Where(Field(&Contact::Id) == contactId).ToList();
    if (contacts.size() != 1) {
        isLoading_ = false;
        Q_EMIT isLoadingChanged();
        co_return;
    }
    contactId_ = contacts.front()->Id;
    contactNo_ = contacts.front()->No;
    // Nothing is written here: only a changed answer marks the contact to be sent.
    if (ContactProfileAnswer::OfContact(*db, contactNo_, contactId_).empty() && !contactNo_.isEmpty() && reader_) {
        const QString contactNo = contactNo_;
        const BaseResult read = co_await reader_(contactNo);
        // A failed read is remembered before the panels are built, because AddAnswers needs it to
        // disable the answers and to leave no question due.
        answersReadFailed_ = !read.success;
    }
    // The store is opened again after the await, and the answers are queried again because the
    // reader delivers them into the store, not as a result.
    db = ORCRealmConfig::realm();
    contactAnswers_ = ContactProfileAnswer::OfContact(*db, contactNo_, contactId_);
    InitQuestionnaries();
    // Raised after the panels are built, when the flag is final, but before loading ends, so a
    // listener still sees IsLoading() true.
    Q_EMIT onFinishedCheckQuestionEventHandler(this, hasQuestionToAnswer_);
    isLoading_ = false;
    RefreshData();
}

void ContactQuestionnaryVM::RefreshData()
{
    OnPropertyChanged(QStringLiteral("QuestionnaryElements"));
    OnPropertyChanged(QStringLiteral("isLoading"));
    OnPropertyChanged(QStringLiteral("isLoadingVisibility"));
}

void ContactQuestionnaryVM::InitQuestionnaries()
{
    auto db = ORCRealmConfig::realm();
    const bool check = !questionnaireCode_.isEmpty();
    std::vector<std::shared_ptr<Questionnaire>> questionnaires;
    if (check) {
        questionnaires = db->All<Questionnaire>().Where(Field(&Questionnaire::Code) == questionnaireCode_).ToList();
    } else {
        questionnaires = db->All<Questionnaire>().OrderBy(&Questionnaire::Code).ToList();
        const auto selected = CashRegister::GetCashRegisterSelected();
        const QString first = selected ? selected->profileQuestionnaireCode : QString();
        // Brings the selected cash register's questionnaire to the front and keeps the others in
        // code order: A, B, C with B preferred becomes B, A, C. With no preferred code the order
        // is unchanged.
        std::stable_partition(questionnaires.begin(), questionnaires.end(),
                              [&](const auto& q) { return !first.isEmpty() && q->Code == first; });
    }

    std::vector<std::unique_ptr<Node>> panels;
    for (const auto& questionnaire : questionnaires) {
        const auto lines = questionnaire->OrderedLines();
        if (lines.empty()) continue;
        auto panel = std::make_unique<Node>();
        panel->kind = Kind::Panel;
        panel->text = questionnaire->Description;
        panel->expanded = check;

        // Answers are gathered until the next question line closes the question, so these
        // variables describe the question still open.
        int questionLineNo = -1;
        bool multiple = false;
        const QuestionnaireLine* previous = nullptr;
        bool skip = false;
        std::vector<QAnswerItem> chkItems;
        std::vector<QAnswerItem> rbtnItems;
        // Reads `previous` when called, so it must be evaluated before `previous` moves to the new
        // question. Automatically classified questions get disabled answers.
        const auto enabled = [&] { return previous != nullptr && !previous->AutoContactClassification; };

        for (const auto& line : lines) {
            if (line->IsQuestion()) {
                // In check mode the question and the answers after it are left out. The answers
                // gathered for the question before it stay pending and are added at the next kept
                // question or after the loop.
                if (line->AutoContactClassification && check) {
                    skip = true;
                    continue;
                }
                // Closes the preceding question before the new one is added, because AddAnswers
                // takes the panel's last child as the question its answers belong to.
                AddAnswers(*panel, chkItems, rbtnItems, enabled());
                questionLineNo = line->LineNo;
                multiple = line->MultipleAnswer;
                previous = line.get();
                skip = false;
                auto question = std::make_unique<Node>();
                question->kind = Kind::Question;
                question->text = line->Description;
                question->parent = panel.get();
                panel->children.push_back(std::move(question));
            } else if (line->IsAnswer() && !skip) {
                std::vector<std::shared_ptr<ContactProfileAnswer>> stored;
                for (const auto& answer : contactAnswers_)
                    if (answer->LineNo == line->LineNo && answer->ProfileQuestionnaireCode == questionnaire->Code
                        && !answer->ToDelete)
                        stored.push_back(answer);
                // Recording a radio answer finds the question's other answers by QuestionLineNo,
                // so the stored number is aligned with the question this line now stands under.
                if (!stored.empty() && stored.front()->QuestionLineNo != questionLineNo)
                    db->Write([&] { stored.front()->QuestionLineNo = questionLineNo; });
                QAnswerItem item;
                item.Content = line->Description;
                // Ticked on exactly one stored answer not marked for deletion; none or several
                // show as unticked.
                item.IsChecked = stored.size() == 1;
                item.Tag = AnswerTag{questionnaire->Code, questionLineNo, line->LineNo, multiple};
                (multiple ? chkItems : rbtnItems).push_back(std::move(item));
            }
        }
        // No question line follows the last question, so its answers are added here.
        AddAnswers(*panel, chkItems, rbtnItems, enabled());
        panels.push_back(std::move(panel));
    }
    tree_.Reset(std::move(panels));
}

void ContactQuestionnaryVM::AddAnswers(Node& stack, std::vector<QAnswerItem>& chkItems,
                                       std::vector<QAnswerItem>& rbtnItems, bool responsesEnabled)
{
    const bool check = !questionnaireCode_.isEmpty();
    const auto ticked = [](const std::vector<QAnswerItem>& items) {
        return std::any_of(items.begin(), items.end(), [](const QAnswerItem& item) { return item.IsChecked; });
    };
    const bool anyTicked = ticked(chkItems) || ticked(rbtnItems);
    if (check && anyTicked && !stack.children.empty()) stack.children.back()->shown = false;
    if (!stack.children.empty() && stack.children.back()->shown && (!chkItems.empty() || !rbtnItems.empty())
        && !answersReadFailed_)
        hasQuestionToAnswer_ = true;

    // MultipleAnswer is fixed for a question, so only one of the lists is filled. A question
    // without answers gets no group.
    const bool checkBoxes = !chkItems.empty();
    auto& items = checkBoxes ? chkItems : rbtnItems;
    if (!items.empty()) {
        auto group = std::make_unique<Node>();
        group->kind = checkBoxes ? Kind::CheckBoxes : Kind::RadioButtons;
        group->enabled = responsesEnabled && !answersReadFailed_;
        group->shown = !(check && ticked(items));
        group->groupName = items.front().Tag.QuestionnaireCode + QString::number(items.front().Tag.QuestionLineNo);
        group->parent = &stack;
        for (const auto& item : items) {
            auto answer = std::make_unique<Node>();
            answer->kind = Kind::Answer;
            answer->text = item.Content;
            answer->checked = item.IsChecked;
            answer->enabled = group->enabled;
            answer->tag = item.Tag;
            // The parent pointer stays valid when the group is moved into the panel, since moving
            // a unique_ptr does not move the Node.
            answer->parent = group.get();
            group->children.push_back(std::move(answer));
        }
        stack.children.push_back(std::move(group));
    }
    // The caller's lists are emptied for the next question.
    chkItems = {};
    rbtnItems = {};
}

void ContactQuestionnaryVM::setAnswer(const QModelIndex& answer, bool checked)
{
    const Node* node = tree_.NodeAt(answer);
    if (!node || node->kind != Kind::Answer || !node->enabled || node->checked == checked) return;
    // Copied before SetChecked, whose signals run other code, so that recording does not depend on
    // the node.
    const AnswerTag tag = node->tag;
    tree_.SetChecked(answer, checked);
    UpdateContactProfilAnswers(tag, checked);
}

void ContactQuestionnaryVM::UpdateContactProfilAnswers(const AnswerTag& answerTag, bool ischecked)
{
    // Checked here too, because this method is public and can be called without setAnswer. The
    // contact key is empty until a contact is loaded.
    if (contactId_.isEmpty() || answersReadFailed_) return;
    using A = ContactProfileAnswer;
    auto db = ORCRealmConfig::realm();
    // A contact without a number has its answers kept under its Id.
    const QString key = contactNo_.isEmpty() ? contactId_ : contactNo_;
    const auto lineAnswers = [&] {
        return db->All<A>()
            .Where(Field(&A::ContactNo) == key && Field(&A::ProfileQuestionnaireCode) == answerTag.QuestionnaireCode
                   && Field(&A::LineNo) == answerTag.AnswerLineNo)
            .ToList();
    };
    const auto clear = [&](const std::shared_ptr<A>& answer) {
        // An answer still waiting to be sent is simply removed; any other is kept and marked, so
        // that its deletion can travel with the contact.
        if (answer->ToPost) db->Remove(answer);
        else answer->ToDelete = true;
    };
    db->Write([&] {
        if (ischecked) {
            if (!answerTag.QuestionMultipleAnswer)
                for (const auto& answer :
                     db->All<A>()
                         .Where(Field(&A::ContactNo) == key
                                && Field(&A::ProfileQuestionnaireCode) == answerTag.QuestionnaireCode
                                && Field(&A::QuestionLineNo) == answerTag.QuestionLineNo)
                         .ToList())
                    clear(answer);
            if (const auto existing = lineAnswers(); !existing.empty()) {
                // Reusing the record avoids a duplicate, which would show the answer as unticked
                // at the next load.
                existing.front()->ToDelete = false;
            } else {
                auto answer = std::make_shared<A>();
                answer->Id = NewGuid();
                answer->ContactNo = key;
                answer->LineNo = answerTag.AnswerLineNo;
                answer->QuestionLineNo = answerTag.QuestionLineNo;
                answer->ProfileQuestionnaireCode = answerTag.QuestionnaireCode;
                answer->ToPost = true;
                db->Add(answer);
            }
        } else if (const auto existing = lineAnswers(); !existing.empty()) {
            clear(existing.front());
        }
        // The answers travel with the contact: a change marks it to be sent.
        if (auto contact = db->Find<Contact>(contactId_)) contact->toPost = true;
    });
    // Refreshes the cached answers after the transaction; the tree is not rebuilt, as setAnswer
    // has already updated it.
    contactAnswers_ = ContactProfileAnswer::OfContact(*db, contactNo_, contactId_);
}
