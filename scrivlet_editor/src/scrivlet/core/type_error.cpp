/*
 * Puts a fixed prefix in front of the message, which stays unchanged.
 */
#include "scrivlet/core/type_error.h"

namespace scrivlet {

QString TypeError::toString() const
{
    return QStringLiteral("TypeError: ") + message();
}

} // namespace scrivlet
