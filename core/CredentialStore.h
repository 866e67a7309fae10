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

class MemoryCredentialStore : public ICredentialStore {
public:
    QCoro::Task<std::optional<QString>> Read(QString key) override;
    QCoro::Task<void> Write(QString key, QString secret) override;
    QCoro::Task<void> Remove(QString key) override;
    std::map<QString, QString> secrets;
};

namespace Credentials {
// The desktop's store unless a test replaced it.
ICredentialStore& Store();
void SetStore(std::shared_ptr<ICredentialStore> store); // nullptr restores the desktop store
}
