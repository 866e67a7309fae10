/*
 * Stores secrets in the desktop's keychain through QtKeychain, one entry per key under a single
 * service name. Each operation is a coroutine that starts a job, suspends until it finishes, then
 * turns the error code into a result or an exception. KeychainFailure picks that exception, and
 * IsStoreMissing recognises it later, even wrapped in others, so that a caller can tell an absent
 * keychain from another failure.
 */
#include "CredentialStore.h"

#include "Context.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <exception>

namespace {

const QString kService = QStringLiteral("ZiduvaZodadezi");

class KeychainCredentialStore : public ICredentialStore {
public:
    QCoro::Task<std::optional<QString>> Read(QString key) override
    {
        QKeychain::ReadPasswordJob job(kService);
        // The job lives in the coroutine's frame; with auto-delete on, the library would delete it
        // as well.
        job.setAutoDelete(false);
        // Without a keychain the job fails rather than falling back to unencrypted storage.
        job.setInsecureFallback(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        // A key that has no entry gives an empty optional, not an error.
        if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
        if (job.error() != QKeychain::NoError)
            std::rethrow_exception(Credentials::KeychainFailure(job.error(), job.errorString()));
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
            std::rethrow_exception(Credentials::KeychainFailure(job.error(), job.errorString()));
    }

    QCoro::Task<void> Remove(QString key) override
    {
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        // Removing an absent key succeeds, so a removal can be repeated.
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            std::rethrow_exception(Credentials::KeychainFailure(job.error(), job.errorString()));
    }
};

} // namespace

CredentialStoreMissingError::CredentialStoreMissingError(QString detail)
    : CredentialStoreError(Credentials::StoreMissingMessage.toStdString()), detail_(std::move(detail))
{
}

namespace Credentials {

const QString StoreMissingMessage = QStringLiteral(
    "Aucun coffre de mots de passe n'est disponible sur cet ordinateur : la caisse garde ses mots de passe "
    "dans le trousseau du bureau (Secret Service) et n'en trouve aucun. Démarrez la caisse dans une session "
    "de bureau, ou installez un trousseau (paquets gnome-keyring et libsecret-1-0) et démarrez-le, puis "
    "redémarrez la caisse.");

bool IsStoreMissing(std::exception_ptr failure)
{
    // Nested exceptions are followed a few levels down, no further.
    for (int depth = 0; failure && depth < 10; ++depth) {
        try {
            std::rethrow_exception(failure);
        } catch (const CredentialStoreMissingError&) {
            return true;
        } catch (const std::nested_exception& nested) {
            // A null nested pointer ends the loop with false. The outermost exception counts as a
            // level: a missing-store error wrapped once is found at depth 1, one wrapped ten times
            // is not found.
            failure = nested.nested_ptr();
        } catch (...) {
            return false;
        }
    }
    return false;
}

std::exception_ptr KeychainFailure(int keychainError, const QString& errorString)
{
    switch (static_cast<QKeychain::Error>(keychainError)) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
        // Both codes give the error IsStoreMissing looks for; its message is the fixed text, and
        // the library's own goes into the detail.
        return std::make_exception_ptr(CredentialStoreMissingError(errorString));
    default:
        return std::make_exception_ptr(CredentialStoreError("Credential store: " + errorString.toStdString()));
    }
}

ICredentialStore& Store()
{
    return Services::Get<ICredentialStore>();
}

std::shared_ptr<ICredentialStore> DesktopStore()
{
    return std::make_shared<KeychainCredentialStore>();
}

} // namespace Credentials
