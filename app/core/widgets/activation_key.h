#pragma once

#include <QKeyEvent>
#include <Qt>

namespace varnel {

/// The keys that press a focused control: Return, Enter and Space.
inline bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

/// The keys that open a focused control's context menu: the menu key, or Shift+F10.
inline bool isContextMenuKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Menu ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

} // namespace varnel
