#pragma once

#include "extensions/keyboard/key_event.h"
#include "scrivlet/core/json.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace scrivlet {

// Key name (lower case) to the identity of a logical key. Printable keys are their character's
// code point (letters by their small letter); keys without a character lie above 2^32; keys that
// exist in more than one place, and the side-independent modifier names, above 2^33. Built once
// on first use; start-up extends it with extendKeyToCodeMappingWithDigits().
[[nodiscard]] QHash<QString, qint64>& keyToCodeMapping();
// Adds "0" ... "9" as further names of the keys "digit 0" ... "digit 9". Idempotent.
void extendKeyToCodeMappingWithDigits();
// The identity of `name` (lower-cased), or none when the table does not know it.
[[nodiscard]] std::optional<qint64> keyCodeForName(const QString& name);

// One key combination of a command text, such as "ctrl+shift+z".
struct Keybinding {
    bool isAltPressed = false;
    bool isControlPressed = false;
    bool isMetaPressed = false;
    bool isShiftPressed = false;
    QString keyLabel;

    // Never fails; an unknown label only shows when the binding is matched.
    [[nodiscard]] static Keybinding parse(const QString& text);

    // None when the label is not a table name (a fault of the command text).
    [[nodiscard]] std::optional<qint64> keyCode() const { return keyCodeForName(keyLabel); }
    [[nodiscard]] bool matches(const ScrivletKeyEvent& event) const;

    [[nodiscard]] Json toMap() const;
    [[nodiscard]] QString toJson() const;
    [[nodiscard]] QString toString() const;

    // Modifier flags and key codes; bindings without a code compare by label.
    bool operator==(const Keybinding& other) const;
};

[[nodiscard]] size_t qHash(const Keybinding& binding, size_t seed = 0);

// Whether any binding matches: its four modifiers equal the pressed state exactly and its key is
// the event's logical key.
[[nodiscard]] bool containsKeyEvent(const std::vector<Keybinding>& bindings,
                                    const ScrivletKeyEvent& event);

} // namespace scrivlet
