/*
 * Defines icon constants, each built at compile time from a code point, and a table that pairs
 * every constant with a ligature name. Drawing code can use the constants directly, while a check
 * walks the table and sees the same `AppIcon` values. The two lists are kept in step by hand: a
 * constant without a row still compiles and is simply passed over by such a check.
 */
#pragma once

#include "core/theme/app_icon.h"

namespace varnel {

/// The glyphs of the editor pane's status bar, find bar, shortcut card and block handle.
namespace ChromeIcons {
using AppIcons::material;
// The compiler cannot tell a wrong code point from a right one: it would build and then draw
// another glyph or none. A new icon therefore needs its constant here and its row in
// `chromeIconNames`, with the ligature spelt as the font spells it.
inline constexpr AppIcon update = material(0xe923);
inline constexpr AppIcon upload = material(0xf09b);
inline constexpr AppIcon tune = material(0xe429);
inline constexpr AppIcon dragIndicator = material(0xe945);
inline constexpr AppIcon keyboardArrowUp = material(0xe316);
inline constexpr AppIcon keyboardArrowDown = material(0xe313);
inline constexpr AppIcon checkCircleOutline = material(0xe92d);
inline constexpr AppIcon title = material(0xe264);
inline constexpr AppIcon contentCut = material(0xe14e);
inline constexpr AppIcon contentPaste = material(0xe14f);
inline constexpr AppIcon selectAll = material(0xe162);
inline constexpr AppIcon keyboardReturn = material(0xe31b);
inline constexpr AppIcon wrapText = material(0xe25b);
inline constexpr AppIcon subdirectoryArrowLeft = material(0xe5d9);
inline constexpr AppIcon mergeType = material(0xe252);
inline constexpr AppIcon terminal = material(0xeb8e);
inline constexpr AppIcon window = material(0xf088);
inline constexpr AppIcon gridView = material(0xe9b0);
inline constexpr AppIcon circle = material(0xef4a);
} // namespace ChromeIcons

/// Their ligature names, for checking the code points against the font.
inline const MaterialIconName chromeIconNames[] = {
    {"update", ChromeIcons::update},
    {"upload", ChromeIcons::upload},
    {"tune", ChromeIcons::tune},
    {"drag_indicator", ChromeIcons::dragIndicator},
    {"keyboard_arrow_up", ChromeIcons::keyboardArrowUp},
    {"keyboard_arrow_down", ChromeIcons::keyboardArrowDown},
    {"check_circle_outline", ChromeIcons::checkCircleOutline},
    {"title", ChromeIcons::title},
    {"content_cut", ChromeIcons::contentCut},
    {"content_paste", ChromeIcons::contentPaste},
    {"select_all", ChromeIcons::selectAll},
    {"keyboard_return", ChromeIcons::keyboardReturn},
    {"wrap_text", ChromeIcons::wrapText},
    {"subdirectory_arrow_left", ChromeIcons::subdirectoryArrowLeft},
    {"merge_type", ChromeIcons::mergeType},
    {"terminal", ChromeIcons::terminal},
    {"window", ChromeIcons::window},
    {"grid_view", ChromeIcons::gridView},
    {"circle", ChromeIcons::circle},
};

} // namespace varnel
