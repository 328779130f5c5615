/*
 * Gives a table direction its fixed text; anything other than `row` reads as the column.
 */
#include "extensions/table/table_direction.h"

namespace scrivlet {

QString toString(TableDirection direction)
{
    return direction == TableDirection::row ? QStringLiteral("TableDirection.row")
                                            : QStringLiteral("TableDirection.col");
}

} // namespace scrivlet
