#include "features/notes/presentation/widgets/editor/shortcuts/popup_key_hold.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace varnel {

PopupKeyHold::PopupKeyHold(QWidget* target) : QObject(target), m_target(target)
{
    target->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_holding && now && now != m_target) {
            handOn(now, true);
        }
    });
}

PopupKeyHold::~PopupKeyHold()
{
    if (m_target) {
        m_target->removeEventFilter(this);
    }
}

void PopupKeyHold::release()
{
    if (m_holding) {
        handOn(m_target, false);
    }
}

bool PopupKeyHold::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_holding || watched != m_target) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A held key is no shortcut of the window's either.
        event->accept();
        return true;
    case QEvent::KeyPress:
        m_held.emplace_back(static_cast<QKeyEvent*>(event->clone()));
        return true;
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

void PopupKeyHold::handOn(QWidget* receiver, bool followFocus)
{
    m_holding = false;
    if (m_target) {
        m_target->removeEventFilter(this);
    }
    const auto held = std::move(m_held);
    m_held.clear();
    for (const auto& key : held) {
        // In the popup a key may move the focus (a row down, the popup closed): the next goes
        // where a typed key would go.
        QWidget* focus = QApplication::focusWidget();
        QWidget* to = followFocus && focus ? focus : receiver;
        if (!to) {
            break;
        }
        QCoreApplication::sendEvent(to, key.get());
    }
    deleteLater();
}

} // namespace varnel
