#pragma once
// The services of the running program, gathered in one object. The composition root (app/)
// builds it once at start and installs it for the program's life; a test builds one with fakes
// (testsupport's TestContext) and installs it for the test's duration. Libraries never keep a
// service of their own: objects receive theirs through their constructors, and the static
// operations of the records and the dialogs ask the installed context by interface type.
//
// A service that nobody provided is an error (MissingServiceError naming the interface), never
// a silent no-op. The few services with a natural system default (clock, timers, launcher,
// clipboard, local data folder) fall back to it in their own accessors.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

class MissingServiceError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Makes `service` the one answered for T (replacing an earlier one); nullptr removes it.
    template <class T>
    void Provide(std::shared_ptr<T> service)
    {
        ProvideRaw(typeid(T), std::static_pointer_cast<void>(std::move(service)));
    }
    // The service of type T, or nullptr when none was provided.
    template <class T>
    std::shared_ptr<T> Find() const
    {
        return std::static_pointer_cast<T>(FindRaw(typeid(T)));
    }
    // The service of type T; MissingServiceError when none was provided.
    template <class T>
    T& Get() const
    {
        return *Shared<T>();
    }
    template <class T>
    std::shared_ptr<T> Shared() const
    {
        auto service = Find<T>();
        if (!service) ThrowMissing(typeid(T));
        return service;
    }
    template <class T>
    bool Has() const
    {
        return FindRaw(typeid(T)) != nullptr;
    }
    // State that belongs to the context and needs no configuration (the shared database handle
    // and its cached configuration): the context's own T, made with T() on first use.
    template <class T>
    T& Own()
    {
        std::lock_guard lock(ownMutex_);
        auto service = Find<T>();
        if (!service) {
            service = std::make_shared<T>();
            Provide<T>(service);
        }
        return *service;
    }

private:
    void ProvideRaw(std::type_index type, std::shared_ptr<void> service);
    std::shared_ptr<void> FindRaw(std::type_index type) const;
    [[noreturn]] static void ThrowMissing(std::type_index type);

    mutable std::mutex mutex_;
    std::mutex ownMutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

// A service that is one function, told apart by a tag type:
//   using CurrencySymbolSource = ServiceFunction<struct CurrencySymbolTag, std::optional<QString>()>;
//   context.Provide(std::make_shared<CurrencySymbolSource>([] { return ...; }));
template <class Tag, class Signature>
class ServiceFunction;
template <class Tag, class R, class... A>
class ServiceFunction<Tag, R(A...)> {
public:
    explicit ServiceFunction(std::function<R(A...)> f) : f_(std::move(f))
    {
        if (!f_) throw MissingServiceError("An empty function cannot be a service");
    }
    R operator()(A... args) const { return f_(std::forward<A>(args)...); }

private:
    std::function<R(A...)> f_;
};

namespace Services {

// The installed context; MissingServiceError when none is installed.
Context& Current();
// The installed context, or nullptr.
std::shared_ptr<Context> Installed();

// Shorthands over the installed context.
template <class T>
T& Get()
{
    return Current().Get<T>();
}
template <class T>
std::shared_ptr<T> Find()
{
    auto context = Installed();
    return context ? context->Find<T>() : nullptr;
}

// Installs a context for its own lifetime and puts back the one installed before it. Only the
// composition root and testsupport install contexts.
class Installation {
public:
    explicit Installation(std::shared_ptr<Context> context);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

private:
    std::shared_ptr<Context> previous_;
};

} // namespace Services
