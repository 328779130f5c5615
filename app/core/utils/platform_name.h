#pragma once

#include <QString>

namespace varnel {

/// The operating system the program runs on, in lower case: "windows", "linux", "macos", or
/// Qt's own lower-case name for any other.
QString platformName();

} // namespace varnel
