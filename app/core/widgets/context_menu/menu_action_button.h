#pragma once

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_entries.h"

#include <QPointer>
#include <QWidget>

namespace varnel {

/// A 40 px icon button at either end of a text-field or button row. Pressing it calls
/// `onPressed` and closes the menu without a value.
class MenuActionButton : public QWidget
{
    Q_OBJECT
public:
    MenuActionButton(ContextMenuPanel* menu, MenuTextFieldAction action, QWidget* parent);
    QSize sizeHint() const override { return {40, 32}; }
    bool isHighlighted() const { return m_hovered || hasFocus(); }
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<ContextMenuPanel> m_menu;
    MenuTextFieldAction m_action;
    bool m_hovered = false;
};

/// A 1 px vertical separator between the parts of a row.
QWidget* makeMenuRowSeparator(QWidget* parent);

} // namespace varnel
