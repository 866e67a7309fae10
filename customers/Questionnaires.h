#pragma once
// What the customers' library offers the rest of the till about questionnaires: the contacts'
// hooks (the answers' payload and their removal) and the questionnaire step of a validation.

#include "Contact.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class ContactQuestionnaryVM;

namespace Questionnaires {

// The contacts' hooks for the context: the payload of a contact's answers and their removal.
std::shared_ptr<ContactHooks> ContactAnswerHooks();

// The questionnaire dialog's QML file (root: a Controls Dialog with `required property
// ContactQuestionnaryVM viewModel`).
QUrl QuestionnaryDialogSource();

// Shows the questionnaire dialog over `vm` through the window's dialog layer and completes when
// it closes (at once without a window).
QCoro::Task<void> ShowQuestionnaryDialog(std::shared_ptr<ContactQuestionnaryVM> vm);

// The questionnaire step of a validation: under the busy dialog, looks for the questions of
// `questionnaireCode` that the contact `contactId` has not answered; shows the dialog when there
// are some and completes when it closes, at once otherwise (no code, no such questionnaire,
// nothing due, the register's walk-in customer). When `stillWanted` is given and answers false
// once the answers are read (the screen that asked has gone), no dialog is shown.
QCoro::Task<void> CheckProfileQuestionnaire(QString questionnaireCode, QString contactId,
                                            std::function<bool()> stillWanted = {});

} // namespace Questionnaires
