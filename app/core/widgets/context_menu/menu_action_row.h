#pragma once

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_entries.h"
#include "core/widgets/context_menu/menu_row.h"

namespace varnel {

/// A selectable row: icon (or check mark when selected) and label; highlighted while focused.
class MenuActionRow : public MenuRow
{
    Q_OBJECT
public:
    MenuActionRow(ContextMenuPanel* menu, MenuActionData entry, QWidget* parent = nullptr);

    QString label() const override { return m_entry.label; }
    const MenuActionData& entry() const { return m_entry; }
    QSize sizeHint() const override;
    /// Closes the menu with the entry's value, then queues `onTap`. Nothing when disabled.
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

    bool labelCut() const override;

private:
    QFont labelFont() const;
    QRect labelRect() const;
    MenuActionData m_entry;
};

} // namespace varnel
