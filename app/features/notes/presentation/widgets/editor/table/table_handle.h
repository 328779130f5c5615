#pragma once

#include "core/theme/app_icon.h"

#include <QWidget>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class DelayedToolTip;

/// The grip of a table's active row (vertical, 12 × 22) or column (22 × 12): a rounded box with
/// three dots, "Hold to drag" after the pointer rests on it for a second. A tap is reported
/// with its global position (the row and column menus open there).
class TableHandle : public QWidget
{
    Q_OBJECT
public:
    TableHandle(AppIcon icon, bool vertical, scrivlet::TimerSource& timers,
                QWidget* parent = nullptr);

    [[nodiscard]] static QSize boxSize(bool vertical);

    [[nodiscard]] bool vertical() const { return m_vertical; }
    [[nodiscard]] bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] const DelayedToolTip& toolTipTimer() const { return *m_toolTip; }

Q_SIGNALS:
    void tapped(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AppIcon m_icon;
    bool m_vertical;
    bool m_highlighted = false;
    bool m_hovered = false;
    bool m_pressed = false;
    DelayedToolTip* m_toolTip;
};

/// What follows the pointer while a row or column is dragged: the handle's box in the primary
/// colour with the same icon, at 70 % opacity.
class TableHandleFeedback : public QWidget
{
    Q_OBJECT
public:
    TableHandleFeedback(AppIcon icon, bool vertical, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
};

} // namespace varnel
