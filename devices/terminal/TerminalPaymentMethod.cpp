#include "TerminalPaymentMethod.h"

#include <memory>
#include <mutex>

namespace TerminalPaymentMethods {

namespace {
std::mutex mutex;
std::shared_ptr<Lookup> current;
} // namespace

void SetLookup(Lookup lookup)
{
    std::lock_guard lock(mutex);
    current = lookup ? std::make_shared<Lookup>(std::move(lookup)) : nullptr;
}

std::optional<TerminalPaymentMethod> Find(const QString& id)
{
    std::shared_ptr<Lookup> lookup;
    {
        std::lock_guard lock(mutex);
        lookup = current;
    }
    if (!lookup) return std::nullopt;
    return (*lookup)(id);
}

} // namespace TerminalPaymentMethods
