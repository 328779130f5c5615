/*
 * Builds a ready-made light or dark look from plain constants. Sizes, weights and the link colour
 * are shared by both themes, while text, code, caret and background colours depend on the flag.
 */
#include "render/editor_style.h"

namespace scrivlet {

EditorStyle EditorStyle::desktop(bool dark)
{
    EditorStyle style;
    style.padding = QMargins(40, 0, 40, 0);
    style.cursorColor = dark ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x00, 0xBC, 0xF0);
    style.selectionColor = dark ? QColor(0x00, 0xBC, 0xF0, 0x55) : QColor(0x00, 0xBC, 0xF0, 0x40);
    style.backgroundColor = dark ? QColor(0x1E, 0x1F, 0x22) : QColor(0xFF, 0xFF, 0xFF);
    auto& c = style.textStyleConfiguration;
    c.text.fontSize = 16;
    c.text.color = dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x33, 0x33, 0x33);
    // Each style from here on sets only what its attribute adds, because applyAttributes()
    // combines it over the style the run already has.
    c.bold.fontWeight = 700;
    c.italic.italic = true;
    c.underline.underline = true;
    c.strikethrough.lineThrough = true;
    c.href.color = QColor(0x42, 0xA5, 0xF5);
    c.href.underline = true;
    c.code.color = dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xC6, 0x28, 0x28);
    c.code.backgroundColor = dark ? QColor(0x33, 0x35, 0x3A) : QColor(0xF2, 0xF2, 0xF2);
    c.autoComplete.color = QColor(0x9E, 0x9E, 0x9E);
    c.lineHeight = 1.5;
    return style;
}

} // namespace scrivlet
