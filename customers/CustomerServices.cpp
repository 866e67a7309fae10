#include "CustomerServices.h"

#include "Questionnaires.h"

void ProvideCustomerServices(Context& context)
{
    context.Provide(Questionnaires::ContactAnswerHooks());
}
