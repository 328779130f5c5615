/*
 * Checks how Qt key events become ScrivletKeyEvent values. Each table row builds a QKeyEvent,
 * translates it with toScrivletKeyEvent() and then tests the result through the functions that use
 * it: containsKeyEvent() against a parsed binding, or typesCharacter(). Single events after the
 * first table cover what must not match, and the event type.
 */
#include "service/key_event_translation.h"

#include "extensions/keyboard/keybinding.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace scrivlet;

TEST(KeyEventTranslationTest, MapsQtKeysToKeyNames)
{
    // Runs before any binding is parsed, those with digits such as ctrl+1 included.
    extendKeyToCodeMappingWithDigits();
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* binding; // the binding that must match
        // The text the translated event must carry. It follows Qt's text except that a carriage
        // return becomes a line feed, while a control character such as \x02 passes unchanged.
        const char* character;
    };
    const Case cases[] = {
        {"return is enter", Qt::Key_Return, Qt::NoModifier, "\r", "enter", "\n"},
        {"keypad enter is numpad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "numpad enter",
         "\n"},
        {"keypad digit is its own key", Qt::Key_1, Qt::KeypadModifier, "1", "numpad 1", "1"},
        {"main-row digit", Qt::Key_1, Qt::ControlModifier, "", "ctrl+1", ""},
        {"letter", Qt::Key_B, Qt::ControlModifier, "\x02", "ctrl+b", "\x02"},
        {"shifted letter", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "", "ctrl+shift+z",
         ""},
        {"shifted symbol", Qt::Key_Exclam, Qt::ShiftModifier, "!", "shift+exclamation", "!"},
        {"backtab is shift+tab", Qt::Key_Backtab, Qt::ShiftModifier, "", "shift+tab", ""},
        {"backtab without the flag", Qt::Key_Backtab, Qt::NoModifier, "", "shift+tab", ""},
        {"arrow", Qt::Key_Up, Qt::ShiftModifier, "", "shift+arrow up", ""},
        {"alt+shift+enter", Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, "\r",
         "alt+shift+enter", "\n"},
        {"function key", Qt::Key_F5, Qt::NoModifier, "", "f5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        const ScrivletKeyEvent translated = toScrivletKeyEvent(event);
        EXPECT_TRUE(
            containsKeyEvent({Keybinding::parse(QString::fromLatin1(c.binding))}, translated));
        EXPECT_EQ(translated.character, QString::fromLatin1(c.character));
    }
    // The table only proves that the right binding matches. These two events show that keypad keys
    // do not also match their main-keyboard twins.
    QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(containsKeyEvent({Keybinding::parse("enter")}, toScrivletKeyEvent(keypadEnter)));
    QKeyEvent keypadOne(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_FALSE(containsKeyEvent({Keybinding::parse("ctrl+1")}, toScrivletKeyEvent(keypadOne)));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(toScrivletKeyEvent(release).type, KeyEventType::up);
    // The last argument marks the event as auto-repeat. Qt still calls it a KeyPress, so the flag
    // alone must turn it into a repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
    EXPECT_EQ(toScrivletKeyEvent(repeat).type, KeyEventType::repeat);
}

TEST(KeyEventTranslationTest, AltGrStillTypesItsCharacter)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // A QString, unlike the table above, because the emoji cannot be written in Latin-1. It
        // takes two UTF-16 units, so a check for a text length of one would wrongly refuse it.
        QString text;
        bool types;
    };
    // Control and Alt each block typing alone but not together. Having text is not enough either:
    // Escape carries \x1b and must type nothing, whereas Return must count as typing.
    const Case cases[] = {
        {"plain letter", Qt::Key_A, Qt::NoModifier, "a", true},
        {"ctrl+alt (AltGr) types", Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@", true},
        {"ctrl alone does not", Qt::Key_B, Qt::ControlModifier, "\x02", false},
        {"alt alone does not", Qt::Key_B, Qt::AltModifier, "b", false},
        {"return types a line feed", Qt::Key_Return, Qt::NoModifier, "\r", true},
        {"shift+return types one too", Qt::Key_Return, Qt::ShiftModifier, "\r", true},
        {"a character beyond the BMP types", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("😀"),
         true},
        {"escape types nothing", Qt::Key_Escape, Qt::NoModifier, "\x1b", false},
        {"arrow types nothing", Qt::Key_Left, Qt::NoModifier, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(typesCharacter(toScrivletKeyEvent(event)), c.types);
    }
}
