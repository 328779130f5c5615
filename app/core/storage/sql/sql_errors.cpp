/*
 * Gives the SQL errors their printed forms, and makes and recognises the closed-connection error,
 * an ordinary StateError told apart by its message.
 */
#include "core/storage/sql/sql_errors.h"

namespace varnel {

SqliteException::SqliteException(int code, QString message)
    : Error(std::move(message)), m_code(code)
{}

QString SqliteException::toString() const
{
    return QStringLiteral("SqliteException(%1): %2").arg(m_code).arg(message());
}

QString InvalidDataException::toString() const
{
    return QStringLiteral("InvalidDataException: ") + message();
}

StateError connectionClosedError()
{
    return StateError(QStringLiteral("Tried to run a statement after the database connection was "
                                     "closed."));
}

bool isConnectionClosedError(const std::exception& e)
{
    // The phrase below has to stay part of the text in connectionClosedError, or the error is no
    // longer recognised.
    const auto* state = dynamic_cast<const StateError*>(&e);
    return state != nullptr && state->message().contains(QLatin1String("connection was closed"));
}

} // namespace varnel
