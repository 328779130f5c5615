/*
 * Spells a result with its enum name; a value outside the enum falls past the switch and gives an
 * empty string.
 */
#include "extensions/keyboard/key_event.h"

namespace scrivlet {

QString toString(KeyEventResult result)
{
    switch (result) {
    case KeyEventResult::handled:
        return QStringLiteral("KeyEventResult.handled");
    case KeyEventResult::ignored:
        return QStringLiteral("KeyEventResult.ignored");
    case KeyEventResult::skipRemainingHandlers:
        return QStringLiteral("KeyEventResult.skipRemainingHandlers");
    }
    return {};
}

} // namespace scrivlet
