#pragma once

#include "infra/pure/timer_source.h"

#include <QPointF>
#include <QWidget>

namespace varnel {

class DelayedToolTip;

/// The grip beside the active block: a tap opens the block's menu; a press held for 200 ms
/// starts a drag, which the grip follows while the button stays down (the pointer is grabbed by
/// the press, so the drag needs no system drag and drop).
class BlockDragHandle : public QWidget
{
    Q_OBJECT
public:
    BlockDragHandle(scrivlet::TimerSource& timers, QWidget* parent = nullptr);
    ~BlockDragHandle() override;

    /// True while its own block is being dragged (the grip turns to the primary colour).
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }

    static constexpr int kHoldMs = 200;
    static constexpr int kSize = 28;

Q_SIGNALS:
    /// A press released before the hold time, at this window position.
    void tapped(QPointF windowPos);
    void dragStarted();
    void dragUpdated(QPointF windowPos);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void cancelHold();

    scrivlet::TimerSource& m_timers;
    DelayedToolTip* m_tip;
    scrivlet::TimerSource::TimerId m_holdTimer = 0;
    bool m_pressed = false;
    bool m_dragStarted = false;
    bool m_dragging = false;
    bool m_hovered = false;
};

/// The grip drawn under the pointer during a drag.
class BlockDragHandleFeedback : public QWidget
{
    Q_OBJECT
public:
    explicit BlockDragHandleFeedback(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace varnel
