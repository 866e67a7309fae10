/*
 * Supplies the contact hooks and runs the questionnaire step: the check loads a contact's answers
 * under the busy dialog, a signal from the view model reports whether a question is due, and the
 * same view model is then handed to the dialog.
 */
#include "Questionnaires.h"

#include "CashRegister.h"
#include "ContactQuestionnaryVM.h"
#include "ORCRealmConfig.h"
#include "Questionnaire.h"
#include "ToolsDialogs.h"

namespace Questionnaires {

std::shared_ptr<ContactHooks> ContactAnswerHooks()
{
    auto hooks = std::make_shared<ContactHooks>();
    hooks->GetContactProfileAnswerPayload = ContactProfileAnswer::GetContactProfileAnswerPayload;
    hooks->RemoveProfileAnswers = ContactProfileAnswer::RemoveProfileAnswers;
    return hooks;
}

QUrl QuestionnaryDialogSource()
{
    return QUrl(QStringLiteral("qrc:/Till/Customers/QuestionnaryDialog.qml"));
}

QCoro::Task<void> ShowQuestionnaryDialog(std::shared_ptr<ContactQuestionnaryVM> vm)
{
    const auto host = Tools::DialogHost();
    if (!host) co_return;
    ContentDialogRequest request{QuestionnaryDialogSource(), ContentDialogTypes::questionnary, vm};
    co_await host->ShowContentDialog(std::move(request));
}

QCoro::Task<void> CheckProfileQuestionnaire(QString questionnaireCode, QString contactId,
                                            std::function<bool()> stillWanted)
{
    if (questionnaireCode.isEmpty() || contactId.isEmpty()) co_return;
    // The walk-in customer answers no questionnaire.
    const auto selected = CashRegister::GetCashRegisterSelected();
    const auto contact = ORCRealmConfig::realm()->Find<Contact>(contactId);
    // Both numbers may be empty, which would make them equal; the isEmpty test keeps a contact
    // without a number from passing for the walk-in customer.
    if (selected && contact && !contact->No.isEmpty() && contact->No == selected->defaultContactNo) co_return;
    auto vm = std::make_shared<ContactQuestionnaryVM>(questionnaireCode);
    // Shared with the signal handler, which holds its own reference and so never writes to a dead
    // local.
    auto due = std::make_shared<bool>(false);
    QObject::connect(vm.get(), &ContactQuestionnaryVM::onFinishedCheckQuestionEventHandler,
                     [due](QObject*, bool hasQuestionToAnswer) { *due = hasQuestionToAnswer; });
    Tools::DisplaySync(Tools::Syncing, QStringLiteral("Recherche des réponses au questionnaire..."));
    // The exception is kept aside so that the busy dialog is closed on success and on failure
    // alike, before the error goes on to the caller.
    std::exception_ptr failure;
    try {
        co_await vm->SetCurrentContact(contactId);
    } catch (...) {
        failure = std::current_exception();
    }
    Tools::HideSync();
    if (failure) std::rethrow_exception(failure);
    // Asked only after the wait, since the screen may have gone in the meantime.
    if (*due && (!stillWanted || stillWanted())) co_await ShowQuestionnaryDialog(vm);
}

} // namespace Questionnaires
