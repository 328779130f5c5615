#pragma once

#include <QString>

#include <exception>
#include <string>

namespace scrivlet {

/// Base of the errors that carry a message and a text form of their kind (a fixed prefix and
/// the message); the application's own kinds derive from it too.
class Error : public std::exception
{
public:
    explicit Error(QString message);

    /// The message without the kind's prefix.
    [[nodiscard]] const QString& message() const { return m_message; }
    /// The text form, e.g. "TypeError: " + message.
    [[nodiscard]] virtual QString toString() const = 0;
    /// The text form.
    const char* what() const noexcept override;

private:
    QString m_message;
    mutable std::string m_what;
};

} // namespace scrivlet
