#pragma once
// The interactive sign-in of a user with the identity platform (authorization code flow with
// PKCE and a loopback redirect), behind an interface so that tests can script it.

#include "BcErrors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class IInteractiveSignIn {
public:
    struct Options {
        QString clientId;
        QString authority;   // identity platform address + "/" + directory id
        QString redirectUri; // empty: a loopback address chosen at sign-in
    };
    virtual ~IInteractiveSignIn() = default;
    // Builds the public client application anew; the account cache survives it.
    virtual void Build(const Options& options) = 0;
    virtual QCoro::Task<QStringList> GetAccounts() = 0;
    virtual QCoro::Task<void> RemoveAccount(QString account) = 0;
    // A token without the user; throws UiRequiredException when the user must sign in.
    virtual QCoro::Task<QString> AcquireTokenSilent(QStringList scopes, std::optional<QString> account) = 0;
    // Opens the browser on the sign-in page and waits for the redirect.
    virtual QCoro::Task<QString> AcquireTokenInteractive(QStringList scopes) = 0;
};

// The real sign-in: Qt Network Authorization with a loopback reply handler; the browser is
// opened through the platform launcher. Accounts are kept in memory for the process.
std::shared_ptr<IInteractiveSignIn> CreateOAuthInteractiveSignIn();
