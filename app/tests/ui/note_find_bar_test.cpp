// The pane's find bar: opened by the find shortcut, typed into and stepped through with keys.
#include "note_pane_harness.h"

#include "core/widgets/icon_button.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/document_search_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using scrivlet::Position;
using scrivlet::Selection;
using varnel::test::PaneHarness;

namespace {

/// A pane over "one two one" / "ONE. one*" with the find bar opened by Ctrl+F.
struct FindHarness : PaneHarness {
    // Puts the editor in a known state, then opens the bar the way a user does. The shortcut is
    // sent to the editor, so focus and selection must be in place before the key. Without a
    // selection argument the caret is collapsed at the start of the first block, which leaves
    // nothing to seed the field with.
    NoteEditorPanel& openWith(const QStringList& paragraphs,
                              std::optional<Selection> selection = std::nullopt)
    {
        const auto note = createNote(QStringLiteral("Find"), paragraphs);
        auto& pane = open(note.id);
        pane.editor()->setFocus();
        if (selection) {
            pane.editorState()->updateSelectionWithReason(selection,
                                                          scrivlet::SelectionUpdateReason::uiEvent);
        } else {
            caretAt({0}, 0);
        }
        QTest::keyClick(pane.editor(), Qt::Key_F, Qt::ControlModifier);
        // Callers use bar() straight after this, so wait until the pane has its search bar.
        settle([&] { return pane.searchBar() != nullptr; });
        settle([] { return true; });
        return pane;
    }
    // Dereferences without a check, so it may be used only while the bar is open. A test that
    // closes the bar must ask the pane's searchBar() instead.
    DocumentSearchBar& bar() { return *pane->searchBar(); }
    QString counter() { return bar().counter()->text(); }
    std::optional<Selection> selection() { return pane->editorState()->selection(); }
    // Builds the key press by hand because QTest::keyClick cannot mark an event as auto-repeat.
    // The press goes straight to the field, whichever widget has the focus, and no release
    // follows.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(bar().field(), &press);
        settle([] { return true; });
    }
    void typeInField(const QString& text)
    {
        QTest::keyClicks(bar().field(), text);
        settle([] { return true; });
    }
};

// Matched without regard to case, "one" occurs four times: block 0 at 0-3 and 8-11, block 1 at 0-3
// and 5-8. "two" occurs once, in block 0 at 4-7. The expected counters and ranges below rest on
// these offsets.
const QStringList kText{QStringLiteral("one two one"), QStringLiteral("ONE. one*")};

// The end is exclusive: the second "one" of the first block is range(0, 8, 11).
Selection range(int block, int start, int end)
{
    return Selection{Position{{block}, start}, Position{{block}, end}};
}

} // namespace

TEST(DocumentSearchBarTest, SeedIsSelectedAndTheFirstMatchIsCurrent)
{
    FindHarness h;
    // The seed is taken from the second occurrence; the first in the document becomes current.
    auto& pane = h.openWith(kText, range(0, 8, 11));
    ASSERT_NE(pane.searchBar(), nullptr);
    EXPECT_EQ(h.bar().field()->text(), QStringLiteral("one"));
    EXPECT_EQ(h.bar().field()->selectedText(), QStringLiteral("one"));
    EXPECT_TRUE(h.bar().field()->hasFocus());
    // Four matches, so the capitalised "ONE" is counted although the seed is in lower case.
    EXPECT_EQ(h.counter(), QStringLiteral("1/4"));
    EXPECT_EQ(h.selection(), range(0, 0, 3));
    // Typing replaces the seed.
    h.typeInField(QStringLiteral("two"));
    // This works because the seed was left fully selected. Otherwise the keys would have been
    // added to "one".
    EXPECT_EQ(h.bar().field()->text(), QStringLiteral("two"));
    EXPECT_EQ(h.counter(), QStringLiteral("1/1"));
    EXPECT_EQ(h.selection(), range(0, 4, 7));
    h.shoot(QStringLiteral("find_bar"));
}

TEST(DocumentSearchBarTest, CounterAndButtonsFollowTheMatches)
{
    // One query with everything the bar should show for it. `enabled` stands for both step
    // buttons, and an empty `selection` means the editor has no selection at all, not even the
    // caret that openWith() placed.
    struct Case {
        const char* name;
        QString query;
        QString counter;
        bool enabled;
        std::optional<Selection> selection;
    } cases[] = {
        {"empty", QString(), QString(), false, std::nullopt},
        // The match of "one" is selected on the way and goes when nothing matches.
        {"no results", QStringLiteral("onez"), QStringLiteral("No results"), false, std::nullopt},
        {"one match", QStringLiteral("two"), QStringLiteral("1/1"), true, range(0, 4, 7)},
        {"full stop is literal", QStringLiteral("e."), QStringLiteral("1/1"), true, range(1, 2, 4)},
        {"asterisk is literal", QStringLiteral("e*"), QStringLiteral("1/1"), true, range(1, 7, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pane for every case, so no query or selection is carried over from the one before.
        FindHarness h;
        h.openWith(kText);
        EXPECT_TRUE(h.bar().field()->text().isEmpty());
        h.typeInField(c.query);
        // The two punctuation queries land on block 1, "ONE. one*": "e." covers 2-4 and "e*"
        // covers 7-9. Read as a pattern, "e." would also match "e " in the first block, and the
        // counter would not be 1/1.
        EXPECT_EQ(h.counter(), c.counter);
        EXPECT_EQ(h.bar().previousButton()->isEnabled(), c.enabled);
        EXPECT_EQ(h.bar().nextButton()->isEnabled(), c.enabled);
        // Closing must stay possible even when there is nothing to step through.
        EXPECT_TRUE(h.bar().closeButton()->isEnabled());
        EXPECT_EQ(h.selection(), c.selection);
    }
}

TEST(DocumentSearchBarTest, EnterStepsForwardShiftEnterBackBothWrapping)
{
    FindHarness h;
    h.openWith(kText);
    h.typeInField(QStringLiteral("one"));
    ASSERT_EQ(h.counter(), QStringLiteral("1/4"));
    // Stepping back from the first match wraps to the last, the "one" at 5-8 in the second block.
    h.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(h.counter(), QStringLiteral("4/4"));
    EXPECT_EQ(h.selection(), range(1, 5, 8));
    // Key_Enter with the keypad modifier is the numeric keypad's key, which Qt reports separately
    // from Key_Return. Stepping forward from 4/4 wraps to 1/4.
    h.key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(h.counter(), QStringLiteral("1/4"));
    // A held key repeats the move.
    h.key(Qt::Key_Return, {}, true);
    // Two repeats move from 1/4 to 3/4, past the second match in block 0 to the "ONE" that starts
    // block 1.
    h.key(Qt::Key_Return, {}, true);
    EXPECT_EQ(h.counter(), QStringLiteral("3/4"));
    EXPECT_EQ(h.selection(), range(1, 0, 3));
    // The arrow buttons step too, and the field gets the focus back 50 ms after a move.
    QTest::mouseClick(h.bar().nextButton(), Qt::LeftButton);
    // Takes the focus away on purpose, so that the last check can pass only if the bar brings it
    // back.
    h.pane->editor()->setFocus();
    h.settle([] { return true; });
    EXPECT_EQ(h.counter(), QStringLiteral("4/4"));
    h.advance(DocumentSearchBar::kRefocusDelayMs);
    EXPECT_TRUE(h.bar().field()->hasFocus());
}

// With a single match both directions wrap onto the same place, so the counter and the selection
// must not change or vanish.
TEST(DocumentSearchBarTest, OneMatchStaysSelectedOnEveryMove)
{
    FindHarness h;
    h.openWith(kText);
    h.typeInField(QStringLiteral("two"));
    h.key(Qt::Key_Return);
    EXPECT_EQ(h.counter(), QStringLiteral("1/1"));
    h.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(h.counter(), QStringLiteral("1/1"));
    EXPECT_EQ(h.selection(), range(0, 4, 7));
}

TEST(DocumentSearchBarTest, CaretMoveInTheFieldSearchesAgain)
{
    FindHarness h;
    h.openWith(kText);
    h.typeInField(QStringLiteral("one"));
    // Something else takes the editor's selection; moving the caret in the field marks the match
    // again.
    h.pane->editorState()->updateSelectionWithReason(Selection::collapsed({{1}, 0}),
                                                     scrivlet::SelectionUpdateReason::uiEvent);
    // The Left key moves the field's caret but leaves its text as "one", so the new search cannot
    // come from a text change.
    QTest::keyClick(h.bar().field(), Qt::Key_Left);
    h.settle([] { return true; });
    EXPECT_EQ(h.selection(), range(0, 0, 3));
}

TEST(DocumentSearchBarTest, EscapeClosesAndLeavesNoSelection)
{
    FindHarness h;
    auto& pane = h.openWith(kText);
    h.typeInField(QStringLiteral("two"));
    // Makes sure there is a selection to lose. Without it the last check would prove nothing about
    // closing.
    ASSERT_TRUE(h.selection().has_value());
    h.key(Qt::Key_Escape);
    h.settle([&] { return pane.searchBar() == nullptr; });
    EXPECT_EQ(pane.searchBar(), nullptr);
    EXPECT_FALSE(pane.showsDocumentSearch());
    EXPECT_FALSE(h.selection().has_value());
}

TEST(DocumentSearchBarTest, FindShortcutWhileOpenChangesNothing)
{
    FindHarness h;
    auto& pane = h.openWith(kText);
    h.typeInField(QStringLiteral("tw"));
    // Kept to compare identity later: the second shortcut must leave the same bar object, not
    // replace it with one that looks alike.
    auto* bar = pane.searchBar();
    // A selection in the editor that would seed "ONE", and the shortcut again.
    pane.editorState()->updateSelectionWithReason(range(1, 0, 3),
                                                  scrivlet::SelectionUpdateReason::uiEvent);
    pane.editor()->setFocus();
    QTest::keyClick(pane.editor(), Qt::Key_F, Qt::ControlModifier);
    h.settle([] { return true; });
    EXPECT_EQ(pane.searchBar(), bar);
    EXPECT_EQ(bar->field()->text(), QStringLiteral("tw"));
    // The focus was moved to the editor before the shortcut, and it has to stay there: an open bar
    // does not pull it back.
    EXPECT_FALSE(bar->field()->hasFocus());
}
