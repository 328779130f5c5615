#pragma once

#include "core/delta.h"

#include <Qt>
#include <functional>

namespace scrivlet {

// `AttributesDelta.everyAttributes`: every insert has attributes and passes `test` (true for a
// delta without inserts).
[[nodiscard]] bool everyAttributes(const Delta& delta,
                                   const std::function<bool(const Attributes&)>& test);

// `ScrivletTextAlign.toTextAlign`: centre stays centre, centre-right gives right, else left.
[[nodiscard]] Qt::Alignment toTextAlign(Qt::Alignment alignment);

// `PlatformExtension`: desktop or web (true here), and not Android or iOS.
[[nodiscard]] constexpr bool isDesktopOrWeb()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return false;
#else
    return true;
#endif
}
[[nodiscard]] constexpr bool isNotMobile()
{
    return isDesktopOrWeb();
}

} // namespace scrivlet
