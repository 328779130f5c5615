/*
 * Runs a table of editing cases against a mounted editor widget and compares the outcome as short
 * strings. For each case a new editor is built from the case's blocks, the caret is placed by a
 * click and left-arrow presses, and the case's input is sent. The block tree and the selection are
 * then read back from the editor state. The input helpers flush after sending, so the state can be
 * read as soon as they return.
 */
#include "editor/block_component/text_block_component_widget.h"
#include "editor_test_fixture.h"

#include <QInputMethodEvent>
#include <QTest>

#include <functional>

using namespace scrivlet;
using namespace scrivlet::test;

// Everything here reaches the editor as a person's input would: QTest key and mouse events and
// input-method events sent to the mounted widget, nothing through the editor's own calls.

namespace {

// The blocks as "type:text", children in brackets, top-level blocks joined by "|".
QString shape(const NodePtr& node)
{
    // Recurses through the children, so a list item "a" holding "b" and followed by "c" reads
    // "bulleted_list:a[bulleted_list:b]|bulleted_list:c". The node passed in is not printed
    // itself, which is why the root can be given directly.
    QStringList parts;
    for (const auto& child : node->children()) {
        const auto delta = child->delta();
        // A block without a delta prints the same as one with empty text: its type and a bare
        // colon.
        QString part =
            child->type() + QLatin1Char(':') + (delta ? delta->toPlainText() : QString());
        if (!child->children().empty())
            part += QLatin1Char('[') + shape(child) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char('|'));
}

// Path {1, 0} with offset 3 reads "[1,0]:3".
QString positionText(const Position& p)
{
    QStringList indices;
    for (int i : p.path)
        indices << QString::number(i);
    return QLatin1Char('[') + indices.join(QLatin1Char(',')) + QStringLiteral("]:") +
           QString::number(p.offset);
}

// A caret prints as one position and a range as "start-end". The ends appear in the order the
// selection holds them, without sorting.
QString selectionText(const std::optional<Selection>& selection)
{
    if (!selection)
        return QStringLiteral("none");
    if (selection->isCollapsed())
        return positionText(selection->start);
    return positionText(selection->start) + QLatin1Char('-') + positionText(selection->end);
}

struct WidgetEditor : FocusedEditor {
    using FocusedEditor::FocusedEditor;

    // A click right of the block's one line puts the caret at its end; the left arrow then walks
    // it back to `offset`.
    void caretByClick(const Path& path, int offset)
    {
        // The local variable hides the method of the same name, hence this->. The cast gives null
        // for a block whose view is not a text block; the assertion then leaves only this helper,
        // and the caller's own caret check still runs.
        auto* view = dynamic_cast<TextBlockComponentWidget*>(this->view(path));
        ASSERT_NE(view, nullptr);
        // Four pixels in from the right edge keeps the point inside the widget, and six below the
        // text's origin puts it on the first line.
        const QPoint point(view->width() - 4, int(view->richTextOrigin().y()) + 6);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, point);
        flush();
        const auto selection = state->selection();
        // Counts down from where the click landed, one press per UTF-16 unit. The text between
        // `offset` and the line's end must therefore hold no surrogate pairs, since one press
        // crosses both units of a pair. Without a selection no key is sent.
        for (int at = selection ? selection->end.offset : 0; at > offset; --at)
            key(Qt::Key_Left);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the editor widget, not to the block view that received the click.
        QTest::keyClick(editor.get(), Qt::Key(key), modifiers);
        flush();
    }
    void keys(const QString& text)
    {
        QTest::keyClicks(editor.get(), text);
        flush();
    }
    // A key press whose text is `text`, as a platform reports a character without a key code.
    void keyText(const QString& text)
    {
        QTest::sendKeyEvent(QTest::Click, editor.get(), Qt::Key_unknown, text, Qt::NoModifier);
        flush();
    }
    void commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        // sendEvent delivers before it returns, so the event can live on the stack. It carries a
        // commit string and no preedit, so the text arrives in one step.
        QCoreApplication::sendEvent(editor.get(), &event);
        flush();
    }
};

NodePtr p(const QString& text, NodeList children = {})
{
    return block(QStringLiteral("paragraph"), text, {}, std::move(children));
}
NodePtr bullet(const QString& text, NodeList children = {})
{
    return block(QStringLiteral("bulleted_list"), text, {}, std::move(children));
}

} // namespace

TEST(WidgetEditing, KeysMouseAndInputMethodsEditTheMountedEditor)
{
    // One character on screen but two UTF-16 units, so inserting it at offset 1 leaves the caret
    // at 3.
    const QString emoji = QStringLiteral("😀");
    struct Case {
        const char* name;
        // A function rather than a ready list, so the nodes are made when the case runs.
        std::function<NodeList()> blocks;
        Path caretPath;
        int caretOffset;
        // May hold expectations of its own for states that later input in the same case changes
        // again.
        std::function<void(WidgetEditor&)> input;
        QString shape;
        QString selection;
    };
    const Case cases[] = {
        {"typing a word",
         [] { return NodeList{p("ab")}; },
         {0},
         2,
         [](WidgetEditor& e) { e.keys(QStringLiteral(" word")); },
         "paragraph:ab word",
         "[0]:7"},
        {"enter in the middle of a paragraph",
         [] { return NodeList{p("abcd")}; },
         {0},
         2,
         [](WidgetEditor& e) { e.key(Qt::Key_Return); },
         "paragraph:ab|paragraph:cd",
         "[1]:0"},
        {"enter at the end of a paragraph",
         [] { return NodeList{p("ab")}; },
         {0},
         2,
         [](WidgetEditor& e) { e.key(Qt::Key_Return); },
         "paragraph:ab|paragraph:",
         "[1]:0"},
        {"enter in a bulleted item continues the list",
         [] { return NodeList{bullet("item")}; },
         {0},
         4,
         [](WidgetEditor& e) { e.key(Qt::Key_Return); },
         "bulleted_list:item|bulleted_list:",
         "[1]:0"},
        {"enter on an empty bulleted item ends the list",
         [] {
             // The empty item changes type in place: there are still two blocks and the caret
             // stays in the second.
             return NodeList{bullet("item"), bullet("")};
         },
         {1},
         0,
         [](WidgetEditor& e) { e.key(Qt::Key_Return); },
         "bulleted_list:item|paragraph:",
         "[1]:0"},
        {"enter at a heading's start opens a paragraph above",
         [] {
             // The caret stays with the heading's text, which moves from [0] to [1].
             return NodeList{block("heading", "Title", Attributes{{"level", 1}})};
         },
         {0},
         0,
         [](WidgetEditor& e) { e.key(Qt::Key_Return); },
         "paragraph:|heading:Title",
         "[1]:0"},
        {"shift+enter breaks the line inside the block",
         [] { return NodeList{bullet("ab")}; },
         {0},
         1,
         [](WidgetEditor& e) { e.key(Qt::Key_Return, Qt::ShiftModifier); },
         "bulleted_list:a\nb",
         "[0]:2"},
        {"backspace at a block's start joins it to the one before",
         [] {
             // The caret lands on the seam, at 2, the length of "ab".
             return NodeList{p("ab"), p("cd")};
         },
         {1},
         0,
         [](WidgetEditor& e) { e.key(Qt::Key_Backspace); },
         "paragraph:abcd",
         "[0]:2"},
        {"delete at a block's end joins the next one",
         [] {
             return NodeList{p("ab"), p("cd")};
         },
         {0},
         2,
         [](WidgetEditor& e) { e.key(Qt::Key_Delete); },
         "paragraph:abcd",
         "[0]:2"},
        {"tab nests a list item and shift+tab takes it out again",
         [] {
             return NodeList{bullet("a"), bullet("b"), bullet("c")};
         },
         {1},
         1,
         [](WidgetEditor& e) {
             e.key(Qt::Key_Tab);
             // Checked midway because the final shape equals the starting one; the case would
             // otherwise pass if neither key did anything.
             EXPECT_EQ(shape(e.state->document().root()).toStdString(),
                       "bulleted_list:a[bulleted_list:b]|bulleted_list:c");
             // Qt reports shift+tab as Key_Backtab with the shift modifier, not as Key_Tab.
             e.key(Qt::Key_Backtab, Qt::ShiftModifier);
         },
         "bulleted_list:a|bulleted_list:b|bulleted_list:c",
         "[1]:1"},
        {"arrows move the caret and shift+arrows select what typing replaces",
         [] {
             return NodeList{p("abcd"), p("ef")};
         },
         {0},
         1,
         [](WidgetEditor& e) {
             // The caret goes from 1 to 2, shift+right extends to 3, and shift+down reaches the
             // end of "ef". Typing then replaces "cd" and the whole second block, leaving "ab"
             // plus the "x".
             e.key(Qt::Key_Right);
             e.key(Qt::Key_Right, Qt::ShiftModifier);
             e.key(Qt::Key_Down, Qt::ShiftModifier);
             EXPECT_EQ(selectionText(e.state->selection()).toStdString(), "[0]:2-[1]:2");
             e.keys(QStringLiteral("x"));
         },
         "paragraph:abx",
         "[0]:3"},
        {"ctrl+z undoes the typing and ctrl+shift+z brings it back",
         [] { return NodeList{p("ab")}; },
         {0},
         2,
         [](WidgetEditor& e) {
             e.keys(QStringLiteral("cd"));
             e.key(Qt::Key_Z, Qt::ControlModifier);
             // A single undo must take back both typed characters, so they have to form one undo
             // step.
             EXPECT_EQ(shape(e.state->document().root()).toStdString(), "paragraph:ab");
             e.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
         },
         "paragraph:abcd",
         "[0]:4"},
        {"ctrl+b then typing types bold",
         [] { return NodeList{p("ab")}; },
         {0},
         2,
         [](WidgetEditor& e) {
             // Nothing is selected, so the toggle applies to the text typed next and "ab" stays
             // plain.
             e.key(Qt::Key_B, Qt::ControlModifier);
             e.keys(QStringLiteral("cd"));
             EXPECT_EQ(e.deltaJson({0}),
                       R"([{"insert":"ab"},{"insert":"cd","attributes":{"bold":true}}])");
         },
         "paragraph:abcd",
         "[0]:4"},
        {"**a** makes a bold a",
         [] { return NodeList{p("")}; },
         {0},
         0,
         [](WidgetEditor& e) {
             // The last asterisk completes the pattern: the four markers disappear and the caret
             // ends at 1, after the remaining letter.
             e.keys(QStringLiteral("**a**"));
             EXPECT_EQ(e.deltaJson({0}), R"([{"insert":"a","attributes":{"bold":true}}])");
         },
         "paragraph:a",
         "[0]:1"},
        {"- and a space make a bulleted item",
         [] { return NodeList{p("")}; },
         {0},
         0,
         [](WidgetEditor& e) { e.keys(QStringLiteral("- x")); },
         "bulleted_list:x",
         "[0]:1"},
        {"an emoji typed as one key press",
         [] { return NodeList{p("ab")}; },
         {0},
         1,
         [emoji](WidgetEditor& e) { e.keyText(emoji); },
         "paragraph:a" + emoji + "b",
         "[0]:3"},
        {"an emoji typed as two key presses, one per surrogate",
         [] { return NodeList{p("ab")}; },
         {0},
         1,
         [emoji](WidgetEditor& e) {
             // The first press carries the high surrogate and the second the low one. The result
             // must match that of the emoji sent whole.
             e.keyText(emoji.left(1));
             e.keyText(emoji.mid(1));
         },
         "paragraph:a" + emoji + "b",
         "[0]:3"},
        {"an emoji committed by an input method",
         [] { return NodeList{p("ab")}; },
         {0},
         1,
         [emoji](WidgetEditor& e) {
             e.commit(emoji);
             // The caret steps over the pair as one character.
             e.key(Qt::Key_Left);
             EXPECT_EQ(selectionText(e.state->selection()).toStdString(), "[0]:1");
             e.key(Qt::Key_Right);
         },
         "paragraph:a" + emoji + "b",
         "[0]:3"},
    };
    for (const auto& c : cases) {
        // Adds the case's name to failures reported during this iteration.
        SCOPED_TRACE(c.name);
        WidgetEditor e(c.blocks());
        e.caretByClick(c.caretPath, c.caretOffset);
        // A wrong starting caret would make the case's results meaningless, so this stops the
        // whole test. The checks after the input only record a failure and let the next case run.
        ASSERT_EQ(selectionText(e.state->selection()).toStdString(),
                  positionText(Position{c.caretPath, c.caretOffset}).toStdString());
        c.input(e);
        EXPECT_EQ(shape(e.state->document().root()).toStdString(), c.shape.toStdString());
        EXPECT_EQ(selectionText(e.state->selection()).toStdString(), c.selection.toStdString());
    }
}
