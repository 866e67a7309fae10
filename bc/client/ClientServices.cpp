#include "ClientServices.h"

#include "InteractiveSignIn.h"

void ProvideClientServices(Context& context)
{
    context.Provide(CreateOAuthInteractiveSignIn());
}
