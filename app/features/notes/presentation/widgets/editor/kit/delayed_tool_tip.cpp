/*
 * Shows a tooltip after the pointer has rested on the target, driven by an event filter and an
 * injected timer. Enter and hover moves restart the wait, a press, leave or hide cancels it, and
 * the timer's end shows the text. The timer source is held by reference and must outlive this
 * object.
 */
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace varnel {

DelayedToolTip::DelayedToolTip(QWidget* target, QString text, scrivlet::TimerSource& timers,
                               int delayMs)
    : QObject(target), m_target(target), m_text(std::move(text)), m_timers(timers),
      m_delayMs(delayMs)
{
    // Without this attribute Qt sends no `HoverMove` events, and the wait would not restart as the
    // pointer moves.
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

DelayedToolTip::~DelayedToolTip()
{
    m_timers.cancelTimer(m_timer);
}

void DelayedToolTip::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    // A visible tooltip is shown again with the new text; a running wait needs nothing, since the
    // text is read when it ends.
    if (m_shown)
        show();
}

bool DelayedToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverMove:
        // The pointer must rest: every move starts the wait again. While a button is held (a
        // drag from the widget) the tooltip waits for the release.
        if (!m_shown && !m_pressed)
            restart();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressed = true;
        cancel();
        break;
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::Leave:
    case QEvent::Hide:
        cancel();
        break;
    case QEvent::ToolTip:
        return true; // Qt's own delay is not ours
    default:
        break;
    }
    return false;
}

void DelayedToolTip::restart()
{
    m_timers.cancelTimer(m_timer);
    m_timer = m_timers.startTimer(m_delayMs, [this] {
        // The timer has fired, so its id is forgotten before anything can cancel it.
        m_timer = 0;
        show();
    });
}

void DelayedToolTip::cancel()
{
    m_timers.cancelTimer(m_timer);
    m_timer = 0;
    if (m_shown)
        QToolTip::hideText();
    m_shown = false;
}

void DelayedToolTip::show()
{
    if (!m_target || m_text.isEmpty())
        return;
    m_shown = true;
    QToolTip::showText(QCursor::pos(), m_text, m_target);
}

} // namespace varnel
