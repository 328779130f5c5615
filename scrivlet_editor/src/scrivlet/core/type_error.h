#pragma once

#include "scrivlet/core/error.h"

namespace scrivlet {

/// A value of the wrong type, such as stored JSON without the expected shape (nothing is loaded
/// then): "TypeError: " + message.
class TypeError : public Error
{
public:
    using Error::Error;
    [[nodiscard]] QString toString() const override;
};

} // namespace scrivlet
