/*
 * Stores the message as UTF-8, the encoding message() decodes again.
 */
#include "core/type_error.h"

namespace scrivlet {

TypeError::TypeError(const QString& message) : std::runtime_error(message.toStdString()) {}

} // namespace scrivlet
