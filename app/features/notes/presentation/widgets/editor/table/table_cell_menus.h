#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace varnel {

// The menus behind a row's or a column's "Set formatting..." and "Set background…". Each keeps
// the editor's focus while it is open and opens at a 1 × 1 anchor on the tap's global position.
// `view` is the table view that asked; once it is gone, the menus give nothing.

/// The colour grid alone (entries at full opacity when `opaque`, else at 75 %): whether an
/// entry was picked, and its colour (none for the no-colour entry); (false, none) when the menu
/// was dismissed.
QCoro::Task<std::pair<bool, std::optional<QColor>>>
showColorPickerMenu(QPointer<QWidget> view, QPoint globalPos, bool opaque);

/// The 22-entry formatting submenu, without search: a style command text, or none. "Text
/// color…" and "Highlight color…" go on to the colour grid and give "color:text:#aarrggbb" (or
/// ":clear" for the no-colour entry); a dismissed grid gives none.
QCoro::Task<std::optional<QString>> showStyleSubmenu(QPointer<QWidget> view, QPoint globalPos);

} // namespace varnel
