#pragma once

#include "extensions/keyboard/key_event.h"

class QKeyEvent;

namespace scrivlet {

// The editor's key event for a Qt key event. Return is "enter" and the keypad Enter "numpad
// enter"; keypad digits and operators (KeypadModifier) are the "numpad ..." keys; letters are
// their small letter; other printable keys are the character Qt reports (Shift+1 is
// "exclamation"); Backtab is Shift+Tab. The typed text has "\r" turned into "\n".
[[nodiscard]] ScrivletKeyEvent toScrivletKeyEvent(const QKeyEvent& event);

// Whether the event's text should reach text input: a printable character typed without Ctrl,
// Alt or Meta, or with Ctrl+Alt together (AltGr on many layouts).
[[nodiscard]] bool typesCharacter(const ScrivletKeyEvent& event);

} // namespace scrivlet
