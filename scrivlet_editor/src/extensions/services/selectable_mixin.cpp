/*
 * Names a caret style as text; any value other than verticalLine reads as cover.
 */
#include "extensions/services/selectable_mixin.h"

namespace scrivlet {

QString toString(CursorStyle style)
{
    return style == CursorStyle::verticalLine ? QStringLiteral("CursorStyle.verticalLine")
                                              : QStringLiteral("CursorStyle.cover");
}

} // namespace scrivlet
