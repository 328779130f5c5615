#pragma once

#include <QColor>
#include <QString>

namespace scrivlet {

// The look of the library's table: its four size numbers (those of a new table), its icons and
// its border colours.
struct TableStyle {
    double colWidth = 160;
    double rowHeight = 40;
    double colMinimumWidth = 40;
    double borderWidth = 2;
    QString addIcon = QStringLiteral("material/add");
    int addIconSize = 20;
    QString handleIcon = QStringLiteral("material/drag_indicator");
    QColor borderColor = QColor(0x9E, 0x9E, 0x9E);
    QColor borderHoverColor = QColor(0x21, 0x96, 0xF3);
};

} // namespace scrivlet
