#pragma once

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_entries.h"
#include "core/widgets/context_menu/menu_row.h"

namespace varnel {

/// A title row with an optional icon and a line under it; never focused. A long title is cut
/// with an ellipsis rather than widening the menu.
class MenuHeaderRow : public MenuRow
{
    Q_OBJECT
public:
    /// The widest the row asks to be.
    static constexpr int kMaxWidth = 280;

    MenuHeaderRow(ContextMenuPanel* menu, MenuHeader entry, QWidget* parent = nullptr);
    QString label() const override { return m_entry.label; }
    QSize sizeHint() const override;
    bool labelCut() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect labelRect() const;
    MenuHeader m_entry;
};

/// A 1 px line between groups.
class MenuDividerRow : public MenuRow
{
    Q_OBJECT
public:
    explicit MenuDividerRow(ContextMenuPanel* menu, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace varnel
