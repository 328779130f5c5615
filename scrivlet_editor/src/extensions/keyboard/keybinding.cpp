/*
 * Turns binding text such as "ctrl+shift+z" into modifier flags and a key label, and compares the
 * result with key events by number. Three name tables are merged once into a single map from
 * lower-case names to codes, which keyToCodeMapping shares across the process. Keybinding::parse
 * strips the modifier prefixes and keeps the rest as the label without checking it. Matching,
 * equality and hashing then work on the label's code, so two spellings with one code count as the
 * same key. Bare digits become known names after extendKeyToCodeMappingWithDigits has run; the
 * tables themselves hold names like "Digit 1".
 */
#include "extensions/keyboard/keybinding.h"

#include <QStringList>

namespace scrivlet {

namespace {

// Codes of these keys start just above 2^32, far beyond the largest Unicode code point 0x10FFFF,
// so they cannot collide with the codes of the printable keys. The cast comes before the shift
// because shifting a 32-bit int by 32 places is undefined.
constexpr qint64 nonCharacterBase = qint64(1) << 32;
// The second range begins another 2^32 higher, so the codes counted up from nonCharacterBase have
// that much room before they could reach this one.
constexpr qint64 multiLocationBase = qint64(1) << 33;

// The order of this list is data: printableCodePoint turns a name's position into its code point.
// The 69 names cover 0x20 to 0x7E without the 26 capital letters, so each letter has one entry,
// which stands for the lower-case code. Adding, removing or moving a name means adjusting the
// index limits in printableCodePoint as well.
const char* const printableNames[] = {"Space",
                                      "Exclamation",
                                      "Quote",
                                      "Number Sign",
                                      "Dollar",
                                      "Percent",
                                      "Ampersand",
                                      "Quote Single",
                                      "Parenthesis Left",
                                      "Parenthesis Right",
                                      "Asterisk",
                                      "Add",
                                      "Comma",
                                      "Minus",
                                      "Period",
                                      "Slash",
                                      "Digit 0",
                                      "Digit 1",
                                      "Digit 2",
                                      "Digit 3",
                                      "Digit 4",
                                      "Digit 5",
                                      "Digit 6",
                                      "Digit 7",
                                      "Digit 8",
                                      "Digit 9",
                                      "Colon",
                                      "Semicolon",
                                      "Less",
                                      "Equal",
                                      "Greater",
                                      "Question",
                                      "At",
                                      "Bracket Left",
                                      "Backslash",
                                      "Bracket Right",
                                      "Caret",
                                      "Underscore",
                                      "Backquote",
                                      "A",
                                      "B",
                                      "C",
                                      "D",
                                      "E",
                                      "F",
                                      "G",
                                      "H",
                                      "I",
                                      "J",
                                      "K",
                                      "L",
                                      "M",
                                      "N",
                                      "O",
                                      "P",
                                      "Q",
                                      "R",
                                      "S",
                                      "T",
                                      "U",
                                      "V",
                                      "W",
                                      "X",
                                      "Y",
                                      "Z",
                                      "Brace Left",
                                      "Bar",
                                      "Brace Right",
                                      "Tilde"};

// A name's code is nonCharacterBase plus its position counted from 1: Backspace is second and gets
// 2^32 + 2, Enter is fourth and gets 2^32 + 4. A name put in the middle would shift the code of
// each name after it, so whatever fills ScrivletKeyEvent::logicalKey must agree with this order.
// New names disturb nothing when they go at the end.
const char* const nonCharacterNames[] = {"Unidentified",
                                         "Backspace",
                                         "Tab",
                                         "Enter",
                                         "Escape",
                                         "Delete",
                                         "Accel",
                                         "Alt Graph",
                                         "Caps Lock",
                                         "Fn",
                                         "Fn Lock",
                                         "Hyper",
                                         "Num Lock",
                                         "Scroll Lock",
                                         "Super",
                                         "Symbol",
                                         "Symbol Lock",
                                         "Shift Level 5",
                                         "Arrow Down",
                                         "Arrow Left",
                                         "Arrow Right",
                                         "Arrow Up",
                                         "End",
                                         "Home",
                                         "Page Down",
                                         "Page Up",
                                         "Clear",
                                         "Copy",
                                         "Cr Sel",
                                         "Cut",
                                         "Erase Eof",
                                         "Ex Sel",
                                         "Insert",
                                         "Paste",
                                         "Redo",
                                         "Undo",
                                         "Accept",
                                         "Again",
                                         "Attn",
                                         "Cancel",
                                         "Context Menu",
                                         "Execute",
                                         "Find",
                                         "Help",
                                         "Pause",
                                         "Play",
                                         "Props",
                                         "Select",
                                         "Zoom In",
                                         "Zoom Out",
                                         "Brightness Down",
                                         "Brightness Up",
                                         "Camera",
                                         "Eject",
                                         "Log Off",
                                         "Power",
                                         "Power Off",
                                         "Print Screen",
                                         "Hibernate",
                                         "Standby",
                                         "Wake Up",
                                         "All Candidates",
                                         "Alphanumeric",
                                         "Code Input",
                                         "Compose",
                                         "Convert",
                                         "Final Mode",
                                         "Group First",
                                         "Group Last",
                                         "Group Next",
                                         "Group Previous",
                                         "Mode Change",
                                         "Next Candidate",
                                         "Non Convert",
                                         "Previous Candidate",
                                         "Process",
                                         "Single Candidate",
                                         "Hangul Mode",
                                         "Hanja Mode",
                                         "Junja Mode",
                                         "Eisu",
                                         "Hankaku",
                                         "Hiragana",
                                         "Hiragana Katakana",
                                         "Kana Mode",
                                         "Kanji Mode",
                                         "Katakana",
                                         "Romaji",
                                         "Zenkaku",
                                         "Zenkaku Hankaku",
                                         "F1",
                                         "F2",
                                         "F3",
                                         "F4",
                                         "F5",
                                         "F6",
                                         "F7",
                                         "F8",
                                         "F9",
                                         "F10",
                                         "F11",
                                         "F12",
                                         "F13",
                                         "F14",
                                         "F15",
                                         "F16",
                                         "F17",
                                         "F18",
                                         "F19",
                                         "F20",
                                         "F21",
                                         "F22",
                                         "F23",
                                         "F24",
                                         "Soft 1",
                                         "Soft 2",
                                         "Soft 3",
                                         "Soft 4",
                                         "Soft 5",
                                         "Soft 6",
                                         "Soft 7",
                                         "Soft 8",
                                         "Close",
                                         "Mail Forward",
                                         "Mail Reply",
                                         "Mail Send",
                                         "Media Play Pause",
                                         "Media Stop",
                                         "Media Track Next",
                                         "Media Track Previous",
                                         "New",
                                         "Open",
                                         "Print",
                                         "Save",
                                         "Spell Check",
                                         "Audio Volume Down",
                                         "Audio Volume Up",
                                         "Audio Volume Mute",
                                         "Launch Application 2",
                                         "Launch Calendar",
                                         "Launch Mail",
                                         "Launch Media Player",
                                         "Launch Music Player",
                                         "Launch Application 1",
                                         "Launch Screen Saver",
                                         "Launch Spreadsheet",
                                         "Launch Web Browser",
                                         "Launch Web Cam",
                                         "Launch Word Processor",
                                         "Launch Contacts",
                                         "Launch Phone",
                                         "Launch Assistant",
                                         "Launch Control Panel",
                                         "Browser Back",
                                         "Browser Favorites",
                                         "Browser Forward",
                                         "Browser Home",
                                         "Browser Refresh",
                                         "Browser Search",
                                         "Browser Stop",
                                         "Audio Balance Left",
                                         "Audio Balance Right",
                                         "Audio Bass Boost Down",
                                         "Audio Bass Boost Up",
                                         "Audio Fader Front",
                                         "Audio Fader Rear",
                                         "Audio Surround Mode Next",
                                         "AVR Input",
                                         "AVR Power",
                                         "Channel Down",
                                         "Channel Up",
                                         "Color F0 Red",
                                         "Color F1 Green",
                                         "Color F2 Yellow",
                                         "Color F3 Blue",
                                         "Color F4 Grey",
                                         "Color F5 Brown",
                                         "Closed Caption Toggle",
                                         "Dimmer",
                                         "Display Swap",
                                         "Exit",
                                         "Favorite Clear 0",
                                         "Favorite Clear 1",
                                         "Favorite Clear 2",
                                         "Favorite Clear 3",
                                         "Favorite Recall 0",
                                         "Favorite Recall 1",
                                         "Favorite Recall 2",
                                         "Favorite Recall 3",
                                         "Favorite Store 0",
                                         "Favorite Store 1",
                                         "Favorite Store 2",
                                         "Favorite Store 3",
                                         "Guide",
                                         "Guide Next Day",
                                         "Guide Previous Day",
                                         "Info",
                                         "Instant Replay",
                                         "Link",
                                         "List Program",
                                         "Live Content",
                                         "Lock",
                                         "Media Apps",
                                         "Media Fast Forward",
                                         "Media Last",
                                         "Media Pause",
                                         "Media Play",
                                         "Media Record",
                                         "Media Rewind",
                                         "Media Skip",
                                         "Next Favorite Channel",
                                         "Next User Profile",
                                         "On Demand",
                                         "P In P Down",
                                         "P In P Move",
                                         "P In P Toggle",
                                         "P In P Up",
                                         "Play Speed Down",
                                         "Play Speed Reset",
                                         "Play Speed Up",
                                         "Random Toggle",
                                         "Rc Low Battery",
                                         "Record Speed Next",
                                         "Rf Bypass",
                                         "Scan Channels Toggle",
                                         "Screen Mode Next",
                                         "Settings",
                                         "Split Screen Toggle",
                                         "STB Input",
                                         "STB Power",
                                         "Subtitle",
                                         "Teletext",
                                         "TV",
                                         "TV Input",
                                         "TV Power",
                                         "Video Mode Next",
                                         "Wink",
                                         "Zoom Toggle",
                                         "DVR",
                                         "Media Audio Track",
                                         "Media Skip Backward",
                                         "Media Skip Forward",
                                         "Media Step Backward",
                                         "Media Step Forward",
                                         "Media Top Menu",
                                         "Navigate In",
                                         "Navigate Next",
                                         "Navigate Out",
                                         "Navigate Previous",
                                         "Pairing",
                                         "Media Close",
                                         "Audio Bass Boost Toggle",
                                         "Audio Treble Down",
                                         "Audio Treble Up",
                                         "Microphone Toggle",
                                         "Microphone Volume Down",
                                         "Microphone Volume Up",
                                         "Microphone Volume Mute",
                                         "Speech Correction List",
                                         "Speech Input Toggle",
                                         "App Switch",
                                         "Call",
                                         "Camera Focus",
                                         "End Call",
                                         "Go Back",
                                         "Go Home",
                                         "Headset Hook",
                                         "Last Number Redial",
                                         "Notification",
                                         "Manner Mode",
                                         "Voice Dial",
                                         "TV 3 D Mode",
                                         "TV Antenna Cable",
                                         "TV Audio Description",
                                         "TV Audio Description Mix Dow",
                                         "TV Audio Description Mix Up",
                                         "TV Contents Menu",
                                         "TV Data Service",
                                         "TV Input Component 1",
                                         "TV Input Component 2",
                                         "TV Input Composite 1",
                                         "TV Input Composite 2",
                                         "TV Input HDMI 1",
                                         "TV Input HDMI 2",
                                         "TV Input HDMI 3",
                                         "TV Input HDMI 4",
                                         "TV Input VGA 1",
                                         "TV Media Context",
                                         "TV Network",
                                         "TV Number Entry",
                                         "TV Radio Service",
                                         "TV Satellite",
                                         "TV Satellite BS",
                                         "TV Satellite CS",
                                         "TV Satellite Toggle",
                                         "TV Terrestrial Analog",
                                         "TV Terrestrial Digital",
                                         "TV Timer",
                                         "Key 11",
                                         "Key 12"};

// Counted from 1 like the list above, but on multiLocationBase. Left, right and side-neutral forms
// are separate keys: Shift Left is 2^33 + 15, Shift Right 2^33 + 16 and Shift 2^33 + 22. The
// numpad keys are also apart from their main-block namesakes, so a binding on "enter" does not
// match an event that carries the code of "numpad enter".
const char* const multiLocationNames[] = {"Suspend",
                                          "Resume",
                                          "Sleep",
                                          "Abort",
                                          "Lang 1",
                                          "Lang 2",
                                          "Lang 3",
                                          "Lang 4",
                                          "Lang 5",
                                          "Intl Backslash",
                                          "Intl Ro",
                                          "Intl Yen",
                                          "Control Left",
                                          "Control Right",
                                          "Shift Left",
                                          "Shift Right",
                                          "Alt Left",
                                          "Alt Right",
                                          "Meta Left",
                                          "Meta Right",
                                          "Control",
                                          "Shift",
                                          "Alt",
                                          "Meta",
                                          "Numpad Enter",
                                          "Numpad Paren Left",
                                          "Numpad Paren Right",
                                          "Numpad Multiply",
                                          "Numpad Add",
                                          "Numpad Comma",
                                          "Numpad Subtract",
                                          "Numpad Decimal",
                                          "Numpad Divide",
                                          "Numpad 0",
                                          "Numpad 1",
                                          "Numpad 2",
                                          "Numpad 3",
                                          "Numpad 4",
                                          "Numpad 5",
                                          "Numpad 6",
                                          "Numpad 7",
                                          "Numpad 8",
                                          "Numpad 9",
                                          "Numpad Equal",
                                          "Game Button 1",
                                          "Game Button 2",
                                          "Game Button 3",
                                          "Game Button 4",
                                          "Game Button 5",
                                          "Game Button 6",
                                          "Game Button 7",
                                          "Game Button 8",
                                          "Game Button 9",
                                          "Game Button 10",
                                          "Game Button 11",
                                          "Game Button 12",
                                          "Game Button 13",
                                          "Game Button 14",
                                          "Game Button 15",
                                          "Game Button 16",
                                          "Game Button A",
                                          "Game Button B",
                                          "Game Button C",
                                          "Game Button Left 1",
                                          "Game Button Left 2",
                                          "Game Button Mode",
                                          "Game Button Right 1",
                                          "Game Button Right 2",
                                          "Game Button Select",
                                          "Game Button Start",
                                          "Game Button Thumb Left",
                                          "Game Button Thumb Right",
                                          "Game Button X",
                                          "Game Button Y",
                                          "Game Button Z"};

// The printable names stand for these code points, in table order.
qint64 printableCodePoint(int index)
{
    // Positions 0 to 32 run without a gap from 0x20 to 0x40. Digit 0 is at position 16, which
    // gives 0x20 + 16 = 0x30, the code of the character 0.
    if (index < 33)
        return 0x20 + index; // Space ... At
    // The capitals 0x41 to 0x5A are left out of the list, so the code jumps here: position 33
    // gives 0x5B and position 38 gives 0x60.
    if (index < 39)
        return 0x5B + (index - 33); // Bracket Left ... Backquote
    // Letters take their lower-case codes, A at position 39 giving 0x61 and Z at position 64
    // giving 0x7A. Whether Shift is held is therefore not part of the code; a binding carries it
    // in isShiftPressed.
    if (index < 65)
        return 0x61 + (index - 39); // a ... z
    // Position 65 gives 0x7B and the last one, 68, gives 0x7E. The index has to be a position in
    // printableNames, since a larger one would simply yield code points past the tilde.
    return 0x7B + (index - 65);     // Brace Left ... Tilde
}

// Merges the three lists into one map. Names are stored in lower case, which is what lets
// keyCodeForName ignore case. QHash::insert replaces the value of a key that is already present,
// so a name repeated in a later list would take over the earlier code; names need to be unique
// across all three lists.
QHash<QString, qint64> buildTable()
{
    QHash<QString, qint64> table;
    int i = 0;
    // The counter goes up after use, so positions start at 0 as printableCodePoint expects.
    for (const char* name : printableNames)
        table.insert(QString::fromLatin1(name).toLower(), printableCodePoint(i++));
    // The counter starts again for each list. Left at 69 from the first loop, it would give
    // Backspace 2^32 + 71 instead of 2^32 + 2.
    i = 0;
    // Here the counter goes up before use: the first name gets base + 1 and the base value itself
    // belongs to no key.
    for (const char* name : nonCharacterNames)
        table.insert(QString::fromLatin1(name).toLower(), nonCharacterBase + ++i);
    i = 0;
    // The same count on the higher base makes Suspend 2^33 + 1 and Control, the 21st name, 2^33 +
    // 21.
    for (const char* name : multiLocationNames)
        table.insert(QString::fromLatin1(name).toLower(), multiLocationBase + ++i);
    return table;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Hands out a reference to the one shared table, not a copy, so a name inserted by a caller is
// found by later calls of keyCodeForName throughout the process.
QHash<QString, qint64>& keyToCodeMapping()
{
    // Built at the first call and kept until the process ends. Being local to the function, it
    // also exists in time for static objects in other source files that need key codes while they
    // are being constructed. The language guards this first construction against concurrent
    // callers, but not the insertions made afterwards.
    static QHash<QString, qint64> table = buildTable();
    return table;
}

// Adds "0" to "9" as further names for the digit keys, so that a label such as the "1" in "ctrl+1"
// can be found. The longer names stay in the table. Running it again writes the same values once
// more and changes nothing.
void extendKeyToCodeMappingWithDigits()
{
    auto& table = keyToCodeMapping();
    // For d = 1 this reads the code of "digit 1", 0x31, and stores it under "1". QHash::value
    // answers 0 for a missing name, so the digit names must still be in the table at this point.
    for (int d = 0; d <= 9; ++d)
        table.insert(QString::number(d), table.value(QStringLiteral("digit %1").arg(d)));
}

// Looks a key name up without regard to case. An unknown name gives nullopt, not a number that
// could be mistaken for a key, and the lookup does not add it to the table.
std::optional<qint64> keyCodeForName(const QString& name)
{
    const auto& table = keyToCodeMapping();
    // The keys are stored in lower case, so the argument has to be lowered too. Nothing else is
    // normalised: "Arrow Left" is found, while "arrowleft" or a name with a space in front of it
    // is not.
    const auto it = table.constFind(name.toLower());
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// Reads one binding, without commas; CommandShortcutEvent::updateCommand does the splitting. It
// has no failure result: text it does not recognise ends up in the label, and a label without a
// code makes a binding that matches no event. "Ctrl+Shift+Z" gives the control and shift flags and
// the label "z".
Keybinding Keybinding::parse(const QString& text)
{
    Keybinding binding;
    // Lowering the whole text makes modifiers and key names case-insensitive in one step. Trimming
    // covers just the two ends, which allows a space after the comma in a command list. A space
    // next to an inner separator stays: "ctrl + a" keeps its modifier in the label, because a
    // space and not a separator follows "ctrl".
    QString rest = text.toLower().trimmed();
    // Removes one modifier from the front of rest and reports whether it did. The lambda holds
    // rest by reference, so each success leaves a shorter text for the next attempt.
    const auto take = [&rest](const QString& prefix) {
        // The size test comes first because it makes reading the character after the prefix valid.
        // It also leaves a lone "alt" as a label. Requiring "+" or "-" next protects key names
        // that begin with a modifier word: "alt graph" and "shift left" have a space there and
        // stay whole.
        if (rest.size() > prefix.size() && rest.startsWith(prefix) &&
            (rest[prefix.size()] == QLatin1Char('+') || rest[prefix.size()] == QLatin1Char('-'))) {
            // The extra 1 drops the separator: "ctrl+z" loses 4 + 1 characters and becomes "z".
            // What follows is not examined, so "ctrl+-" leaves the label "-", which the built-in
            // table does not know; that key is named "minus".
            rest = rest.mid(prefix.size() + 1);
            return true;
        }
        return false;
    };
    // One pass tries the modifiers in a fixed order, so text written in another order needs more
    // passes. "shift+ctrl+z" loses "shift" in the first pass and "ctrl" in the second; the third
    // removes nothing and ends the loop. Each further pass requires that rest became shorter, so
    // the loop ends for text of whatever length.
    for (bool removed = true; removed;) {
        removed = false;
        // The chained assignment sets the flag and asks for another pass at once. A repeated
        // modifier, as in "alt+alt+x", merely sets the same flag again.
        if (take(QStringLiteral("alt")))
            removed = binding.isAltPressed = true;
        if (take(QStringLiteral("ctrl")))
            removed = binding.isControlPressed = true;
        if (take(QStringLiteral("shift")))
            removed = binding.isShiftPressed = true;
        if (take(QStringLiteral("meta")))
            removed = binding.isMetaPressed = true;
        // Both spellings set the meta flag, on whichever platform the code runs. When "cmd" is
        // taken, "win" is not tried until the next pass, which is enough because the loop goes
        // round again.
        if (take(QStringLiteral("cmd")) || take(QStringLiteral("win")))
            removed = binding.isMetaPressed = true;
    }
    // What remains is stored unchecked, in lower case. It can be empty, as it is for "ctrl+" or
    // for an empty text.
    binding.keyLabel = rest;
    return binding;
}

// The modifiers must agree exactly, not just include those asked for: a binding for "ctrl+z" does
// not match while Shift is held too, which leaves "ctrl+shift+z" free for another command. The key
// is compared by code, and the text typed by the event plays no part.
bool Keybinding::matches(const ScrivletKeyEvent& event) const
{
    if (isMetaPressed != event.isMetaPressed || isControlPressed != event.isControlPressed ||
        isAltPressed != event.isAltPressed || isShiftPressed != event.isShiftPressed)
        return false;
    const auto code = keyCode();
    // A label without a code never matches, whatever key the event reports.
    return code && *code == event.logicalKey;
}

// Writes the four flags and the label, not the numeric code, so the output does not depend on the
// order of the name tables.
Json Keybinding::toMap() const
{
    Json map = Json::object();
    map["isAltPressed"] = isAltPressed;
    map["isControlPressed"] = isControlPressed;
    map["isMetaPressed"] = isMetaPressed;
    map["isShiftPressed"] = isShiftPressed;
    // toStdString encodes the label as UTF-8.
    map["keyLabel"] = keyLabel.toStdString();
    return map;
}

QString Keybinding::toJson() const
{
    // fromStdString reads UTF-8, the counterpart of the toStdString call in toMap, so labels
    // outside ASCII keep their characters.
    return QString::fromStdString(toMap().dump());
}

QString Keybinding::toString() const
{
    // Joined with plain concatenation instead of QString::arg, so a label that contains a percent
    // sign and a digit is copied as it stands.
    return QStringLiteral("Keybinding(isAltPressed: ") + boolText(isAltPressed) +
           QStringLiteral(", isControlPressed: ") + boolText(isControlPressed) +
           QStringLiteral(", isMetaPressed: ") + boolText(isMetaPressed) +
           QStringLiteral(", isShiftPressed: ") + boolText(isShiftPressed) +
           QStringLiteral(", keyLabel: ") + keyLabel + QLatin1Char(')');
}

// Equality goes by key, not by spelling. In the table "1", once added, and "digit 1" share the
// code 0x31, and labels with the same code make equal bindings when their flags agree. qHash must
// follow the same rule, so change the two together.
bool Keybinding::operator==(const Keybinding& other) const
{
    if (isAltPressed != other.isAltPressed || isControlPressed != other.isControlPressed ||
        isMetaPressed != other.isMetaPressed || isShiftPressed != other.isShiftPressed)
        return false;
    const auto a = keyCode();
    const auto b = other.keyCode();
    // With a code on both sides the labels are not looked at.
    if (a && b)
        return *a == *b;
    // Without codes the label text decides, which lets two bindings for the same unknown key still
    // be equal. A binding with a code never equals one without.
    return !a && !b && keyLabel == other.keyLabel;
}

// Lets bindings serve as keys in Qt's hash containers, which need equal bindings to have equal
// hashes. It therefore draws on the same parts as operator==: the four flags and the code, or the
// label when there is no code. Since the table can be extended, add names before storing bindings
// whose labels they affect; a label that gains a code later would hash differently from when it
// was stored.
size_t qHash(const Keybinding& binding, size_t seed)
{
    // Two different non-zero numbers, so that a released modifier contributes to the mix as well
    // as a pressed one.
    const auto flag = [](bool v) -> size_t { return v ? 1231 : 1237; };
    const auto code = binding.keyCode();
    // Mirrors the choice in operator==: the code when there is one, otherwise Qt's hash of the
    // label text. Hashing the label in both cases would give different hashes to equal bindings
    // with different spellings.
    const size_t key = code ? size_t(*code) : ::qHash(binding.keyLabel);
    // For "ctrl+a" and seed 0 the flags mix to 1231 ^ 1237 = 26, and 26 ^ 0x61 gives 123. XOR
    // ignores order, so "alt+a" gives 123 too; such bindings share a hash and operator== tells
    // them apart.
    return (flag(binding.isAltPressed) ^ flag(binding.isControlPressed) ^
            flag(binding.isMetaPressed) ^ flag(binding.isShiftPressed) ^ key) ^
           seed;
}

// Answers whether one of the alternatives of a command fits the event, which is what
// CommandShortcutEvent::canRespondToKeyEvent asks during dispatch. The order of the bindings does
// not affect the answer, and the event type is not checked here: the dispatcher has already turned
// key-up events away.
bool containsKeyEvent(const std::vector<Keybinding>& bindings, const ScrivletKeyEvent& event)
{
    for (const auto& binding : bindings) {
        if (binding.matches(event))
            return true;
    }
    // Also the answer for an empty list, so a command without bindings never responds.
    return false;
}

} // namespace scrivlet
