#pragma once

#include "core/utils/exceptions.h"

namespace varnel {

/// A failure reported by the SQL engine: "SqliteException(<code>): <message>".
class SqliteException : public Error
{
public:
    SqliteException(int code, QString message);
    int code() const { return m_code; }
    QString toString() const override;

private:
    int m_code;
};

/// A partial row that cannot be written (a required column absent, NULL for a non-null column),
/// refused before any SQL runs: "InvalidDataException: " + message.
class InvalidDataException : public Error
{
public:
    using Error::Error;
    QString toString() const override;
};

/// The state error every statement on a closed connection fails with; its message contains
/// "connection was closed".
StateError connectionClosedError();

/// Whether `e` is the closed-connection state error.
bool isConnectionClosedError(const std::exception& e);

} // namespace varnel
