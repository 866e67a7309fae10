// What a failure of the desktop's credential store becomes: QtKeychain's answers without a
// session bus or without a Secret Service are a missing store, told in French; other failures
// stay failures of the store.
#include "CredentialStore.h"

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace {

struct KeychainAnswer {
    QKeychain::Error error;
    const char* text;
    bool missing;
};

TEST(CredentialStoreTest, NoStoreOnTheBusIsAMissingStoreToldInFrench)
{
    const KeychainAnswer answers[] = {
        // The answers seen with no Secret Service: no session bus (with or without an X display
        // to start one from), a bus without a keyring service, a keyring with no collection.
        {QKeychain::OtherError, "Unknown error", true},
        {QKeychain::OtherError, "Cannot autolaunch D-Bus without X11 $DISPLAY", true},
        {QKeychain::OtherError, "Failed to execute child process \"dbus-launch\" (No such file or directory)", true},
        {QKeychain::OtherError, "Object does not exist at path \"/org/freedesktop/secrets/collection/login\"", true},
        {QKeychain::NoBackendAvailable, "No keychain service available", true},
        // A store that answers but refuses.
        {QKeychain::AccessDenied, "Access to keychain denied", false},
        {QKeychain::AccessDeniedByUser, "Prompt dismissed", false},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.text);
        const std::exception_ptr failure = Credentials::KeychainFailure(answer.error, QString::fromUtf8(answer.text));
        EXPECT_EQ(Credentials::IsStoreMissing(failure), answer.missing);
        try {
            std::rethrow_exception(failure);
        } catch (const CredentialStoreMissingError& missing) {
            EXPECT_EQ(QString::fromUtf8(missing.what()), Credentials::StoreMissingMessage);
            EXPECT_EQ(missing.Detail(), QString::fromUtf8(answer.text)); // for the logs
        } catch (const CredentialStoreError& error) {
            EXPECT_FALSE(answer.missing);
            EXPECT_NE(std::string(error.what()).find(answer.text), std::string::npos);
        }
    }
    // The message says what is missing and what to install.
    EXPECT_TRUE(Credentials::StoreMissingMessage.startsWith(QStringLiteral("Aucun coffre de mots de passe")));
    EXPECT_TRUE(Credentials::StoreMissingMessage.contains(QStringLiteral("gnome-keyring")));
}

TEST(CredentialStoreTest, AMissingStoreIsFoundUnderTheErrorsThatWrapIt)
{
    std::exception_ptr wrapped;
    try {
        try {
            throw CredentialStoreMissingError(QStringLiteral("Unknown error"));
        } catch (...) {
            std::throw_with_nested(std::runtime_error("The sign-in secret could not be read"));
        }
    } catch (...) {
        wrapped = std::current_exception();
    }
    EXPECT_TRUE(Credentials::IsStoreMissing(wrapped));
    EXPECT_FALSE(Credentials::IsStoreMissing(std::make_exception_ptr(std::runtime_error("other"))));
    EXPECT_FALSE(Credentials::IsStoreMissing(nullptr));
}

} // namespace
