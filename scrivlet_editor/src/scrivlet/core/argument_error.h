#pragma once

#include "scrivlet/core/error.h"

namespace scrivlet {

/// A caller broke an operation's contract (a malformed argument): "Invalid argument(s): " +
/// message.
class ArgumentError : public Error
{
public:
    using Error::Error;
    [[nodiscard]] QString toString() const override;
};

} // namespace scrivlet
