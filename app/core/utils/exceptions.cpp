/*
 * Gives each error kind its text form and turns any caught exception into text. errorText asks an
 * Error for its toString and takes what() from the rest; errorDisplayText then shortens that text
 * for the screen. The overloads for exception pointers and references all end in these same two
 * steps.
 */
#include "core/utils/exceptions.h"

namespace varnel {

QString VarnelException::toString() const
{
    return QStringLiteral("Exception: ") + message();
}

QString StateError::toString() const
{
    return QStringLiteral("Bad state: ") + message();
}

SyncApiException::SyncApiException(QString message, int statusCode)
    : Error(std::move(message)), m_statusCode(statusCode)
{}

QString SyncApiException::toString() const
{
    return QStringLiteral("SyncApiException: ") + message();
}

// The base is initialised before m_label, so the label is still whole when the message is built
// from it; only then is it moved.
DatabaseConnectionClosedException::DatabaseConnectionClosedException(QString label)
    : Error(QStringLiteral("database connection closed during ") + label), m_label(std::move(label))
{}

QString DatabaseConnectionClosedException::toString() const
{
    return QStringLiteral("DatabaseConnectionClosedException: ") + message();
}

QString FormatException::toString() const
{
    return QStringLiteral("FormatException: ") + message();
}

FileSystemException::FileSystemException(QString message, QString path)
    : Error(std::move(message)), m_path(std::move(path))
{}

QString FileSystemException::toString() const
{
    return QStringLiteral("FileSystemException: ") + message() + QStringLiteral(", path = '") +
           m_path + QLatin1Char('\'');
}

// The message is fixed and carries no prefix, so every failed decryption reads the same.
DecryptionException::DecryptionException() : Error(QStringLiteral("Decryption failed")) {}

QString DecryptionException::toString() const
{
    return message();
}

QString UnimplementedError::toString() const
{
    return QStringLiteral("UnimplementedError: ") + message();
}

QString errorText(const std::exception& e)
{
    if (const auto* err = dynamic_cast<const Error*>(&e)) {
        return err->toString();
    }
    return QString::fromUtf8(e.what());
}

QString errorText(const std::exception_ptr& e)
{
    // Rethrowing a null pointer is not allowed, so no error gives an empty text.
    if (!e) {
        return {};
    }
    // An exception_ptr can't be inspected directly; rethrowing it here recovers the type for the
    // overload above.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorDisplayText(QString textForm)
{
    // Must stay equal to the prefix in VarnelException::toString. Only one leading match goes:
    // "Exception: Exception: x" becomes "Exception: x", while "FormatException: x" doesn't start
    // with it and stays whole.
    static const QString prefix = QStringLiteral("Exception: ");
    if (textForm.startsWith(prefix)) {
        textForm.remove(0, prefix.size());
    }
    return textForm;
}

QString errorDisplayText(const std::exception& e)
{
    return errorDisplayText(errorText(e));
}

QString errorDisplayText(const std::exception_ptr& e)
{
    return errorDisplayText(errorText(e));
}

} // namespace varnel
