#pragma once

#include "scrivlet/core/argument_error.h"
#include "scrivlet/core/error.h"
#include "scrivlet/core/type_error.h"

#include <QString>

#include <exception>
#include <string>

namespace varnel {

/// Base of every error the system raises; each kind fixes the prefix of its text form. The
/// editor's kinds (`TypeError`, `ArgumentError`) derive from it as well.
using Error = scrivlet::Error;
/// Malformed argument: "Invalid argument(s): " + message.
using ArgumentError = scrivlet::ArgumentError;
/// A value of the wrong type: "TypeError: " + message.
using TypeError = scrivlet::TypeError;

/// A user-facing failure: "Exception: " + message.
class VarnelException : public Error
{
public:
    using Error::Error;
    QString toString() const override;
};

/// Misuse of state: "Bad state: " + message.
class StateError : public Error
{
public:
    using Error::Error;
    QString toString() const override;
};

/// A failed account-server call: "SyncApiException: " + message.
class SyncApiException : public Error
{
public:
    SyncApiException(QString message, int statusCode = 0);
    int statusCode() const { return m_statusCode; }
    QString toString() const override;

private:
    int m_statusCode;
};

/// A read that met a database closed by a lock.
class DatabaseConnectionClosedException : public Error
{
public:
    explicit DatabaseConnectionClosedException(QString label);
    const QString& label() const { return m_label; }
    QString toString() const override;

private:
    QString m_label;
};

/// Malformed data: "FormatException: " + message.
class FormatException : public Error
{
public:
    using Error::Error;
    QString toString() const override;
};

/// A failed file operation: "FileSystemException: " + message + ", path = '" + path + "'".
class FileSystemException : public Error
{
public:
    FileSystemException(QString message, QString path);
    const QString& path() const { return m_path; }
    QString toString() const override;

private:
    QString m_path;
};

/// A failed authenticated decryption (wrong key, associated data or altered bytes).
class DecryptionException : public Error
{
public:
    DecryptionException();
    QString toString() const override;
};

/// An operation that has no implementation here: "UnimplementedError: " + message.
class UnimplementedError : public Error
{
public:
    using Error::Error;
    QString toString() const override;
};

/// The text form of any exception.
QString errorText(const std::exception& e);
QString errorText(const std::exception_ptr& e);
/// What a screen shows of a failure (banners, toasts, dialogs, status texts, the unlock
/// screens): its text form without a leading "Exception: "; every other kind keeps its prefix.
QString errorDisplayText(const std::exception& e);
QString errorDisplayText(const std::exception_ptr& e);
/// The same for a text form kept from earlier (a state's last error).
QString errorDisplayText(QString textForm);

} // namespace varnel
