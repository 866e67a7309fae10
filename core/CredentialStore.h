#pragma once
// The protected credential store of the desktop (Secret Service or KWallet through QtKeychain):
// the only place where the till keeps a password. There is no plain-text fallback; tests use
// the in-memory store.

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class CredentialStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ICredentialStore {
public:
    virtual ~ICredentialStore() = default;
    // The secret filed under `key`, nullopt when there is none; a store failure throws.
    virtual QCoro::Task<std::optional<QString>> Read(QString key) = 0;
    virtual QCoro::Task<void> Write(QString key, QString secret) = 0;
    virtual QCoro::Task<void> Remove(QString key) = 0;
};

namespace Credentials {
// The context's credential store; MissingServiceError when it has none (there is no fallback).
ICredentialStore& Store();
// The desktop's store, for the composition root.
std::shared_ptr<ICredentialStore> DesktopStore();
} // namespace Credentials
