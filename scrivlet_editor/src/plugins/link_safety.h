#pragma once

#include <QString>

namespace scrivlet {

// False for link targets that would run code or reach local files when opened ("javascript:",
// "vbscript:", "data:" and "file:", in any case and with embedded white space or control
// characters); links read from outside text keep only the others.
[[nodiscard]] bool isSafeLinkTarget(const QString& href);

} // namespace scrivlet
