/*
 * Keeps services in a map keyed by type, and one process-wide pointer to the installed context.
 * The header's templates cast to and from the untyped pointers stored here, so key and pointer
 * must come from the same T. Installations nest: each keeps the context it displaced and puts it
 * back at its end, so they must end in the reverse order of their start.
 */
#include "Context.h"

#include <cxxabi.h>

#include <cstdlib>

namespace {

std::mutex g_installMutex;
std::shared_ptr<Context> g_installed;

} // namespace

void Context::ProvideRaw(std::type_index type, std::shared_ptr<void> service)
{
    // The service replaced or removed goes after the lock is given back: its destructor may ask
    // the context for another.
    std::shared_ptr<void> previous;
    // Declared after `previous`, so it unlocks before the old service is destroyed.
    std::lock_guard lock(mutex_);
    if (const auto it = services_.find(type); it != services_.end()) {
        previous = std::move(it->second);
        if (service) it->second = std::move(service);
        else services_.erase(it);
    } else if (service) {
        services_.emplace(type, std::move(service));
    }
}

std::shared_ptr<void> Context::FindRaw(std::type_index type) const
{
    std::lock_guard lock(mutex_);
    const auto it = services_.find(type);
    return it == services_.end() ? nullptr : it->second;
}

void Context::ThrowMissing(std::type_index type)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const std::string name = status == 0 && readable ? readable : type.name();
    // __cxa_demangle allocates with malloc; `name` already holds its own copy, and freeing null
    // does nothing.
    std::free(readable);
    throw MissingServiceError("No service of type " + name + " in the context");
}

namespace Services {

std::shared_ptr<Context> Installed()
{
    std::lock_guard lock(g_installMutex);
    return g_installed;
}

Context& Current()
{
    std::lock_guard lock(g_installMutex);
    if (!g_installed) throw MissingServiceError("No context is installed");
    return *g_installed;
}

Installation::Installation(std::shared_ptr<Context> context)
{
    std::lock_guard lock(g_installMutex);
    previous_ = std::move(g_installed);
    g_installed = std::move(context);
}

Installation::~Installation()
{
    std::lock_guard lock(g_installMutex);
    g_installed = std::move(previous_);
}

} // namespace Services
