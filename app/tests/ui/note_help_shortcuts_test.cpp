// Every chip of the shortcut reference card does what its entry says in the assembled pane.
#include "note_pane_harness.h"

#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_help_dialog.h"
#include "list_and_overlay/overlay_host.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace varnel;
using scrivlet::Position;
using scrivlet::Selection;
using varnel::test::PaneHarness;

namespace {

// Reads the document by top-level block index and sends keys to the focused widget. The accessors
// do not check the index, so a case must ask for blocks that exist. Children of a block are
// reached through that block, not by an index here.
struct ChipHarness : PaneHarness {
    scrivlet::EditorState& state() { return *pane->editorState(); }
    const scrivlet::NodeList& blocks() { return state().document().root()->children(); }
    QString type(int i) { return blocks().at(i)->type(); }
    // A block without a delta, such as one that holds no text of its own, reads as an empty
    // string.
    QString text(int i)
    {
        const auto delta = blocks().at(i)->delta();
        return delta ? delta->toPlainText() : QString();
    }
    // Tells whether some run of the block carries the attribute. One styled run is enough, so this
    // does not prove that the whole text is styled. A value of null or false counts as absent:
    // {"bold": false} is not bold.
    bool runHas(int i, const char* key)
    {
        const auto delta = blocks().at(i)->delta();
        if (!delta) {
            return false;
        }
        for (const auto& op : *delta) {
            const auto attributes = scrivlet::textOperationAttributes(op);
            if (const auto* value = attributes ? attributes->find(key) : nullptr;
                value && !value->is_null() && !(value->is_boolean() && !value->get<bool>())) {
                return true;
            }
        }
        return false;
    }
    // Gives an empty string both when the attribute is missing and when its value is not a string.
    std::string attribute(int i, const char* key)
    {
        const auto* value = blocks().at(i)->attributesRef().find(key);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    }
    // Counts every overlay in the window whatever its kind, so leftovers of an earlier case would
    // be counted too.
    int popups() { return scrivlet::OverlayHost::of(window.get())->count(); }
    void select(int block, int start, int end)
    {
        // key() and typeText() send to the widget that has the focus, so the editor must hold it
        // before a case goes on to press keys.
        pane->editor()->setFocus();
        state().updateSelectionWithReason(
            Selection{Position{{block}, start}, Position{{block}, end}},
            scrivlet::SelectionUpdateReason::uiEvent);
        settle([] { return true; });
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // The target is looked up at the moment of the press, so keys follow the focus if a popup
        // or field has taken it. Some widget must have the focus when this is called.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle([] { return true; });
    }
    void typeText(const QString& text)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        settle([] { return true; });
    }
};

using Step = std::function<void(ChipHarness&)>;
using Check = std::function<bool(ChipHarness&)>;

// What to do for one chip and how to tell that it worked. `holds` may be called many times while
// the test waits, so it should look at the state and not change it.
struct ChipCase {
    Step act;
    Check holds;
    /// The type of the first block ("word") the case starts from, with its attributes.
    std::string firstType = "paragraph";
    scrivlet::Json firstAttributes = scrivlet::Json::object();
};

/// "word", "next" and an empty paragraph, the first block of the type the case starts from.
scrivlet::Json chipDocument(const ChipCase& c)
{
    // `data` is taken by value, so adding the delta does not alter the attributes stored in the
    // case.
    const auto block = [](const std::string& type, const char* text, scrivlet::Json data) {
        scrivlet::Json delta = scrivlet::Json::array();
        // An empty text gives an empty delta, not an insert of an empty string.
        if (*text) {
            delta.push_back({{"insert", text}});
        }
        data["delta"] = delta;
        return scrivlet::Json{{"type", type}, {"data", data}};
    };
    return {{"document",
             {{"type", "page"},
              {"children",
               {block(c.firstType, "word", c.firstAttributes),
                block("paragraph", "next", scrivlet::Json::object()),
                block("paragraph", "", scrivlet::Json::object())}}}}};
}

/// Ctrl and a key, on a caret at the end of the first block or on its word selected.
Step ctrl(Qt::Key key, bool selectWord = false, Qt::KeyboardModifiers more = {})
{
    // Captures by value because the step runs long after ctrl() has returned and its parameters
    // are gone.
    return [=](ChipHarness& h) {
        if (selectWord) {
            // Offsets 0 to 4 cover "word". Inline styles, copy and cut are given this selection,
            // while commands on the whole block make do with a caret.
            h.select(0, 0, 4);
        } else {
            h.caretAt({0}, 4);
        }
        h.key(key, Qt::ControlModifier | more);
    };
}

/// Typed into the empty third block.
Step typed(const QString& text)
{
    // The third block is empty, so what is typed stands at the start of its block, where markers
    // such as "# " or "> " are expected.
    return [=](ChipHarness& h) {
        h.caretAt({2}, 0);
        h.typeText(text);
    };
}

// A level of 0 means that the level is not checked. With 2, the block must also have a numeric
// "level" attribute equal to 2. The type name is captured as a pointer, so pass a string literal
// or something else that outlives the check.
Check firstType(const char* type, int level = 0)
{
    return [=](ChipHarness& h) {
        const auto* value = h.blocks().at(0)->attributesRef().find("level");
        return h.type(0) == QLatin1String(type) &&
               (level == 0 || (value && value->is_number() && value->get<int>() == level));
    };
}

// The same test as firstType(), made on the third block, where typed() writes.
Check typedType(const char* type, int level = 0)
{
    return [=](ChipHarness& h) {
        const auto* value = h.blocks().at(2)->attributesRef().find("level");
        return h.type(2) == QLatin1String(type) &&
               (level == 0 || (value && value->is_number() && value->get<int>() == level));
    };
}

Check styled(int block, const char* key)
{
    return [=](ChipHarness& h) { return h.runHas(block, key); };
}

// Comparing the text as well proves that the markers were consumed: "**text**" must end as "text"
// with the style on it, not as styled text with its asterisks.
Check typedStyled(const char* key)
{
    return [=](ChipHarness& h) { return h.text(2) == QStringLiteral("text") && h.runHas(2, key); };
}

Check opensPopup()
{
    // Relies on the test clearing the overlays after each chip. A popup left open would make the
    // next such case pass at once.
    return [](ChipHarness& h) { return h.popups() > 0; };
}

/// What each chip must do, by entry title and chip text.
std::map<QString, ChipCase> chipCases()
{
    using H = ChipHarness;
    std::map<QString, ChipCase> cases;
    // Files a case under title and chip, for example "Bold | Ctrl+B". The test builds the same
    // string from the card, so both spellings must agree exactly. A repeated key replaces the
    // earlier case without notice.
    const auto add = [&](const char* title, const QString& chip, Step act, Check holds,
                         std::string first = "paragraph",
                         scrivlet::Json attributes = scrivlet::Json::object()) {
        cases[QString::fromUtf8(title) + QStringLiteral(" | ") + chip] = {
            std::move(act), std::move(holds), std::move(first), std::move(attributes)};
    };
    // Starts from a level 2 heading because the default first block is already a paragraph and the
    // check would hold before any key was pressed.
    add("Paragraph", QStringLiteral("Ctrl+0"), ctrl(Qt::Key_0), firstType("paragraph"), "heading",
        {{"level", 2}});
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    // Each round adds both forms of one heading. Level 2 gives "Ctrl+2" on the first block and "##
    // + ⎵", for which two hash signs and a space are typed.
    for (int level = 1; level <= 3; ++level) {
        const QByteArray title = "Heading " + QByteArray::number(level);
        add(title.constData(), QStringLiteral("Ctrl+%1").arg(level), ctrl(digits[level - 1]),
            firstType("heading", level));
        add(title.constData(), QString(level, QLatin1Char('#')) + QStringLiteral(" + ⎵"),
            typed(QString(level, QLatin1Char('#')) + QLatin1Char(' ')),
            typedType("heading", level));
    }
    add("Bold", QStringLiteral("Ctrl+B"), ctrl(Qt::Key_B, true), styled(0, "bold"));
    add("Bold", QStringLiteral("**text**"), typed(QStringLiteral("**text**")), typedStyled("bold"));
    add("Italic", QStringLiteral("Ctrl+I"), ctrl(Qt::Key_I, true), styled(0, "italic"));
    add("Italic", QStringLiteral("*text*"), typed(QStringLiteral("*text*")), typedStyled("italic"));
    add("Underline", QStringLiteral("Ctrl+U"), ctrl(Qt::Key_U, true), styled(0, "underline"));
    // One tilde on each side underlines, two strike through (below). The closing marker is typed a
    // character at a time, so the two rules must not get in each other's way.
    add("Underline", QStringLiteral("~text~"), typed(QStringLiteral("~text~")),
        typedStyled("underline"));
    add("Strikethrough", QStringLiteral("Ctrl+O"), ctrl(Qt::Key_O, true),
        styled(0, "strikethrough"));
    add("Strikethrough", QStringLiteral("~~text~~"), typed(QStringLiteral("~~text~~")),
        typedStyled("strikethrough"));
    add("Inline Code", QStringLiteral("Ctrl+E"), ctrl(Qt::Key_E, true), styled(0, "code"));
    add("Inline Code", QStringLiteral("`text`"), typed(QStringLiteral("`text`")),
        typedStyled("code"));
    add(
        "Clear Formatting", QStringLiteral("Ctrl+D"),
        [](H& h) {
            // Runs the step that ctrl() returns right away, to make the word bold before the
            // heading is set. The case then has both a block type and an inline style to clear.
            ctrl(Qt::Key_B, true)(h);
            h.key(Qt::Key_1, Qt::ControlModifier);
            h.select(0, 0, 4);
            h.key(Qt::Key_D, Qt::ControlModifier);
        },
        [](H& h) { return h.type(0) == u"paragraph" && !h.runHas(0, "bold"); });
    // For the two colour chips it is enough that a popup appears; no colour is picked.
    add("Text Color", QStringLiteral("Ctrl+8"), ctrl(Qt::Key_8, true), opensPopup());
    add("Highlight", QStringLiteral("Ctrl+9"), ctrl(Qt::Key_9, true), opensPopup());
    // The first block starts with no "align" attribute, so one press must take it to "center".
    add("Cycle Alignment", QStringLiteral("Ctrl+P"), ctrl(Qt::Key_P),
        [](H& h) { return h.attribute(0, "align") == "center"; });
    add("Bullet List", QStringLiteral("Ctrl+4"), ctrl(Qt::Key_4), firstType("bulleted_list"));
    // The chip names two markers, and the dash is the one typed here.
    add("Bullet List", QStringLiteral("- / * + ⎵"), typed(QStringLiteral("- ")),
        typedType("bulleted_list"));
    add("Numbered List", QStringLiteral("Ctrl+5"), ctrl(Qt::Key_5), firstType("numbered_list"));
    add("Numbered List", QStringLiteral("1. + ⎵"), typed(QStringLiteral("1. ")),
        typedType("numbered_list"));
    add("Todo List", QStringLiteral("Ctrl+6"), ctrl(Qt::Key_6), firstType("todo_list"));
    add("Todo List", QStringLiteral("_ + ⎵"), typed(QStringLiteral("_ ")), typedType("todo_list"));
    add("Quote", QStringLiteral("Ctrl+Q"), ctrl(Qt::Key_Q), firstType("quote"));
    add("Quote", QStringLiteral("> + ⎵"), typed(QStringLiteral("> ")), typedType("quote"));
    add("Code Block", QStringLiteral("Ctrl+H"), ctrl(Qt::Key_H), firstType("code"));
    add("Code Block", QStringLiteral("``` + ⎵"), typed(QStringLiteral("``` ")), typedType("code"));
    // Looks through all top-level blocks, because the shortcut acts on the first block and the
    // typed form on the third, so the table may turn up at different places.
    const Check hasTable = [](H& h) {
        return std::any_of(h.blocks().begin(), h.blocks().end(),
                           [](const auto& block) { return block->type() == u"table"; });
    };
    add("Table", QStringLiteral("Ctrl+T"), ctrl(Qt::Key_T), hasTable);
    // The chip's ellipsis stands for a run of equals signs; three are typed.
    add("Table", QStringLiteral("==…= + ⎵"), typed(QStringLiteral("=== ")), hasTable);
    add("URL Link", QStringLiteral("Ctrl+K"), ctrl(Qt::Key_K), opensPopup());
    add("URL Link", QStringLiteral("< + ⎵"), typed(QStringLiteral("< ")), opensPopup());
    add("Note Link", QStringLiteral("Ctrl+L"), ctrl(Qt::Key_L), opensPopup());
    add("Note Link", QStringLiteral("@ + ⎵"), typed(QStringLiteral("@ ")), opensPopup());
    add("Emoji", QStringLiteral(":: + ⎵"), typed(QStringLiteral(":: ")), opensPopup());
    add(
        "Indent", QStringLiteral("Tab"),
        [](H& h) {
            // "next" becomes a child of "word", so the top level goes from three blocks to two.
            h.caretAt({1}, 0);
            h.key(Qt::Key_Tab);
        },
        [](H& h) { return h.blocks().size() == 2 && h.blocks().at(0)->children().size() == 1; });
    add(
        "Outdent", QStringLiteral("Shift+Tab"),
        [](H& h) {
            h.caretAt({1}, 0);
            h.key(Qt::Key_Tab);
            // Qt reports Shift+Tab as Key_Backtab, so sending Key_Tab with Shift would not be the
            // same event.
            h.key(Qt::Key_Backtab, Qt::ShiftModifier);
        },
        [](H& h) { return h.blocks().size() == 3 && h.blocks().at(0)->children().empty(); });
    add(
        "Undo", QStringLiteral("Ctrl+Z"),
        [](H& h) {
            // Typing at offset 0 turns "word" into "xword", and undo has to bring "word" back.
            h.caretAt({0}, 0);
            h.typeText(QStringLiteral("x"));
            h.key(Qt::Key_Z, Qt::ControlModifier);
        },
        [](H& h) { return h.text(0) == u"word"; });
    add(
        "Redo", QStringLiteral("Ctrl+Y"),
        [](H& h) {
            h.caretAt({0}, 0);
            h.typeText(QStringLiteral("x"));
            h.key(Qt::Key_Z, Qt::ControlModifier);
            // Redo has something to restore only because the typing was undone just before.
            h.key(Qt::Key_Y, Qt::ControlModifier);
        },
        [](H& h) { return h.text(0) == u"xword"; });
    add("Copy", QStringLiteral("Ctrl+C"), ctrl(Qt::Key_C, true),
        [](H&) { return QApplication::clipboard()->text() == u"word"; });
    // The clipboard may still hold "word" from the copy case, so the emptied block is the part
    // that shows the cut.
    add("Cut", QStringLiteral("Ctrl+X"), ctrl(Qt::Key_X, true),
        [](H& h) { return QApplication::clipboard()->text() == u"word" && h.text(0).isEmpty(); });
    // Makes the step for both paste chips, which differ in the added Shift. The clipboard is
    // shared by the whole application and earlier cases write to it, so its text is set here
    // first. Pasting "zz" at offset 0 gives "zzword".
    const auto paste = [](Qt::KeyboardModifiers more) {
        return [more](H& h) {
            QApplication::clipboard()->setText(QStringLiteral("zz"));
            h.caretAt({0}, 0);
            h.key(Qt::Key_V, Qt::ControlModifier | more);
        };
    };
    add("Paste", QStringLiteral("Ctrl+V"), paste({}), [](H& h) { return h.text(0) == u"zzword"; });
    add("Paste Plain", QStringLiteral("Ctrl+Shift+V"), paste(Qt::ShiftModifier),
        [](H& h) { return h.text(0) == u"zzword"; });
    add("Select All", QStringLiteral("Ctrl+A"), ctrl(Qt::Key_A), [](H& h) {
        const auto selection = h.state().selection();
        // Normalizing puts the ends in document order, so the check does not depend on the
        // direction of the selection. It must run from the very start to the third block, which is
        // empty.
        return selection && selection->normalized().start == Position{{0}, 0} &&
               selection->normalized().end.path == scrivlet::Path{2};
    });
    add(
        "New Block", QStringLiteral("Enter"),
        [](H& h) {
            // With the caret after "word" there is nothing to carry over, so the new block at
            // index 1 is empty and the top level has four blocks.
            h.caretAt({0}, 4);
            h.key(Qt::Key_Return);
        },
        [](H& h) { return h.blocks().size() == 4 && h.text(1).isEmpty(); });
    add(
        "Soft Break", QStringLiteral("Shift+Enter"),
        [](H& h) {
            // The caret in the middle shows that the break stays inside the block: both halves
            // remain in block 0.
            h.caretAt({0}, 2);
            h.key(Qt::Key_Return, Qt::ShiftModifier);
        },
        [](H& h) { return h.text(0) == u"wo\nrd"; });
    // Out of a list into a paragraph after it, the text after the caret taken along (Enter
    // would continue the list). A nested block gets its paragraph at its own level.
    add(
        "Escape", QStringLiteral("Ctrl+Enter"),
        [](H& h) {
            // Splits "word" at offset 2: "wo" stays in the list item and "rd" moves to the new
            // paragraph.
            h.caretAt({0}, 2);
            h.key(Qt::Key_Return, Qt::ControlModifier);
        },
        [](H& h) {
            return h.blocks().size() == 4 && h.type(0) == u"bulleted_list" && h.text(0) == u"wo" &&
                   h.type(1) == u"paragraph" && h.text(1) == u"rd";
        },
        "bulleted_list");
    add(
        "Merge Up", QStringLiteral("⌫ at start"),
        [](H& h) {
            h.caretAt({1}, 0);
            h.key(Qt::Key_Backspace);
        },
        [](H& h) { return h.text(0) == u"wordnext"; });
    // Typed into the empty third block, so the slash stands at the block's start as the chip says.
    add("Slash Menu", QStringLiteral("/ at start"), typed(QStringLiteral("/")), opensPopup());
    return cases;
}

} // namespace

// Each check waits, as a person would, for what its keys open or change.
TEST(StatusBarHelpDialogTest, EveryChipDoesWhatItsEntrySays)
{
    // The cases are looked up by the chips the card really shows, so the card decides what is
    // tested and the map has to keep up with it.
    const auto cases = chipCases();
    ChipHarness h;
    QStringList failing;
    int checked = 0;
    for (const auto& section : StatusBarHelpDialog::_sections()) {
        for (const auto& entry : section.entries) {
            // An entry may have a key chip, a typed chip or both; the absent one is skipped and
            // not counted.
            for (const auto& chip : {entry.keyChip, entry.typedChip}) {
                if (!chip) {
                    continue;
                }
                const QString name = entry.title + QStringLiteral(" | ") + *chip;
                SCOPED_TRACE(name.toStdString());
                const auto it = cases.find(name);
                // A chip added to the card without a case stops the test here, with the chip named
                // by the trace above.
                ASSERT_NE(it, cases.end()) << "no check for this chip";
                // A note of its own: closing the pane saves what the case changed.
                const auto note = h.createNote(QStringLiteral("Chips"), chipDocument(it->second));
                h.open(note.id);
                it->second.act(h);
                // A failing chip is noted and the loop goes on, so one run names every chip that
                // does not work.
                if (!h.settle([&] { return it->second.holds(h); })) {
                    failing << name;
                }
                ++checked;
                // Popups must be gone before the next case, as they would satisfy opensPopup() and
                // could keep the focus.
                scrivlet::OverlayHost::of(h.window.get())->removeAll();
                h.settle([] { return true; });
            }
        }
    }
    // The reverse of the lookup above: a case whose chip has left the card, or whose title was
    // changed there, makes the two numbers differ.
    EXPECT_EQ(checked, int(cases.size()));
    EXPECT_TRUE(failing.isEmpty()) << failing.join(QStringLiteral("; ")).toStdString();
}
