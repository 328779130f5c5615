/*
 * Sends synthetic key presses and input method events to a focused editor and checks what they do
 * to the document, the selection and the focus. Each test builds its own editor, sets a caret or
 * range through the state, sends events to the widget, and flushes queued work where it has to
 * before reading the result back. The later tests also look at the text input bridge, which tracks
 * the composing range and is detached when editing ends. Two of them raise the global keep-focus
 * counter by hand to stand in for an open popup.
 */
#include "editor/block_component/text_block_component_widget.h"
#include "editor_test_fixture.h"

#include "extensions/services/keep_editor_focus_notifier.h"
#include "headless_editor_services.h"
#include "service/desktop_keyboard_service.h"

#include <QAction>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace scrivlet;
using namespace scrivlet::test;

TEST(EditorKeyboard, TypedKeysReachTheDocumentThroughTheTextInputBridge)
{
    FocusedEditor f({block("paragraph", QStringLiteral("ab"))});
    // Offset 1 lies between "a" and "b", so the five typed characters go in there and the caret
    // ends at 1 + 5 = 6.
    f.caretAt({0}, 1);
    QTest::keyClicks(f.editor.get(), QStringLiteral("hello"));
    f.flush();
    EXPECT_EQ(f.text({0}), QStringLiteral("ahellob"));
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 6}));
    // One undo step per keystroke goes through the same transactions as any edit.
    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
    f.flush();
    EXPECT_EQ(f.text({0}), QStringLiteral("ahellb"));
}

TEST(EditorKeyboard, TypingOverARangeReplacesItAndAcrossBlocksMergesThem)
{
    FocusedEditor f(
        {block("paragraph", QStringLiteral("hello")), block("paragraph", QStringLiteral("world"))});
    // Offsets 1 to 4 cover "ell", so one key has to delete three characters and insert its own:
    // "h" + "x" + "o".
    f.state->updateSelectionWithReason(Selection{{{0}, 1}, {{0}, 4}},
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    QTest::keyClick(f.editor.get(), Qt::Key_X);
    f.flush();
    EXPECT_EQ(f.text({0}), QStringLiteral("hxo"));

    // The first block keeps "hx" up to offset 2 and the second keeps "ld" from offset 3. With the
    // typed "y" between them the text is "hxyld", and the caret follows the "y" at offset 3.
    f.state->updateSelectionWithReason(Selection{{{0}, 2}, {{1}, 3}},
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    QTest::keyClick(f.editor.get(), Qt::Key_Y);
    f.flush();
    ASSERT_EQ(f.state->document().root()->children().size(), 1u);
    EXPECT_EQ(f.text({0}), QStringLiteral("hxyld"));
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 3}));
}

TEST(EditorKeyboard, EditorCommandsWinOverApplicationShortcutsOnTheSameKey)
{
    FocusedEditor f({block("paragraph", QStringLiteral("hello"))});
    // The action takes the same Ctrl+B as the editor's bold command. Qt offers a key to the
    // focused widget as a shortcut override before it triggers an action, and that is where the
    // editor can claim it.
    auto* bold = new QAction(f.editor.get());
    bold->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    f.editor->addAction(bold);
    auto* unbound = new QAction(f.editor.get());
    unbound->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
    f.editor->addAction(unbound);
    QSignalSpy boldSpy(bold, &QAction::triggered);
    QSignalSpy unboundSpy(unbound, &QAction::triggered);

    f.state->updateSelectionWithReason(Selection{{{0}, 0}, {{0}, 5}},
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    QTest::keyClick(f.editor.get(), Qt::Key_B, Qt::ControlModifier);
    f.flush();
    EXPECT_EQ(f.deltaJson({0}), R"([{"insert":"hello","attributes":{"bold":true}}])");
    EXPECT_EQ(boldSpy.count(), 0);
    // A key the editor does not bind still reaches the application.
    QTest::keyClick(f.editor.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(unboundSpy.count(), 1);
}

TEST(EditorKeyboard, TabStaysInTheEditorAndIndents)
{
    FocusedEditor f({block("bulleted_list", QStringLiteral("one")),
                     block("bulleted_list", QStringLiteral("two"))});
    // A second focusable widget gives Qt's default Tab handling somewhere to move the focus, so
    // the focus checks below would fail if the editor let the key through.
    auto* other = new QLineEdit(f.editor.get());
    other->show();
    f.caretAt({1}, 0);
    QTest::keyClick(f.editor.get(), Qt::Key_Tab);
    f.flush();
    EXPECT_TRUE(f.editor->hasFocus());
    // Indenting makes "two" a child of "one", so the root is left with a single child and the
    // moved block is found at path {0, 0}.
    ASSERT_EQ(f.state->document().root()->children().size(), 1u);
    EXPECT_EQ(f.text({0, 0}), QStringLiteral("two"));
    // Qt reports Shift+Tab as Key_Backtab, so that is the key to send for the outdent.
    QTest::keyClick(f.editor.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    f.flush();
    EXPECT_TRUE(f.editor->hasFocus());
    EXPECT_EQ(f.state->document().root()->children().size(), 2u);
}

TEST(EditorKeyboard, PreeditIsShownInPlaceAndCommittedOnce)
{
    struct Case {
        const char* name;
        QString commit;
        QString expected;
    };
    // The caret stands at offset 2 of "abc", so a commit lands between "b" and "c". An empty
    // commit stands for a cancelled composition and must take the preedit out again.
    const Case cases[] = {
        {"commit differs from the preedit", QStringLiteral("你"), QStringLiteral("ab你c")},
        {"commit equals the preedit", QStringLiteral("ni"), QStringLiteral("abnic")},
        {"cancelled", QString(), QStringLiteral("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FocusedEditor f({block("paragraph", QStringLiteral("abc"))});
        f.caretAt({0}, 2);
        f.sendInputMethod(QStringLiteral("n"), {});
        // The second preedit replaces the first instead of adding to it, which gives "abnic" and
        // not "abnnic".
        f.sendInputMethod(QStringLiteral("ni"), {});
        EXPECT_EQ(f.text({0}), QStringLiteral("abnic"));
        auto& keyboard = f.editor->keyboardService();
        EXPECT_FALSE(keyboard.dispatchEnabled());
        // The range starts at the caret, offset 2, and spans the two characters of "ni".
        EXPECT_EQ(keyboard.textInputService().composingTextRange(), (TextRange{2, 4}));
        auto* view = f.viewAs<TextBlockComponentWidget>({0});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->richText().composingRange(), (std::pair{2, 4}));
        // The composed text is underlined in place.
        const QImage underlined = view->grab().toImage();
        // Clearing the range has to change the picture and setting it again has to bring back the
        // same one, so the check needs no fixed pixel values.
        view->setComposingRange(std::nullopt);
        EXPECT_NE(view->grab().toImage(), underlined);
        view->setComposingRange(std::pair{2, 4});
        EXPECT_EQ(view->grab().toImage(), underlined);
        // Input methods see the text without what is still being composed.
        EXPECT_EQ(f.query(Qt::ImSurroundingText).toString(), QStringLiteral("abc"));
        EXPECT_EQ(f.query(Qt::ImCursorPosition).toInt(), 2);

        // The commit takes the place of the preedit. When both are "ni" the text must still hold
        // it only once.
        f.sendInputMethod({}, c.commit);
        EXPECT_EQ(f.text({0}), c.expected);
        // The caret ends after the committed text: at 3 for one character, 4 for two, and back at
        // 2 when cancelled.
        EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 2 + int(c.commit.size())}));
        EXPECT_TRUE(keyboard.dispatchEnabled());
        EXPECT_EQ(view->richText().composingRange(), std::nullopt);
        // Typing goes on normally after the composition.
        QTest::keyClick(f.editor.get(), Qt::Key_Z);
        f.flush();
        EXPECT_EQ(f.text({0}), c.expected.left(2 + int(c.commit.size())) + QStringLiteral("z") +
                                   QStringLiteral("c"));
    }
}

TEST(EditorKeyboard, InputMethodQueriesAnswerTheCaretAndItsText)
{
    FocusedEditor f({block("paragraph", QStringLiteral("first")),
                     block("paragraph", QStringLiteral("second line"))});
    f.caretAt({1}, 6);
    EXPECT_TRUE(f.query(Qt::ImEnabled).toBool());
    EXPECT_EQ(f.query(Qt::ImSurroundingText).toString(), QStringLiteral("second line"));
    EXPECT_EQ(f.query(Qt::ImCursorPosition).toInt(), 6);
    // Qt expects the cursor rectangle in the coordinates of the widget that takes the input, so
    // the block is mapped into the editor before the two are compared.
    const QRectF caret = f.query(Qt::ImCursorRectangle).toRectF();
    auto* view = f.view({1});
    const QRect block(view->mapTo(f.editor.get(), QPoint(0, 0)), view->size());
    EXPECT_TRUE(block.intersects(caret.toAlignedRect())) << caret.x() << "," << caret.y();
    EXPECT_GT(caret.height(), 0);
    // The caret after "second" lies right of the block's start.
    EXPECT_GT(caret.left(), block.left() + 10);
}

TEST(EditorKeyboard, FocusLossClearsTheSelectionUnlessAPopupKeepsIt)
{
    FocusedEditor f({block("paragraph", QStringLiteral("hello"))});
    auto* other = new QLineEdit(f.editor.get());
    other->show();
    f.caretAt({0}, 2);

    keepEditorFocusNotifier().increase();
    other->setFocus();
    EXPECT_TRUE(f.state->selection().has_value());
    // The last popup closing hands the focus back to the editor.
    keepEditorFocusNotifier().decrease();
    EXPECT_TRUE(f.editor->hasFocus());

    // With the counter back at zero, the same focus change now counts as leaving the editor.
    other->setFocus();
    EXPECT_FALSE(f.state->selection().has_value());
    EXPECT_FALSE(f.editor->keyboardService().textInputService().isAttached());
}

TEST(EditorKeyboard, ATapInTheEditorEndsTheCompositionAndClosesTheBridge)
{
    FocusedEditor f({block("paragraph", QStringLiteral("abc"))});
    // The selection service may come after the keyboard service; the veto still registers.
    FakeSelectionService selection(*f.state);
    EditorService::of(*f.state).setSelectionService(&selection);
    // A shared pointer runs its deleter even for a null pointer, so the service is unset on every
    // way out, a failed ASSERT included. Being declared last, this guard runs while the fake
    // service and the editor still exist.
    const std::shared_ptr<void> unmount(
        nullptr, [&f](void*) { EditorService::of(*f.state).setSelectionService(nullptr); });
    f.caretAt({0}, 1);
    ASSERT_EQ(selection.interceptors.size(), 1u);
    EXPECT_EQ(selection.interceptors[0].key, QStringLiteral("keyboard"));

    f.sendInputMethod(QStringLiteral("k"), {});
    auto& keyboard = f.editor->keyboardService();
    ASSERT_FALSE(keyboard.dispatchEnabled());
    // Raised so that the final check has something to see: the counter must drop from 1 to 0 when
    // the bridge closes.
    keepEditorFocusNotifier().increase();
    // The interceptor lets the tap through, and as a side effect it ends the composition and
    // detaches the input bridge.
    EXPECT_TRUE(selection.interceptors[0].canTap(QPointF(1, 1)));
    EXPECT_TRUE(keyboard.dispatchEnabled());
    EXPECT_FALSE(keyboard.textInputService().isAttached());
    // Closing the bridge resets the popup counter.
    EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}
