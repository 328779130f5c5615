#pragma once

#include <QString>

namespace varnel {

/// A new random version-4 UUID text: 36 lower-case characters, without braces.
QString newUuidV4();

} // namespace varnel
