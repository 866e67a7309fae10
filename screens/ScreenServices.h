#pragma once
// What the screens ask of the context to reach one another without knowing each other's
// classes.

#include "Context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class IOrderPage;

// The payment screen shown in an order screen's key frame: its view model for the order
// screen's ticket. Provided by the composition root from the payment screen.
using PaymentPageMaker = ServiceFunction<struct PaymentPageMakerTag, std::shared_ptr<QObject>(IOrderPage& orderPage)>;

class IReceipt;

// The receipt pane of an order screen for a document (ticket or quote): a view model that is
// also the order screen's IReceiptPage. Provided by the composition root from the panes.
using ReceiptPaneMaker = ServiceFunction<
    struct ReceiptPaneMakerTag, std::shared_ptr<QObject>(std::shared_ptr<IReceipt> document, IOrderPage& orderPage)>;

// The customer questionnaire of a validation: looks for the questions the contact `contactId`
// still has to answer in the questionnaire `questionnaireCode` (under the busy dialog), shows
// the questionnaire dialog when there are some, and completes when the step is over (no
// question, the dialog answered or closed). `stillWanted` answers whether the screen that asked
// is still there once the answers are read: no dialog is shown over the page the user went to.
// Provided by the composition root from the questionnaires.
using ProfileQuestionnaireStep = ServiceFunction<struct ProfileQuestionnaireStepTag,
                                                 QCoro::Task<void>(QString questionnaireCode, QString contactId,
                                                                   std::function<bool()> stillWanted)>;

// The screens' services: the ticket lists, the order screen and its receipt pane in the content
// frame (the shell's, provided before), the payment screen, and the customer screen opened with
// the main page.
void ProvideScreenServices(Context& context);
