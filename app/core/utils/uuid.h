#pragma once

#include <QString>

namespace varnel {

/// A new random version-4 UUID text: 36 lower-case characters, without braces.
QString newUuidV4();

/// True exactly for the form `newUuidV4` gives: lower-case hexadecimal in 8-4-4-4-12 groups,
/// version digit 4, variant digit 8, 9, a or b. The form of every note, folder, image and device
/// id, so it is safe as a file name and as a path segment.
[[nodiscard]] bool isUuidV4(const QString& text);

} // namespace varnel
