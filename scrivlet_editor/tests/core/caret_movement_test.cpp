/*
 * Checks caret, selection and scroll keys by pressing them on a headless editor. The table test
 * sets a selection, presses one key and compares the key result and the selection text. The other
 * tests cover keys pressed without a usable selection or block, and page keys, which act on a fake
 * scroll service instead of the selection.
 */
#include "document_fixture.h"
#include "editor_harness.h"

#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;

// Keys whose result does not need on-screen geometry, on the headless editor.
TEST(CaretMovementCommands, HorizontalKeysSelectAllAndEscape)
{
    // Start and end are given separately, and equal values stand for a plain caret.
    struct Case {
        const char* name;
        QStringList texts;
        Path startPath;
        int startOffset;
        Path endPath;
        int endOffset;
        QString key;
        KeyEventResult result;
        QString selection;
    };
    // Word moves stop at word ends. In "ab   cd ef" from offset 2, the first move crosses only the
    // spaces to 5, so a second goes on to 7, the end of cd. Extending moves the end and keeps the
    // start, so ctrl+shift+arrow up yields "[1]:1-[0]:0", a backward range that is not reordered.
    const std::vector<Case> cases{
        {"left collapses a range to its start",
         {"hello world"},
         {0},
         2,
         {0},
         7,
         "arrow left",
         KeyEventResult::handled,
         "[0]:2"},
        {"right collapses a range to its end",
         {"hello world"},
         {0},
         2,
         {0},
         7,
         "arrow right",
         KeyEventResult::handled,
         "[0]:7"},
        {"home at offset 0 goes to the previous block's end",
         {"one", "two"},
         {1},
         0,
         {1},
         0,
         "home",
         KeyEventResult::handled,
         "[0]:3"},
        {"end at a block's end goes to the next block's start",
         {"one", "two"},
         {0},
         3,
         {0},
         3,
         "end",
         KeyEventResult::handled,
         "[1]:0"},
        {"ctrl+right over only spaces makes two word moves",
         {"ab   cd ef"},
         {0},
         2,
         {0},
         2,
         "ctrl+arrow right",
         KeyEventResult::handled,
         "[0]:7"},
        {"ctrl+right inside a word makes one move",
         {"abcd ef"},
         {0},
         1,
         {0},
         1,
         "ctrl+arrow right",
         KeyEventResult::handled,
         "[0]:4"},
        {"shift+right extends from the start",
         {"hello"},
         {0},
         1,
         {0},
         2,
         "shift+arrow right",
         KeyEventResult::handled,
         "[0]:1-[0]:3"},
        {"shift+end extends to the block end",
         {"hello"},
         {0},
         1,
         {0},
         1,
         "shift+end",
         KeyEventResult::handled,
         "[0]:1-[0]:5"},
        {"shift+left at the document start is ignored",
         {"hello"},
         {0},
         0,
         {0},
         0,
         "shift+arrow left",
         KeyEventResult::ignored,
         "[0]:0"},
        {"ctrl+a selects everything",
         {"one", "two"},
         {0},
         1,
         {0},
         1,
         "ctrl+a",
         KeyEventResult::handled,
         "[0]:0-[1]:3"},
        {"escape clears the selection",
         {"one"},
         {0},
         1,
         {0},
         1,
         "escape",
         KeyEventResult::handled,
         "none"},
        {"ctrl+arrow down goes to the last block's end",
         {"one", "two"},
         {0},
         1,
         {0},
         1,
         "ctrl+arrow down",
         KeyEventResult::handled,
         "[1]:3"},
        {"ctrl+shift+arrow up extends to the start",
         {"one", "two"},
         {1},
         1,
         {1},
         2,
         "ctrl+shift+arrow up",
         KeyEventResult::handled,
         "[1]:1-[0]:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(documentOf(c.texts));
        h.select(c.startPath, c.startOffset, c.endPath, c.endOffset);
        // A key that cannot move anything, such as shift+left at the document start, must be
        // ignored and leave the selection alone.
        EXPECT_EQ(h.press(c.key), c.result);
        EXPECT_EQ(h.selectionText(), c.selection);
    }
}

TEST(CaretMovementCommands, IgnoredWithoutWhatTheyNeed)
{
    // The page has no blocks, so the caret set next points at a path that does not exist.
    EditorHarness empty(pageOf({}));
    empty.setSelection(Selection::collapsed({{0}, 0}));
    EXPECT_EQ(empty.press(QStringLiteral("ctrl+a")), KeyEventResult::ignored);

    EditorHarness noSelection(documentOf({QStringLiteral("text")}));
    noSelection.setSelection(std::nullopt);
    // The four keys stand for plain movement, extension, select all and line movement.
    for (const auto* key : {"arrow left", "shift+arrow up", "ctrl+a", "home"})
        EXPECT_EQ(noSelection.press(QString::fromLatin1(key)), KeyEventResult::ignored) << key;
    // Escape is handled without a selection and closes the keyboard.
    EXPECT_EQ(noSelection.press(QStringLiteral("escape")), KeyEventResult::handled);
    EXPECT_EQ(noSelection.services().keyboard.closeCount, 1);
}

TEST(CaretMovementCommands, PageKeysScrollFromTheCurrentOffset)
{
    EditorHarness h(documentOf({QStringLiteral("text")}));
    FakeScrollService& scroll = h.services().scroll;
    // The largest offset the scroll may reach; the checks below clamp against it.
    scroll.maxExtent = 5000;
    scroll.offset = 0;
    // At the top Page Up is left to others; Page Down moves a page.
    EXPECT_EQ(h.press(QStringLiteral("page up")), KeyEventResult::ignored);
    EXPECT_EQ(h.press(QStringLiteral("page down")), KeyEventResult::handled);
    // One page is 600 here, so a page up from 5000 later gives 4400.
    EXPECT_EQ(scroll.offset, 600);
    EXPECT_EQ(h.press(QStringLiteral("ctrl+end")), KeyEventResult::handled);
    EXPECT_EQ(scroll.offset, 5000);
    // At the bottom page down is still handled although nothing moves, unlike page up at the top,
    // which is ignored.
    EXPECT_EQ(h.press(QStringLiteral("page down")), KeyEventResult::handled);
    EXPECT_EQ(scroll.offset, 5000); // clamped
    EXPECT_EQ(h.press(QStringLiteral("page up")), KeyEventResult::handled);
    EXPECT_EQ(scroll.offset, 4400);
    EXPECT_EQ(h.press(QStringLiteral("ctrl+home")), KeyEventResult::handled);
    EXPECT_EQ(scroll.offset, 0);
    // Without a page height there is no distance to scroll by, so the key must be ignored even
    // though the offset is valid.
    scroll.pageHeight.reset(); // not laid out yet
    EXPECT_EQ(h.press(QStringLiteral("page down")), KeyEventResult::ignored);
}
