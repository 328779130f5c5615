/*
 * Opens the formatting menu and the colour grid as coroutines that suspend until the menu closes,
 * then hand back the choice. Picking a colour entry in the first menu opens the grid at the same
 * position, and both answers are joined into one command text. The view may be destroyed during
 * any wait, so it is checked again before it is used or a result is given.
 */
#include "features/notes/presentation/widgets/editor/table/table_cell_menus.h"

#include "features/notes/presentation/widgets/editor/kit/color_grid_menu_item.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/kit/hex_color.h"

#include "core/widgets/context_menu/show_context_menu.h"

#include <memory>

namespace varnel {

namespace {

// The label is read as UTF-8 because some labels hold an ellipsis; the command values are plain
// ASCII.
MenuAction<QString> styleAction(const char* label, AppIcon icon, const char* value)
{
    return MenuAction<QString>{
        .value = QString::fromLatin1(value), .icon = icon, .label = QString::fromUtf8(label)};
}

// The values are the texts applyStyleCommand splits, so both sides must change together. The two
// colour entries are unfinished commands that showStyleSubmenu completes.
std::vector<MenuEntry<QString>> styleEntries()
{
    return {
        MenuHeader{QStringLiteral("Block type"), {}},
        styleAction("Paragraph", AppIcons::notes, "type:paragraph"),
        styleAction("Heading 1", AppIcons::looksOne, "type:heading1"),
        styleAction("Heading 2", AppIcons::looksTwo, "type:heading2"),
        styleAction("Heading 3", AppIcons::looks3, "type:heading3"),
        MenuDivider{},
        MenuHeader{QStringLiteral("Text format"), {}},
        styleAction("Bold", AppIcons::formatBold, "fmt:bold"),
        styleAction("Italic", AppIcons::formatItalic, "fmt:italic"),
        styleAction("Underline", AppIcons::formatUnderlined, "fmt:underline"),
        styleAction("Strikethrough", AppIcons::strikethroughS, "fmt:strikethrough"),
        styleAction("Inline Code", AppIcons::code, "fmt:code"),
        MenuDivider{},
        MenuHeader{QStringLiteral("Color"), {}},
        styleAction("Text color\u2026", AppIcons::formatColorText, "color:text"),
        styleAction("Highlight color\u2026", AppIcons::formatColorFill, "color:highlight"),
        MenuDivider{},
        MenuHeader{QStringLiteral("Alignment"), {}},
        styleAction("Left", AppIcons::formatAlignLeft, "align:left"),
        styleAction("Center", AppIcons::formatAlignCenter, "align:center"),
        styleAction("Right", AppIcons::formatAlignRight, "align:right"),
        styleAction("Justify", AppIcons::formatAlignJustify, "align:justify"),
    };
}

} // namespace

QCoro::Task<std::pair<bool, std::optional<QColor>>>
showColorPickerMenu(QPointer<QWidget> view, QPoint globalPos, bool opaque)
{
    if (!view)
        co_return std::pair{false, std::nullopt};
    // Starts as "dismissed"; only a pick in the grid sets the flag, which keeps a dismissal apart
    // from picking no colour.
    auto picked = std::make_shared<std::pair<bool, std::optional<QColor>>>(false, std::nullopt);
    ContextMenuOptions<int> options;
    options.searchable = false;
    // The coroutine holds the strong reference. The menu's callback holds a weak one, so a call
    // after the coroutine has ended writes nothing.
    std::weak_ptr<std::pair<bool, std::optional<QColor>>> record = picked;
    options.items = {[record, opaque](ContextMenuPanel* menu) -> QWidget* {
        QPointer<ContextMenuPanel> panel(menu);
        return ColorGridMenuItem::builder(
            [record, panel](const std::optional<QColor>& color) {
                // The pick is stored before the menu closes, since closing lets the waiting
                // coroutine go on and read it.
                if (auto r = record.lock())
                    *r = {true, color};
                if (panel)
                    panel->closeMenu(std::any(0));
            },
            std::nullopt, opaque)(menu);
    }};
    const scrivlet::RelativeRect anchor = menuAnchorAt(view, globalPos);
    {
        // Lives in the coroutine's frame across the wait, so focus is kept until the menu has
        // closed.
        KeepEditorFocusScope keepFocus;
        const auto closed = co_await showContextMenu<int>(view, anchor, std::move(options));
        // The menu's own result is not needed, as the pick arrives through the shared pair.
        Q_UNUSED(closed);
    }
    co_return *picked;
}

QCoro::Task<std::optional<QString>> showStyleSubmenu(QPointer<QWidget> view, QPoint globalPos)
{
    if (!view)
        co_return std::nullopt;
    ContextMenuOptions<QString> options;
    options.entries = styleEntries();
    options.searchable = false;
    const scrivlet::RelativeRect anchor = menuAnchorAt(view, globalPos);
    std::optional<QString> chosen;
    {
        KeepEditorFocusScope keepFocus;
        chosen = co_await showContextMenu<QString>(view, anchor, std::move(options));
    }
    // The view pointer turns null if the widget was destroyed while the menu was open.
    if (!chosen || !view)
        co_return std::nullopt;
    if (*chosen != u"color:text" && *chosen != u"color:highlight")
        co_return chosen;
    // Everything after the first colon: "color:highlight" gives "highlight". Only "text" asks for
    // an opaque grid.
    const QString word = chosen->section(u':', 1);
    const auto picked = co_await showColorPickerMenu(view, globalPos, word == u"text");
    // Without the test of the flag, a dismissed grid would fall through to "clear" and strip the
    // colour.
    if (!view || !picked.first)
        co_return std::nullopt;
    co_return QStringLiteral("color:") + word + u':' +
        (picked.second ? HexColor::toAlphaHex(*picked.second) : QStringLiteral("clear"));
}

} // namespace varnel
