/*
 * Turns the two selection enums into fixed text of the form "Type.value", with the enumerator
 * inline_ written without its underscore.
 */
#include "scrivlet/core/selection_type.h"

namespace scrivlet {

QString toString(SelectionType type)
{
    return type == SelectionType::inline_ ? QStringLiteral("SelectionType.inline")
                                          : QStringLiteral("SelectionType.block");
}

QString toString(SelectionUpdateReason reason)
{
    switch (reason) {
    case SelectionUpdateReason::uiEvent:
        return QStringLiteral("SelectionUpdateReason.uiEvent");
    case SelectionUpdateReason::transaction:
        return QStringLiteral("SelectionUpdateReason.transaction");
    case SelectionUpdateReason::selectAll:
        return QStringLiteral("SelectionUpdateReason.selectAll");
    case SelectionUpdateReason::searchHighlight:
        return QStringLiteral("SelectionUpdateReason.searchHighlight");
    }
    // Reached only by a value outside the enumerators. Leaving out `default` lets compilers warn
    // when a new enumerator has no case.
    return {};
}

} // namespace scrivlet
