/*
 * Gives argument errors their text form, a fixed prefix before the message.
 */
#include "scrivlet/core/argument_error.h"

namespace scrivlet {

QString ArgumentError::toString() const
{
    return QStringLiteral("Invalid argument(s): ") + message();
}

} // namespace scrivlet
