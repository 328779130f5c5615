#include "gallery/note_editor_page.h"
#include "qt_printers.h"
#include "screenshot.h"

#include "core/theme/app_colors_context.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/keyboard/keybinding.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace varnel;
using scrivlet::Path;
using scrivlet::Selection;

namespace {

// The gallery's note editor in an active window with the keyboard focus.
struct MountedGalleryEditor {
    MountedGalleryEditor()
    {
        scrivlet::extendKeyToCodeMappingWithDigits();
        // As in the gallery's window: the application's blocks draw in the theme's colours.
        AppColorsContext::attach(&page, AppTheme::forBrightness(Brightness::light));
        page.resize(900, 760);
        page.show();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
        page.editor()->setFocus();
        flush();
    }
    void flush() { page.editor()->flushLayout(); }
    void caretAt(const Path& path, int offset)
    {
        state().updateSelectionWithReason(Selection::collapsed({path, offset}),
                                          scrivlet::SelectionUpdateReason::uiEvent);
        flush();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(page.editor(), key, modifiers);
        flush();
    }
    void typeText(const QString& text)
    {
        QTest::keyClicks(page.editor(), text);
        flush();
    }
    scrivlet::EditorState& state() { return page.editorState(); }
    scrivlet::NodePtr node(const Path& path) { return state().getNodeAtPath(path); }
    QString text(const Path& path) { return node(path)->delta()->toPlainText(); }
    QString caret()
    {
        const auto& s = state().selection();
        return s && s->isCollapsed()
                   ? s->end.path.toString() + QStringLiteral(":%1").arg(s->end.offset)
                   : QStringLiteral("none");
    }

    NoteEditorGalleryPage page{Brightness::light};
};

} // namespace

TEST(NoteEditorGalleryPageTest, KeysAndTriggersWorkInTheMountedEditor)
{
    MountedGalleryEditor f;
    // Ctrl+2 turns the first paragraph into a heading.
    f.caretAt({1}, 0);
    f.key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.node({1})->type(), "heading");

    // Enter in the checked to-do item gives an unchecked one with the rest of the text.
    f.caretAt({4}, 9);
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.node({5})->type(), "todo_list");
    EXPECT_EQ(f.text({5}), " to-do item");
    EXPECT_FALSE(f.node({5})->attributesRef().value("checked").get<bool>());
    EXPECT_EQ(f.caret(), "[5]:0");

    // Enter in a table cell moves down to the cell below without splitting.
    f.caretAt({7, 0, 0}, 2);
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.text({7, 0, 0}), "Cell");
    EXPECT_EQ(f.caret(), "[7, 2, 0]:0");

    // Backspace at the start of the paragraph after the table merges it into the last cell.
    f.caretAt({8}, 0);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.text({7, 3, 0}), "Last cellAfter the table");
    EXPECT_EQ(f.caret(), "[7, 3, 0]:9");

    // Typed "== " on a new line after the table makes a two-column table.
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.caret(), "[8]:0");
    f.typeText(QStringLiteral("== "));
    ASSERT_EQ(f.node({8})->type(), "table");
    EXPECT_EQ(f.node({8})->children().size(), 2u);
    EXPECT_EQ(f.caret(), "[8, 0, 0]:0");

    // "~a~" underlines.
    f.caretAt({0}, 11);
    f.typeText(QStringLiteral(" ~a~"));
    EXPECT_EQ(f.text({0}), "Note editor a");
    f.flush();
    varnel::test::saveScreenshot(&f.page, QStringLiteral("note_editor_page"));
}
