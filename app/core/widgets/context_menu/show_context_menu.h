#pragma once

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_entries.h"

#include "list_and_overlay/overlay_host.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace varnel {

/// The rows and settings of one menu. Give `entries`, or ready-made `items` (then entries are
/// ignored).
template <typename T> struct ContextMenuOptions {
    std::vector<MenuEntry<T>> entries;
    std::vector<MenuItemBuilder> items;
    std::optional<double> maxHeight;
    std::optional<double> maxWidth;
    bool openUpward = false;
    bool searchable = true;
    /// The editor state the menu's actions edit: the menu closes when it goes.
    QPointer<scrivlet::EditorState> owner;
};

/// Opens a panel with the untyped settings and completes when it has closed.
QCoro::Task<std::optional<std::any>> showContextMenuErased(QWidget* context,
                                                           scrivlet::RelativeRect position,
                                                           ContextMenuSettings settings);

/// The application's one popup menu, opened in the overlay host of `context`'s window at
/// `position` (distances from the overlay's edges; left and top are used). Completes, after the
/// menu has closed, with the chosen action's value, or with none when it closed without one.
template <typename T>
QCoro::Task<std::optional<T>> showContextMenu(QWidget* context, scrivlet::RelativeRect position,
                                              ContextMenuOptions<T> options)
{
    ContextMenuSettings settings;
    for (const auto& e : options.entries) {
        settings.entries.push_back(eraseMenuEntry<T>(e));
    }
    settings.items = std::move(options.items);
    settings.maxHeight = options.maxHeight;
    settings.maxWidth = options.maxWidth;
    settings.openUpward = options.openUpward;
    settings.searchable = options.searchable;
    settings.owner = options.owner;
    const auto any = co_await showContextMenuErased(context, position, std::move(settings));
    if (!any || !any->has_value()) {
        co_return std::nullopt;
    }
    if (const T* value = std::any_cast<T>(&*any)) {
        co_return *value;
    }
    co_return std::nullopt;
}

} // namespace varnel
