/*
 * Turns a Qt key event into the editor's key event and decides whether its text is typed. The
 * logical key comes from a chain of lookups in which the first match wins: keypad names, other
 * names, function keys, letters, ASCII, then any other character. The typing check works on the
 * translated event and relies on the carriage return having already become a newline.
 */
#include "service/key_event_translation.h"

#include "extensions/keyboard/keybinding.h"

#include <QHash>
#include <QKeyEvent>

namespace scrivlet {

namespace {

// A name that keyCodeForName does not know gives 0, so a misspelled table entry yields key 0 and
// no error.
qint64 code(const char* name)
{
    return keyCodeForName(QString::fromLatin1(name)).value_or(0);
}

const QHash<int, const char*>& namedKeys()
{
    static const QHash<int, const char*> keys{
        {Qt::Key_Return, "enter"},
        {Qt::Key_Enter, "numpad enter"},
        {Qt::Key_Backspace, "backspace"},
        {Qt::Key_Tab, "tab"},
        {Qt::Key_Backtab, "tab"},
        {Qt::Key_Escape, "escape"},
        {Qt::Key_Delete, "delete"},
        {Qt::Key_Insert, "insert"},
        {Qt::Key_Home, "home"},
        {Qt::Key_End, "end"},
        {Qt::Key_Left, "arrow left"},
        {Qt::Key_Right, "arrow right"},
        {Qt::Key_Up, "arrow up"},
        {Qt::Key_Down, "arrow down"},
        {Qt::Key_PageUp, "page up"},
        {Qt::Key_PageDown, "page down"},
        {Qt::Key_Shift, "shift"},
        {Qt::Key_Control, "control"},
        {Qt::Key_Alt, "alt"},
        {Qt::Key_Meta, "meta"},
        {Qt::Key_AltGr, "alt graph"},
        {Qt::Key_CapsLock, "caps lock"},
        {Qt::Key_NumLock, "num lock"},
        {Qt::Key_ScrollLock, "scroll lock"},
        {Qt::Key_Print, "print screen"},
        {Qt::Key_Pause, "pause"},
        {Qt::Key_Menu, "context menu"},
        {Qt::Key_Clear, "clear"},
        {Qt::Key_Help, "help"},
        {Qt::Key_Undo, "undo"},
        {Qt::Key_Redo, "redo"},
        {Qt::Key_Copy, "copy"},
        {Qt::Key_Cut, "cut"},
        {Qt::Key_Paste, "paste"},
        {Qt::Key_Find, "find"},
    };
    return keys;
}

const QHash<int, const char*>& keypadKeys()
{
    static const QHash<int, const char*> keys{
        {Qt::Key_0, "numpad 0"},
        {Qt::Key_1, "numpad 1"},
        {Qt::Key_2, "numpad 2"},
        {Qt::Key_3, "numpad 3"},
        {Qt::Key_4, "numpad 4"},
        {Qt::Key_5, "numpad 5"},
        {Qt::Key_6, "numpad 6"},
        {Qt::Key_7, "numpad 7"},
        {Qt::Key_8, "numpad 8"},
        {Qt::Key_9, "numpad 9"},
        {Qt::Key_Asterisk, "numpad multiply"},
        {Qt::Key_Plus, "numpad add"},
        {Qt::Key_Minus, "numpad subtract"},
        {Qt::Key_Period, "numpad decimal"},
        {Qt::Key_Slash, "numpad divide"},
        {Qt::Key_Comma, "numpad comma"},
        {Qt::Key_Equal, "numpad equal"},
        {Qt::Key_ParenLeft, "numpad paren left"},
        {Qt::Key_ParenRight, "numpad paren right"},
        {Qt::Key_Enter, "numpad enter"},
    };
    return keys;
}

qint64 logicalKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    // The keypad table has to be tried first, or a keypad 5 would fall through to the plain
    // character 5. Keypad keys missing from it, such as Home with Num Lock off, go on to the named
    // keys.
    if (event.modifiers() & Qt::KeypadModifier) {
        if (const char* name = keypadKeys().value(key, nullptr))
            return code(name);
    }
    if (const char* name = namedKeys().value(key, nullptr))
        return code(name);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return code(QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1).toLatin1().constData());
    // Qt reports a letter by its capital code with or without Shift, so Key_B (0x42) becomes 'b'
    // (0x62) either way.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 'a';
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return key;
    // Other printable keys (national layouts): the character itself.
    if (key > 0 && key < 0x110000)
        return QChar::toLower(char32_t(key));
    // Qt's special keys have codes from 0x01000000 up, beyond the Unicode limit tested above, so
    // those without a table entry end here, as does key 0.
    return code("unidentified");
}

} // namespace

ScrivletKeyEvent toScrivletKeyEvent(const QKeyEvent& event)
{
    ScrivletKeyEvent result;
    result.logicalKey = logicalKeyOf(event);
    // Release is tested before auto-repeat because Qt can mark the releases of a held key as
    // auto-repeat too; those count as up.
    if (event.type() == QEvent::KeyRelease)
        result.type = KeyEventType::up;
    else if (event.isAutoRepeat())
        result.type = KeyEventType::repeat;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Backtab shares the name "tab" with Tab, so Shift is what tells the two apart.
    result.isShiftPressed = modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    result.isControlPressed = modifiers.testFlag(Qt::ControlModifier);
    result.isAltPressed = modifiers.testFlag(Qt::AltModifier);
    result.isMetaPressed = modifiers.testFlag(Qt::MetaModifier);
    QString text = event.text();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.character = text;
    return result;
}

bool typesCharacter(const ScrivletKeyEvent& event)
{
    if (event.character.isEmpty())
        return false;
    const QChar first = event.character.front();
    // Tab, Escape and Backspace can carry control characters as their text and are refused;
    // newline is the one control character let through.
    if (first.category() == QChar::Other_Control && first != QLatin1Char('\n'))
        return false;
    if (event.isMetaPressed)
        return false;
    // Ctrl and Alt count as typing only as a pair: Ctrl+C is false, Ctrl+Alt+E with the text "€"
    // is true.
    if (event.isControlPressed || event.isAltPressed)
        return event.isControlPressed && event.isAltPressed;
    return true;
}

} // namespace scrivlet
