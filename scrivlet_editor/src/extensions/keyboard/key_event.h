#pragma once

#include <QString>
#include <QtGlobal>

namespace scrivlet {

// What a key handler answers: `handled` consumes the key, `skipRemainingHandlers` keeps every
// further handler away from it but lets it reach text input, `ignored` passes it on.
enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

enum class KeyEventType { down, repeat, up };

// The editor's own key event: the logical key's identity (see keyToCodeMapping), the state of
// the modifier keys at the time of the event (either side counts) and the text the key types.
// The widget library fills it from the platform's key events.
struct ScrivletKeyEvent {
    qint64 logicalKey = 0;
    KeyEventType type = KeyEventType::down;
    bool isMetaPressed = false;
    bool isControlPressed = false;
    bool isAltPressed = false;
    bool isShiftPressed = false;
    // Empty for keys that type nothing; "\n" for Enter.
    QString character;

    bool operator==(const ScrivletKeyEvent&) const = default;
};

[[nodiscard]] QString toString(KeyEventResult result);

} // namespace scrivlet
