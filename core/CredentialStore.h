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

// No credential store answers: the till was started outside a desktop session (no session bus),
// or nothing on the bus keeps secrets (no Secret Service, no KWallet, no usable keyring). Its
// message is the French text for the user (Credentials::StoreMissingMessage); Detail() is what
// the store said, for the logs.
class CredentialStoreMissingError : public CredentialStoreError {
public:
    explicit CredentialStoreMissingError(QString detail);
    const QString& Detail() const { return detail_; }
private:
    QString detail_;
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
// What the user reads when there is no credential store, with what to install.
extern const QString StoreMissingMessage;
// Whether `failure`, or an exception nested in it, is a CredentialStoreMissingError.
bool IsStoreMissing(std::exception_ptr failure);
// What a failed QtKeychain job becomes, from its error code (QKeychain::Error) and text: no
// backend, or another error (what QtKeychain reports without a session bus or without a usable
// Secret Service) is a missing store; anything else (access refused...) a CredentialStoreError.
std::exception_ptr KeychainFailure(int keychainError, const QString& errorString);

// The context's credential store; MissingServiceError when it has none (there is no fallback).
ICredentialStore& Store();
// The desktop's store, for the composition root.
std::shared_ptr<ICredentialStore> DesktopStore();
} // namespace Credentials
