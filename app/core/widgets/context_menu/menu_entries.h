#pragma once

#include "core/theme/app_icon.h"

#include <QColor>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace varnel {

class ContextMenuPanel;

/// A small icon button at the start or end of a text-field or button row.
struct MenuTextFieldAction {
    AppIcon icon;
    QString tooltip;
    std::function<void()> onPressed;
};

/// A title row; not selectable.
struct MenuHeader {
    QString label;
    AppIcon icon; // null: none
};

/// A thin line between groups.
struct MenuDivider {
};

/// An inline text field (the link menu's address field).
struct MenuTextField {
    QString text;
    QString hint;
    AppIcon icon; // null: none
    std::function<void(const QString&)> onSubmit;
    std::vector<MenuTextFieldAction> leadingActions;
    std::vector<MenuTextFieldAction> trailingActions;
    std::function<void(const QString&)> onChanged;
};

/// One selectable row. The menu completes with `value` when it is chosen; `onTap` runs after
/// the menu has closed, as a separately queued task.
template <typename T> struct MenuAction {
    std::optional<T> value;
    AppIcon icon;
    QString label;
    std::optional<QColor> color;
    std::function<void()> onTap;
    bool enabled = true;
    bool selected = false;
};

/// A row that opens `children` as a nested level titled `label`.
template <typename T> struct MenuSubmenu {
    AppIcon icon;
    QString label;
    std::vector<MenuAction<T>> children;
};

/// A labelled row whose main area opens `children` as a nested level.
template <typename T> struct MenuButtonRow {
    QString label;
    std::vector<MenuAction<T>> children;
    std::vector<MenuTextFieldAction> leadingActions;
    std::vector<MenuTextFieldAction> trailingActions;
};

template <typename T>
using MenuEntry = std::variant<MenuAction<T>, MenuHeader, MenuDivider, MenuSubmenu<T>,
                               MenuButtonRow<T>, MenuTextField>;

/// A ready-made row built by the caller; it may close the menu through the panel.
using MenuItemBuilder = std::function<QWidget*(ContextMenuPanel* menu)>;

// The value-erased forms the panel works with.
using MenuActionData = MenuAction<std::any>;
using MenuSubmenuData = MenuSubmenu<std::any>;
using MenuButtonRowData = MenuButtonRow<std::any>;
using MenuEntryData = MenuEntry<std::any>;

template <typename T> MenuActionData eraseMenuAction(const MenuAction<T>& a)
{
    MenuActionData out{.icon = a.icon,
                       .label = a.label,
                       .color = a.color,
                       .onTap = a.onTap,
                       .enabled = a.enabled,
                       .selected = a.selected};
    if (a.value) {
        out.value = std::any(*a.value);
    }
    return out;
}

template <typename T>
std::vector<MenuActionData> eraseMenuActions(const std::vector<MenuAction<T>>& v)
{
    std::vector<MenuActionData> out;
    out.reserve(v.size());
    for (const auto& a : v) {
        out.push_back(eraseMenuAction(a));
    }
    return out;
}

template <typename T> MenuEntryData eraseMenuEntry(const MenuEntry<T>& entry)
{
    return std::visit(
        [](const auto& e) -> MenuEntryData {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, MenuAction<T>>) {
                return eraseMenuAction(e);
            } else if constexpr (std::is_same_v<E, MenuSubmenu<T>>) {
                return MenuSubmenuData{e.icon, e.label, eraseMenuActions(e.children)};
            } else if constexpr (std::is_same_v<E, MenuButtonRow<T>>) {
                return MenuButtonRowData{e.label, eraseMenuActions(e.children), e.leadingActions,
                                         e.trailingActions};
            } else {
                return e;
            }
        },
        entry);
}

} // namespace varnel
