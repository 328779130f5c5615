#pragma once

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_entries.h"
#include "core/widgets/context_menu/menu_row.h"

namespace varnel {

/// A row that opens its children as a nested level; named "submenu:" + label so the menu can
/// focus it again when the user comes back.
class MenuSubmenuRow : public MenuRow
{
    Q_OBJECT
public:
    MenuSubmenuRow(ContextMenuPanel* menu, MenuSubmenuData entry, QWidget* parent = nullptr);
    QString label() const override { return m_entry.label; }
    bool labelCut() const override;
    QSize sizeHint() const override;
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    MenuSubmenuData m_entry;
};

} // namespace varnel
