#pragma once

#include <QString>

namespace scrivlet {

// Six characters from the URL-safe alphabet; not cryptographic. Used for in-memory node ids.
[[nodiscard]] QString shortId();

} // namespace scrivlet
