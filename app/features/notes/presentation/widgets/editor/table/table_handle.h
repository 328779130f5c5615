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
/// with its global position (the row and column menus open there); a press held for 200 ms
/// (on the injected clock) starts a drag that follows the pointer until the release, unless
/// the handle is not draggable.
class TableHandle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHoldMs = 200;

    TableHandle(AppIcon icon, bool vertical, scrivlet::TimerSource& timers,
                QWidget* parent = nullptr);
    ~TableHandle() override;

    [[nodiscard]] static QSize boxSize(bool vertical);

    [[nodiscard]] bool vertical() const { return m_vertical; }
    [[nodiscard]] bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    [[nodiscard]] bool draggable() const { return m_draggable; }
    void setDraggable(bool draggable) { m_draggable = draggable; }
    [[nodiscard]] bool dragging() const { return m_dragging; }
    [[nodiscard]] AppIcon icon() const { return m_icon; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] const DelayedToolTip& toolTipTimer() const { return *m_toolTip; }

Q_SIGNALS:
    void tapped(QPoint globalPos);
    /// The hold ended with the pointer at `globalPos`, `grabOffset` from the handle's corner.
    void dragStarted(QPoint globalPos, QPoint grabOffset);
    void dragMoved(QPoint globalPos);
    /// The button went up (or the handle went away) during a drag.
    void dragEnded(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void cancelHold();

    AppIcon m_icon;
    bool m_vertical;
    bool m_highlighted = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_draggable = true;
    bool m_dragging = false;
    QPoint m_grabOffset;
    QPoint m_lastGlobal;
    scrivlet::TimerSource& m_timers;
    quint64 m_holdTimer = 0;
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
