/*
 * Turns raw pointer events into tap, pan and secondary-press callbacks. A left press goes through
 * the tap counter at once and also arms a possible drag; later moves start and feed that drag, and
 * the release ends it. Tap counting rests on two timers started by a first press, while drag state
 * lives in separate flags, so the two run side by side. Unset callbacks are skipped.
 */
#include "service/selection_gesture_detector.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>

namespace scrivlet {

SelectionGestureDetector::SelectionGestureDetector(TimerSource* timers, int dragDistance)
    : m_timers(timers ? timers : &TimerSource::system()),
      m_dragDistance(dragDistance >= 0 ? dragDistance
                                       : QGuiApplication::styleHints()->startDragDistance())
{}

SelectionGestureDetector::~SelectionGestureDetector()
{
    // Both timer callbacks capture this, so a running timer must not outlive the detector.
    if (m_doubleTapTimer)
        m_timers->cancelTimer(m_doubleTapTimer);
    if (m_tripleTapTimer)
        m_timers->cancelTimer(m_tripleTapTimer);
}

void SelectionGestureDetector::primaryTapDown(const TapDetails& details)
{
    // Checked before m_doubleTap. Presses at 0, 200 and 450 ms give tap, double, triple; a third
    // at 550 ms finds the count reset to 0 and is a new single tap.
    if (m_tapCount == 2) {
        m_tapCount = 0;
        if (m_tripleTapTimer)
            m_timers->cancelTimer(m_tripleTapTimer);
        m_tripleTapTimer = 0;
        if (onTripleTapDown)
            onTripleTapDown(details);
        return;
    }
    if (m_doubleTap) {
        m_doubleTap = false;
        if (m_doubleTapTimer)
            m_timers->cancelTimer(m_doubleTapTimer);
        m_doubleTapTimer = 0;
        if (onDoubleTapDown)
            onDoubleTapDown(details);
        ++m_tapCount;
        return;
    }
    if (onTapDown)
        onTapDown(details);
    m_doubleTap = true;
    if (m_doubleTapTimer)
        m_timers->cancelTimer(m_doubleTapTimer);
    m_doubleTapTimer = m_timers->startTimer(doubleTapWindowMs, [this] {
        m_doubleTap = false;
        m_doubleTapTimer = 0;
    });
    m_tapCount = 1;
    if (m_tripleTapTimer)
        m_timers->cancelTimer(m_tripleTapTimer);
    m_tripleTapTimer = m_timers->startTimer(tripleTapWindowMs, [this] {
        m_tapCount = 0;
        m_tripleTapTimer = 0;
    });
}

void SelectionGestureDetector::pointerDown(const QPointF& global, Qt::MouseButton button,
                                           Qt::KeyboardModifiers modifiers)
{
    const TapDetails details{global, modifiers};
    if (button == Qt::RightButton) {
        if (onSecondaryTapDown)
            onSecondaryTapDown(details);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    m_downPoint = global;
    primaryTapDown(details);
}

void SelectionGestureDetector::pointerMove(const QPointF& global)
{
    if (!m_pressed)
        return;
    if (!m_dragging) {
        // A shorter move keeps the press a plain tap, and a move of exactly the drag distance
        // already starts the drag.
        if (QLineF(m_downPoint, global).length() < m_dragDistance)
            return;
        m_dragging = true;
        if (onPanStart)
            onPanStart(m_downPoint);
    }
    if (onPanUpdate)
        onPanUpdate(global);
}

void SelectionGestureDetector::pointerUp(const QPointF& global)
{
    Q_UNUSED(global);
    // The flag is copied and cleared first, so isDragging() is already false inside onPanEnd.
    const bool dragging = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (dragging && onPanEnd)
        onPanEnd();
}

void SelectionGestureDetector::cancel()
{
    m_pressed = false;
    m_dragging = false;
}

} // namespace scrivlet
