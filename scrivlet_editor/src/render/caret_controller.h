#pragma once

#include "infra/pure/timer_source.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace scrivlet {

// The one caret of an editor: which view holds it, where, and whether it is in its visible
// phase. Phases last 500 ms; show() makes it visible at once and restarts the phase. Each tick
// repaints only the caret's rectangle in its view.
class CaretController
{
public:
    static constexpr int blinkMs = 500;

    explicit CaretController(TimerSource& timers) : m_timers(&timers) {}
    ~CaretController();
    CaretController(const CaretController&) = delete;
    CaretController& operator=(const CaretController&) = delete;

    // `rect` in `view`'s coordinates; a null view removes the caret.
    void place(QWidget* view, const QRectF& rect, bool blinks = true);
    void clear() { place(nullptr, {}); }
    // Visible now, blink restarted (every edit and selection change).
    void show();

    [[nodiscard]] QWidget* view() const { return m_view.data(); }
    [[nodiscard]] const QRectF& rect() const { return m_rect; }
    [[nodiscard]] bool isVisiblePhase() const { return m_visible; }
    [[nodiscard]] bool isShownIn(const QWidget* view) const
    {
        return m_view && m_view.data() == view && m_visible;
    }

private:
    void restartTimer();
    void tick();
    void repaint() const;

    TimerSource* m_timers;
    QPointer<QWidget> m_view;
    QRectF m_rect;
    bool m_visible = true;
    bool m_blinks = true;
    TimerSource::TimerId m_timer = 0;
};

} // namespace scrivlet
