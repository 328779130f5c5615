#pragma once

#include <QColor>

namespace scrivlet {

// The colours of the slash menu, its items and their icons.
struct SelectionMenuStyle {
    QColor selectionMenuBackgroundColor{0xFF, 0xFF, 0xFF};
    QColor selectionMenuItemTextColor{0x33, 0x33, 0x33};
    QColor selectionMenuItemIconColor{0x33, 0x33, 0x33};
    QColor selectionMenuItemSelectedTextColor{0x38, 0x5B, 0xF7};
    QColor selectionMenuItemSelectedIconColor{0x38, 0x5B, 0xF7};
    QColor selectionMenuItemSelectedColor{0xE0, 0xF8, 0xFF};
    QColor selectionMenuNoResultsColor{0x9E, 0x9E, 0x9E};

    [[nodiscard]] static const SelectionMenuStyle& light()
    {
        static const SelectionMenuStyle style;
        return style;
    }
};

} // namespace scrivlet
