#pragma once

#include <QString>
#include <stdexcept>

namespace scrivlet {

// A caller broke an operation's contract; the text form is "Invalid argument(s): " + message.
class ArgumentError : public std::invalid_argument
{
public:
    explicit ArgumentError(const QString& message)
        : std::invalid_argument(message.toStdString()), m_message(message)
    {}
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("Invalid argument(s): ") + m_message;
    }

private:
    QString m_message;
};

} // namespace scrivlet
