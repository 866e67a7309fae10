#include "CredentialStore.h"

#include "Context.h"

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

} // namespace

namespace Credentials {

ICredentialStore& Store()
{
    return Services::Get<ICredentialStore>();
}

std::shared_ptr<ICredentialStore> DesktopStore()
{
    return std::make_shared<KeychainCredentialStore>();
}

} // namespace Credentials
