#include "CredentialStore.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <mutex>

namespace {

const QString kService = QStringLiteral("ZiduvaZodadezi");

class KeychainCredentialStore : public ICredentialStore {
public:
    QCoro::Task<std::optional<QString>> Read(QString key) override
    {
        QKeychain::ReadPasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
        if (job.error() != QKeychain::NoError)
            throw CredentialStoreError("Credential store: " + job.errorString().toStdString());
        co_return job.textData();
    }

    QCoro::Task<void> Write(QString key, QString secret) override
    {
        QKeychain::WritePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.setTextData(secret);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() != QKeychain::NoError)
            throw CredentialStoreError("Credential store: " + job.errorString().toStdString());
    }

    QCoro::Task<void> Remove(QString key) override
    {
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            throw CredentialStoreError("Credential store: " + job.errorString().toStdString());
    }
};

std::mutex g_mutex;
std::shared_ptr<ICredentialStore> g_store;

} // namespace

QCoro::Task<std::optional<QString>> MemoryCredentialStore::Read(QString key)
{
    const auto it = secrets.find(key);
    if (it == secrets.end()) co_return std::nullopt;
    co_return std::optional<QString>(it->second); // a copy: co_return may move from an lvalue
}

QCoro::Task<void> MemoryCredentialStore::Write(QString key, QString secret)
{
    secrets[key] = secret;
    co_return;
}

QCoro::Task<void> MemoryCredentialStore::Remove(QString key)
{
    secrets.erase(key);
    co_return;
}

namespace Credentials {

ICredentialStore& Store()
{
    std::lock_guard lock(g_mutex);
    if (!g_store) g_store = std::make_shared<KeychainCredentialStore>();
    return *g_store;
}

void SetStore(std::shared_ptr<ICredentialStore> store)
{
    std::lock_guard lock(g_mutex);
    g_store = std::move(store);
}

} // namespace Credentials
