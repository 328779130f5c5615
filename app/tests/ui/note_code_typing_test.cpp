#include "note_pane_harness.h"

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using scrivlet::Json;

namespace {

ContextMenuPanel* slashMenuOf(PaneHarness& h)
{
    return h.window->findChild<ContextMenuPanel*>();
}

// Types `text` into the pane's editor key by key, a line feed as the Enter key.
void typeCode(PaneHarness& h, const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            QTest::keyClick(h.pane->editor(), Qt::Key_Return);
        }
        h.type(lines[i]);
    }
    h.runPending();
}

enum class CodeMade { backquotes, slashMenu, toolbar };

// An empty code block made the way a person makes one, with the caret in it; its path.
scrivlet::Path makeCodeBlock(PaneHarness& h, CodeMade made)
{
    h.caretAt({0}, 0);
    switch (made) {
    case CodeMade::backquotes:
        h.type(QStringLiteral("``` "));
        h.runPending();
        return {0};
    case CodeMade::slashMenu: {
        h.type(QStringLiteral("/"));
        EXPECT_TRUE(h.settle([&] { return slashMenuOf(h) != nullptr; }));
        auto* row = slashMenuOf(h)->findChild<MenuActionRow*>(QStringLiteral("action:Code Block"));
        EXPECT_NE(row, nullptr);
        if (row) {
            QTest::mouseClick(row, Qt::LeftButton);
        }
        EXPECT_TRUE(h.settle([&] { return slashMenuOf(h) == nullptr; }));
        h.runPending();
        return {1};
    }
    case CodeMade::toolbar: {
        auto* button = h.pane->toolbar()->button(QStringLiteral("Code Block (Ctrl+H)"));
        EXPECT_NE(button, nullptr);
        if (button) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        h.runPending();
        h.pane->editor()->setFocus();
        return {0};
    }
    }
    return {};
}

} // namespace

// Code is stored as it was typed: no Markdown, replacement, link, menu or block trigger acts on
// what is typed into a code block, however the block was made; Enter still ends a line.
TEST(NoteCodeTypingTest, TypedCodeIsStoredAsTyped)
{
    const QString samples[] = {
        QStringLiteral("/* comment */ char *s = \"str\";"),
        QStringLiteral("def __init__(self, *args, **kw): x = a*b*c"),
        // The slash at the very start of the block opens no menu.
        QStringLiteral("/* note */ char *s = a*b;\nint x;"),
        QStringLiteral("a -- b => c; [x](http://y) ~u~ ~~s~~ `q` ``` \"q\""),
        QStringLiteral("# include\n- item\n1. one\nif (a < b) @ c:: d == e"),
        QStringLiteral("---\n- a: 1\n- b: [x]"),
    };
    const std::pair<CodeMade, const char*> ways[] = {
        {CodeMade::backquotes, "from three backquotes"},
        {CodeMade::slashMenu, "from the slash menu"},
        {CodeMade::toolbar, "from the toolbar"},
    };
    for (const auto& [made, name] : ways) {
        for (const QString& sample : samples) {
            SCOPED_TRACE(std::string(name) + ": " + sample.toStdString());
            PaneHarness h;
            const auto note = h.createNote(QStringLiteral("Code"), {QString()});
            h.open(note.id);
            const scrivlet::Path path = makeCodeBlock(h, made);
            auto* state = h.pane->editorState();
            ASSERT_EQ(state->getNodeAtPath(path)->type(), "code");
            ASSERT_EQ(state->selection(), scrivlet::Selection::collapsed({path, 0}));

            typeCode(h, sample);

            EXPECT_EQ(slashMenuOf(h), nullptr);
            const Json block = state->getNodeAtPath(path)->toJson();
            EXPECT_EQ(block["type"], "code");
            EXPECT_EQ(block["data"]["delta"], Json::array({{{"insert", sample.toStdString()}}}));
            EXPECT_EQ(state->document().root()->children().size(), std::size_t(path[0]) + 1);
        }
    }
}

// A backquote that an input method commits (a dead key) closes no inline code in a code block;
// in a paragraph it does.
TEST(NoteCodeTypingTest, ACommittedBackquoteFormatsNothingInCode)
{
    const char* types[] = {"code", "paragraph"};
    for (const char* type : types) {
        SCOPED_TRACE(type);
        PaneHarness h;
        const auto note = h.createNote(
            QStringLiteral("Code"),
            Json{{"document",
                  {{"type", "page"},
                   {"children",
                    {{{"type", type}, {"data", {{"delta", {{{"insert", "`abc"}}}}}}}}}}}});
        h.open(note.id);
        h.caretAt({0}, 4);
        QInputMethodEvent composing(QStringLiteral("`"), {});
        QApplication::sendEvent(h.pane->editor(), &composing);
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("`"));
        QApplication::sendEvent(h.pane->editor(), &committed);
        h.runPending();
        const Json delta = h.pane->editorState()->getNodeAtPath({0})->toJson()["data"]["delta"];
        if (std::string(type) == "code") {
            EXPECT_EQ(delta, Json::array({{{"insert", "`abc`"}}}));
        } else {
            EXPECT_EQ(delta, Json::array({{{"insert", "abc"}, {"attributes", {{"code", true}}}}}));
        }
    }
}
