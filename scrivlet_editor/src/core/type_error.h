#pragma once

#include <QString>
#include <stdexcept>

namespace scrivlet {

// Raised when stored JSON does not have the expected shape; nothing is loaded then.
class TypeError : public std::runtime_error
{
public:
    explicit TypeError(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

} // namespace scrivlet
