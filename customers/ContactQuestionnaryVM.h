#pragma once
// The profile questionnaires of one contact, as panels that QML renders: the questionnaire tab of
// the customer card (every questionnaire, collapsed) and the check before printing at ticket
// validation (one questionnaire, expanded, only the questions not answered yet, without the
// automatic-classification questions).
//
// The panels are a tree model: questionnaires at the top, under each its elements in order (a
// question's text, then the group of its answers), under each answer group its answers.
// Ticking an answer records it at once as a local answer waiting to be sent with the contact.
//
// Safe forms: opening the panels changes nothing; the contact is marked to be sent only when one
// of its answers changes. When the contact's answers could not be read from Business Central
// (and none is stored), the answers are shown read-only and no question is due, because the
// answers travel as the contact's full set and a partial set would replace those stored there.

#include "BaseViewModel.h"
#include "Questionnaire.h"
#include "RecordSupport.h"

#include <QAbstractItemModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

// Where an answer control stands in its questionnaire.
struct AnswerTag {
    QString QuestionnaireCode;
    int QuestionLineNo = -1;
    int AnswerLineNo = 0;
    bool QuestionMultipleAnswer = false;
};

// One answer while the controls are being built.
struct QAnswerItem {
    QString Content;
    bool IsChecked = false;
    AnswerTag Tag;
};

class QuestionnaryTreeModel : public QAbstractItemModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ContactQuestionnaryVM")
public:
    enum class Kind { Panel, Question, CheckBoxes, RadioButtons, Answer };
    enum Roles {
        KindRole = Qt::UserRole + 1, // "panel", "question", "checkboxes", "radiobuttons", "answer"
        TextRole,                    // the panel's title, the question's text, the answer's content
        ShownRole,                   // false: collapsed
        EnabledRole,                 // answers may be changed
        CheckedRole,                 // an answer is ticked
        ExpandedRole,                // a panel starts expanded
        GroupNameRole                // the radio group's name
    };
    struct Node {
        Kind kind = Kind::Panel;
        QString text;
        bool shown = true;
        bool enabled = true;
        bool checked = false;
        bool expanded = false;
        QString groupName;
        AnswerTag tag;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    explicit QuestionnaryTreeModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void Reset(std::vector<std::unique_ptr<Node>> panels);
    const std::vector<std::unique_ptr<Node>>& Panels() const { return panels_; }
    const Node* NodeAt(const QModelIndex& index) const;
    // Sets the ticked state of the answer at `index` (and, in a radio group, unticks the others).
    void SetChecked(const QModelIndex& index, bool checked);

private:
    int RowOf(const Node* node) const;
    std::vector<std::unique_ptr<Node>> panels_;
};

class ContactQuestionnaryVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the customer card and the validation")
    Q_PROPERTY(QAbstractItemModel* questionnaryElements READ QuestionnaryElements CONSTANT)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoadingVisibility READ IsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString pivotHeader READ PivotHeader CONSTANT)
    Q_PROPERTY(QString questionnaireCode READ QuestionnaireCode CONSTANT)
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(bool answersReadFailed READ AnswersReadFailed NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasPanels READ HasPanels NOTIFY isLoadingChanged)
public:
    // Reads the answers of the contact numbered `contactNo` from Business Central into the store.
    using AnswerReader = std::function<QCoro::Task<BaseResult>(QString contactNo)>;
    // The program's reader: the current service settings, the filter of that contact.
    static AnswerReader BusinessCentralReader();

    // `questionnaireCode` empty: every questionnaire (the card).
    explicit ContactQuestionnaryVM(QString questionnaireCode, AnswerReader reader = BusinessCentralReader(),
                                   QObject* parent = nullptr);

    // Loads the contact of key `contactId` once: its stored answers, else those read from Business
    // Central; builds the panels, raises onFinishedCheckQuestionEventHandler, ends loading. A key
    // that no single stored contact has loads nothing and raises nothing.
    QCoro::Task<void> SetCurrentContact(QString contactId);

    QAbstractItemModel* QuestionnaryElements() { return &tree_; }
    const QuestionnaryTreeModel& Tree() const { return tree_; }
    bool IsLoading() const { return isLoading_; }
    QString PivotHeader() const { return QStringLiteral("Questionnaire"); }
    QString QuestionnaireCode() const { return questionnaireCode_; }
    QString Title() const { return QStringLiteral("Questionnaire : ") + questionnaireCode_; }
    bool HasQuestionToAnswer() const { return hasQuestionToAnswer_; }
    bool AnswersReadFailed() const { return answersReadFailed_; }
    bool HasPanels() const { return !tree_.Panels().empty(); }
    const std::vector<std::shared_ptr<ContactProfileAnswer>>& ContactAnswers() const { return contactAnswers_; }

    // An answer control was ticked or unticked (a check box's click, a radio button's selection).
    Q_INVOKABLE void setAnswer(const QModelIndex& answer, bool checked);
    // Records the change of one answer in one write transaction.
    void UpdateContactProfilAnswers(const AnswerTag& answerTag, bool ischecked);

Q_SIGNALS:
    void onFinishedCheckQuestionEventHandler(QObject* sender, bool hasQuestionToAnswer);
    void isLoadingChanged();

private:
    void InitQuestionnaries();
    void AddAnswers(QuestionnaryTreeModel::Node& stack, std::vector<QAnswerItem>& chkItems,
                    std::vector<QAnswerItem>& rbtnItems, bool responsesEnabled);
    void RefreshData();

    QString questionnaireCode_;
    AnswerReader reader_;
    QuestionnaryTreeModel tree_;
    std::vector<std::shared_ptr<ContactProfileAnswer>> contactAnswers_;
    QString contactId_;
    QString contactNo_;
    bool isLoading_ = true;
    bool hasQuestionToAnswer_ = false;
    bool answersReadFailed_ = false;
    bool loaded_ = false;
};
