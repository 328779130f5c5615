/*
 * Builds a palette that popups created without a parent can take from the application.
 */
#pragma once

#include <QColor>
#include <QPalette>

namespace scrivlet::test {

// A light or dark widget palette, as the application's themes set it, for popups.
inline QPalette themePalette(bool dark)
{
    QPalette palette;
    // The light case sets no roles, so its colours are the defaults.
    if (!dark)
        return palette;
    const QColor window(0x1e, 0x1f, 0x22), base(0x2b, 0x2d, 0x31), text(0xe8, 0xe8, 0xea);
    // Setting a role without naming a colour group covers active, inactive and disabled widgets
    // alike.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8d, 0x93));
    palette.setColor(QPalette::Highlight, QColor(0x00, 0xbc, 0xf0));
    palette.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
    return palette;
}

} // namespace scrivlet::test
