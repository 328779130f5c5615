#pragma once

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_entries.h"
#include "core/widgets/context_menu/menu_row.h"

namespace varnel {

class MenuButtonMainArea;

/// A 32 px row: leading action buttons, a main area with label and up-down chevron that opens
/// the children as a nested level, and trailing action buttons.
class MenuButtonRowWidget : public MenuRow
{
    Q_OBJECT
public:
    MenuButtonRowWidget(ContextMenuPanel* menu, MenuButtonRowData entry, QWidget* parent = nullptr);
    QString label() const override { return m_entry.label; }
    QSize sizeHint() const override;
    QWidget* mainArea() const;
    /// Opens the children as a nested level; nothing when there are none.
    void activate();

private:
    MenuButtonRowData m_entry;
    MenuButtonMainArea* m_main = nullptr;
};

/// The focusable main area of a button row.
class MenuButtonMainArea : public QWidget
{
    Q_OBJECT
public:
    MenuButtonMainArea(MenuButtonRowWidget* row, QString label, bool hasTrailing);
    QSize sizeHint() const override;
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MenuButtonRowWidget* m_row;
    QString m_label;
    bool m_hasTrailing;
    bool m_hovered = false;
};

} // namespace varnel
