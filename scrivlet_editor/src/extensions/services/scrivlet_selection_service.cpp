/*
 * Formats a drop target as text, writing "null" for an absent cursorNode rather than dereferencing
 * it.
 */
#include "extensions/services/scrivlet_selection_service.h"

namespace scrivlet {

QString DropTargetRenderData::toString() const
{
    return QStringLiteral("DropTargetRenderData(dropPath: ") + dropPath.toString() +
           QStringLiteral(", cursorNode: ") +
           (cursorNode ? cursorNode->toString() : QStringLiteral("null")) + QStringLiteral(")");
}

} // namespace scrivlet
