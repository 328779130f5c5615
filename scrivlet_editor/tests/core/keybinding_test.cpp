/*
 * Checks the path from a key name to the handler that runs for it. A command text is split at
 * commas into bindings, each binding parses into four modifier flags and a key label, and the
 * label resolves to a numeric code through a name table. An event matches when its code and its
 * modifier state agree with a binding, and the dispatcher then offers it to a list of shortcuts in
 * order. The name table is shared by the whole process and one test adds digit aliases to it, so a
 * test that walks the table has to allow for them.
 */
#include "extensions/keyboard/command_shortcut_event.h"
#include "extensions/keyboard/keybinding.h"

#include "document_fixture.h"
#include "editor_state/editor_state.h"

#include <gtest/gtest.h>

using namespace scrivlet;

namespace {
// Builds an event from a key name. An unknown name falls back to code -1 without any error, so
// names passed here must be spelt as the table spells them. The event type keeps its default; the
// dispatch test sets it to up by hand.
ScrivletKeyEvent keyEvent(const QString& name, bool ctrl = false, bool shift = false,
                          bool alt = false, bool meta = false)
{
    ScrivletKeyEvent event;
    event.logicalKey = keyCodeForName(name).value_or(-1);
    event.isControlPressed = ctrl;
    event.isShiftPressed = shift;
    event.isAltPressed = alt;
    event.isMetaPressed = meta;
    return event;
}
} // namespace

// Counts the names per code range and collects the codes in a set. Since 69 + 300 + 75 = 444 is
// also the size of the set, no two names share a code.
TEST(KeyToCodeMappingTest, HoldsEveryNameOnceWithItsIdentityGroup)
{
    const auto& table = keyToCodeMapping();
    QSet<qint64> identities;
    int printable = 0, nonCharacter = 0, multiLocation = 0;
    for (auto it = table.begin(); it != table.end(); ++it) {
        // Whether the one-digit names are present depends on whether another test has already
        // extended the shared table. Skipping them keeps the counts the same in any test order.
        if (it.key().size() == 1 && it.key()[0].isDigit())
            continue; // the start-up aliases
        EXPECT_EQ(it.key(), it.key().toLower());
        identities.insert(it.value());
        // The code's size tells its group: below 2^32, from 2^32 up to 2^33, or above that. The
        // second check relies on the first one having failed.
        if (it.value() < (qint64(1) << 32))
            ++printable;
        else if (it.value() < (qint64(1) << 33))
            ++nonCharacter;
        else
            ++multiLocation;
    }
    EXPECT_EQ(printable, 69);
    EXPECT_EQ(nonCharacter, 300);
    EXPECT_EQ(multiLocation, 75);
    EXPECT_EQ(identities.size(), 444);

    struct Case {
        const char* name;
        qint64 code;
    };
    // Printable keys carry their character code, and letters that of the lower-case form: "a" is
    // 0x61, not 0x41.
    const Case cases[] = {{"space", 0x20},      {"at", 0x40},    {"bracket left", 0x5B},
                          {"backquote", 0x60},  {"a", 0x61},     {"z", 0x7A},
                          {"brace left", 0x7B}, {"tilde", 0x7E}, {"digit 0", 0x30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyCodeForName(QString::fromLatin1(c.name)), c.code);
    }
    // Lookup is by exact text, so only the spelling that the table stores resolves.
    EXPECT_TRUE(keyCodeForName(QStringLiteral("tv audio description mix dow")));
    EXPECT_FALSE(keyCodeForName(QStringLiteral("tv audio description mix down")));
    // The general modifier and its left-hand key are separate entries, as are the two enter keys.
    // A binding for one therefore does not cover the other.
    EXPECT_NE(keyCodeForName(QStringLiteral("control")),
              keyCodeForName(QStringLiteral("control left")));
    EXPECT_NE(keyCodeForName(QStringLiteral("enter")),
              keyCodeForName(QStringLiteral("numpad enter")));
}

// Parsing takes modifier prefixes off the front until none is left; the lower-cased rest is the
// key label.
TEST(KeybindingTest, ParsesCommandTexts)
{
    struct Case {
        const char* text;
        bool alt, ctrl, meta, shift;
        const char* label;
    };
    // "Shift+Ctrl+Z" loses "shift+", then "ctrl+", and leaves "z". A prefix counts only with its
    // separator directly behind it, so "ctrl + a", "shiftx" and "control" stay whole as labels.
    // "ctrl+" leaves an empty label, and a repeated modifier just sets its flag again.
    const Case cases[] = {
        {"ctrl+shift+z", false, true, false, true, "z"},
        {"Shift+Ctrl+Z", false, true, false, true, "z"},
        {"ctrl-shift-z", false, true, false, true, "z"},
        {"cmd+a", false, false, true, false, "a"},
        {"win+a", false, false, true, false, "a"},
        {"meta+a", false, false, true, false, "a"},
        {" shift+delete", false, false, false, true, "delete"},
        {"shift+arrow up", false, false, false, true, "arrow up"},
        {"ctrl+alt+backspace", true, true, false, false, "backspace"},
        {"ctrl + a", false, false, false, false, "ctrl + a"},
        {"ctrl+", false, true, false, false, ""},
        {"shiftx", false, false, false, false, "shiftx"},
        {"control", false, false, false, false, "control"},
        {"ctrl+ctrl+a", false, true, false, false, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Keybinding b = Keybinding::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(b.isAltPressed, c.alt);
        EXPECT_EQ(b.isControlPressed, c.ctrl);
        EXPECT_EQ(b.isMetaPressed, c.meta);
        EXPECT_EQ(b.isShiftPressed, c.shift);
        EXPECT_EQ(b.keyLabel, QString::fromLatin1(c.label));
    }
    // Modifiers are flags, so the order in which they were written is lost.
    EXPECT_EQ(Keybinding::parse("Shift+Ctrl+Z"), Keybinding::parse("ctrl+shift+z"));
    // A label that names no key still parses; it shows only here, as a missing code.
    EXPECT_FALSE(Keybinding::parse("ctrl + a").keyCode());
    EXPECT_EQ(Keybinding::parse("ctrl+b").toJson(),
              R"({"isAltPressed":false,"isControlPressed":true,"isMetaPressed":false,)"
              R"("isShiftPressed":false,"keyLabel":"b"})");
    EXPECT_EQ(Keybinding::parse("ctrl+b").toString(),
              "Keybinding(isAltPressed: false, isControlPressed: true, isMetaPressed: false, "
              "isShiftPressed: false, keyLabel: b)");
}

TEST(KeybindingTest, MatchesOnlyTheExactModifierState)
{
    // Must run before the bindings below are used: "1" on its own is no key name until the aliases
    // exist.
    extendKeyToCodeMappingWithDigits();
    struct Case {
        const char* binding;
        ScrivletKeyEvent event;
        bool matches;
    };
    // All four modifiers have to agree, including those the binding leaves out: "a" does not match
    // ctrl+a. The alias "1" means "digit 1", so the numpad key does not match it.
    const Case cases[] = {
        {"ctrl+a", keyEvent("a", true), true},
        {"ctrl+a", keyEvent("a", true, true), false},
        {"ctrl+a", keyEvent("a", true, false, true), false},
        {"ctrl+alt+a", keyEvent("a", true, false, true), true},
        {"a", keyEvent("a", true), false},
        {"a", keyEvent("a"), true},
        {"ctrl+1", keyEvent("digit 1", true), true},
        {"ctrl+1", keyEvent("numpad 1", true), false},
        {"enter", keyEvent("numpad enter"), false},
        {"numpad enter", keyEvent("numpad enter"), true},
        {"meta+z", keyEvent("z", false, false, false, true), true},
        {"shift+arrow up", keyEvent("arrow up", false, true), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding);
        EXPECT_EQ(containsKeyEvent({Keybinding::parse(QString::fromLatin1(c.binding))}, c.event),
                  c.matches);
    }
    EXPECT_EQ(Keybinding::parse("ctrl+1"), Keybinding::parse("ctrl+digit 1"));
    // Bindings that compare equal through the alias must also hash alike, or a hash container
    // would treat them as different keys.
    EXPECT_EQ(qHash(Keybinding::parse("ctrl+1")), qHash(Keybinding::parse("ctrl+digit 1")));
}

TEST(CommandShortcutEventTest, SplitsBindingsAndDispatchesInListOrder)
{
    EditorState state(test::documentOf({"a"}));
    QStringList calls;
    // Makes a handler that notes its name and returns a fixed result. It holds calls by reference,
    // so calls has to outlive each shortcut built from it.
    const auto recorder = [&calls](const QString& name, KeyEventResult result) {
        return [&calls, name, result](EditorState&) {
            calls << name;
            return result;
        };
    };
    CommandShortcutEvent both(QStringLiteral("two"), QStringLiteral("delete, shift+delete"),
                              recorder("two", KeyEventResult::ignored));
    ASSERT_EQ(both.keybindings().size(), 2u);
    EXPECT_TRUE(both.keybindings()[1].isShiftPressed);

    struct Case {
        const char* name;
        KeyEventResult first;
        KeyEventResult expected;
        QStringList calls;
    };
    // Only ignored lets the search go on to the next shortcut with the same binding. The result of
    // the last handler asked is what the dispatcher returns.
    const Case cases[] = {
        {"handled stops", KeyEventResult::handled, KeyEventResult::handled, {"first"}},
        {"skip stops",
         KeyEventResult::skipRemainingHandlers,
         KeyEventResult::skipRemainingHandlers,
         {"first"}},
        {"ignored goes on", KeyEventResult::ignored, KeyEventResult::handled, {"first", "second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // The first entry has another binding, so its name must not appear in calls.
        const std::vector<CommandShortcutEvent> list{
            CommandShortcutEvent("other", "ctrl+x", recorder("other", KeyEventResult::handled)),
            CommandShortcutEvent("first", "ctrl+b", recorder("first", c.first)),
            CommandShortcutEvent("second", "ctrl+b", recorder("second", KeyEventResult::handled))};
        EXPECT_EQ(dispatchCommandShortcutEvents(list, keyEvent("b", true), state), c.expected);
        EXPECT_EQ(calls, c.calls);
    }
    calls.clear();
    const std::vector<CommandShortcutEvent> list{
        CommandShortcutEvent("first", "ctrl+b", recorder("first", KeyEventResult::handled))};
    EXPECT_EQ(dispatchCommandShortcutEvents(list, keyEvent("c", true), state),
              KeyEventResult::ignored);
    // A key release with a matching key and modifier is ignored, and the handler is not called.
    ScrivletKeyEvent up = keyEvent("b", true);
    up.type = KeyEventType::up;
    EXPECT_EQ(dispatchCommandShortcutEvents(list, up, state), KeyEventResult::ignored);
    EXPECT_TRUE(calls.isEmpty());
}

TEST(CommandShortcutEventTest, EqualityFollowsKeyCommandAndHandler)
{
    // The plus sign turns each lambda into a plain function pointer, so two events can hold the
    // same handler and be compared by it.
    const auto handler = +[](EditorState&) { return KeyEventResult::handled; };
    const auto other = +[](EditorState&) { return KeyEventResult::ignored; };
    const CommandShortcutEvent a("k", "ctrl+a", handler);
    EXPECT_EQ(a, CommandShortcutEvent("k", "ctrl+a", handler));
    EXPECT_EQ(a, a);
    EXPECT_FALSE(a == CommandShortcutEvent("k", "ctrl+a", other));
    EXPECT_FALSE(a == CommandShortcutEvent("k", "ctrl+b", handler));
    // An empty command gives no bindings at all, not one binding with an empty label. Updating to
    // an empty command keeps that rule.
    CommandShortcutEvent empty("k", "", handler);
    EXPECT_TRUE(empty.keybindings().empty());
    empty.updateCommand("");
    EXPECT_TRUE(empty.keybindings().empty());
    // Only the start is compared, as the text printed for the handler is not fixed here.
    EXPECT_TRUE(a.toString().startsWith("CommandShortcutEvent(key: k, command: ctrl+a, handler: "));
}
