#pragma once
// Failures of the Business Central exchanges. The request client tells three kinds apart:
// HTTP failures, missing arguments of the HTTP layer, and everything else.

#include "Config.h"

#include <QString>

#include <stdexcept>

class BcError : public std::runtime_error {
public:
    explicit BcError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// Connection, name resolution, a status that is not 2xx, a broken reply.
class HttpRequestException : public BcError {
public:
    explicit HttpRequestException(const QString& message, int status = 0) : BcError(message), status_(status) {}
    int Status() const { return status_; }
private:
    int status_;
};

// A missing or unusable argument of the HTTP layer (an empty address).
class ArgumentNullException : public BcError {
public:
    using BcError::BcError;
};

// The whole exchange took longer than its time-out.
class RequestTimeoutException : public BcError {
public:
    using BcError::BcError;
};

// A request that cannot be made as asked (unknown method, credentials over plain http).
class InvalidOperationException : public BcError {
public:
    using BcError::BcError;
};

// Sign-in or token failures.
class AuthenticationException : public BcError {
public:
    using BcError::BcError;
};

// The interactive sign-in needs the user (the silent attempt found no usable account).
class UiRequiredException : public AuthenticationException {
public:
    using AuthenticationException::AuthenticationException;
};

// A read stopped by its cancellation source.
class OperationCanceledException : public BcError {
public:
    OperationCanceledException() : BcError(Config::OperationCanceled) {}
};

// No service is set up.
class MissingServiceSettingsException : public BcError {
public:
    MissingServiceSettingsException() : BcError(QStringLiteral("Can't find Realm ServiceSettings")) {}
};
