/*
 * Checks that undo and redo give a document back exactly, by comparing its JSON text. One test
 * runs three fixed edits after ctrl+a; the other lets RandomEditor build a document and make 30
 * edits on it, for 300 seeds. Both take the text before and after, undo until the undo stack is
 * empty and expect the first text, then redo until the redo stack is empty and expect the second.
 * Undo has to come first, since it fills the redo stack.
 */
#include "document_fixture.h"
#include "editor_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// Undoes (or redoes) until nothing is left to undo (redo); bounded so a fault cannot hang.
void undoAll(EditorHarness& h)
{
    // The stack is read again before each press. If it never empties, the loop ends after 400
    // presses and the caller's text comparison judges the result.
    for (int i = 0; i < 400 && h.state().undoManager().undoSteps.isNonEmpty(); ++i)
        h.press(QStringLiteral("ctrl+z"));
}

void redoAll(EditorHarness& h)
{
    for (int i = 0; i < 400 && h.state().undoManager().redoSteps.isNonEmpty(); ++i)
        h.press(QStringLiteral("ctrl+y"));
}

} // namespace

TEST(ExactUndoTest, SelectAllThenAnEditUndoesAndRedoesByteForByte)
{
    struct Case {
        const char* name;
        std::function<void(EditorHarness&)> edit;
    };
    const Case cases[] = {
        {"backspace", [](EditorHarness& h) { h.press(QStringLiteral("backspace")); }},
        {"delete", [](EditorHarness& h) { h.press(QStringLiteral("delete")); }},
        {"typing", [](EditorHarness& h) { h.type(QStringLiteral("x")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case keeps one case's history out of the next. The nested child, the
        // list item and the divider without text give undo more to restore than plain paragraphs.
        EditorHarness h(pageOf({textBlock(QStringLiteral("one")),
                                textBlock(QStringLiteral("two"), {textBlock(QStringLiteral("kid"))},
                                          QStringLiteral("bulleted_list")),
                                bareBlock(QStringLiteral("divider")),
                                textBlock(QStringLiteral("three"))}));
        const std::string before = h.documentJsonText().toStdString();
        h.setCaret({0}, 1);
        h.press(QStringLiteral("ctrl+a"));
        c.edit(h);
        const std::string after = h.documentJsonText().toStdString();
        // Guards the checks below: an edit that changed nothing would let undo and redo pass
        // without restoring anything.
        ASSERT_NE(after, before);
        undoAll(h);
        EXPECT_EQ(h.documentJsonText().toStdString(), before);
        redoAll(h);
        EXPECT_EQ(h.documentJsonText().toStdString(), after);
    }
}

namespace {

// Random documents and random edits through the editor's own commands and text input.
class RandomEditor
{
public:
    // document() and edit() draw from this one generator, so a seed replays a failure only while
    // the order of draws stays the same. Another standard library may map the same seed to other
    // picks, as uniform_int_distribution is not fixed by the standard.
    explicit RandomEditor(unsigned seed) : m_rng(seed) {}

    Document document()
    {
        NodeList blocks;
        const int count = pick(1, 5);
        for (int i = 0; i < count; ++i)
            blocks.push_back(block(0));
        return pageOf(std::move(blocks));
    }

    // One edit at a random place; returns what it did, for the failure message.
    QString edit(EditorHarness& h)
    {
        placeSelection(h);
        static const char* const keys[] = {
            "backspace",     "delete",       "tab",         "shift+tab",    "ctrl+b",
            "ctrl+shift+t",  "ctrl+shift+b", "ctrl+enter",  "ctrl+x",       "ctrl+shift+h",
            "ctrl+backspace", "ctrl+delete", "ctrl+e",      "ctrl+shift+g", "ctrl+a",
        };
        static const char* const texts[] = {"a",  "\n", "xy", "- ", "1. ", "# ", "[] ",
                                            "--", "-",  "*",  "**b**", "\n\n", " "};
        // Of six equally likely draws, two press a key from the table, two type a text, one
        // selects all and deletes, and one pastes.
        switch (pick(0, 5)) {
        case 0:
        case 1: {
            const char* key = keys[pick(0, int(std::size(keys)) - 1)];
            h.press(QString::fromLatin1(key));
            return QStringLiteral("press ") + QString::fromLatin1(key);
        }
        case 2:
        case 3: {
            const QString text = QString::fromUtf8(texts[pick(0, int(std::size(texts)) - 1)]);
            h.type(text);
            return QStringLiteral("type ") + text;
        }
        case 4: {
            h.press(QStringLiteral("ctrl+a"));
            const char* key = pick(0, 1) ? "backspace" : "delete";
            h.press(QString::fromLatin1(key));
            return QStringLiteral("ctrl+a, ") + QString::fromLatin1(key);
        }
        default: {
            const QString text = pick(0, 1) ? QStringLiteral("p\nq") : QStringLiteral("- r");
            h.paste(text);
            return QStringLiteral("paste ") + text;
        }
        }
    }

private:
    // Both ends are included, so table lookups pass the size less one: the seven block types need
    // pick(0, 6).
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    NodePtr block(int depth)
    {
        static const char* const types[] = {"paragraph",     "heading",   "bulleted_list",
                                            "numbered_list", "todo_list", "quote",
                                            "divider"};
        const QString type = QString::fromLatin1(types[pick(0, int(std::size(types)) - 1)]);
        if (type == QStringLiteral("divider"))
            return bareBlock(type);
        static const char* const words[] = {"", "ab", "cd ef", "ghij"};
        Json delta = Json::array();
        for (int i = pick(0, 2); i > 0; --i) {
            // The pick starts at 1 to pass over the empty word, so no run has an empty insert. A
            // block without text comes from a loop count of 0 instead.
            Json op{{"insert", words[pick(1, 3)]}};
            if (pick(0, 2) == 0)
                op["attributes"] = Json{{"bold", true}};
            delta.push_back(op);
        }
        Attributes attributes{{"delta", delta}};
        if (type == QStringLiteral("heading"))
            attributes.set("level", pick(1, 3));
        if (type == QStringLiteral("todo_list"))
            attributes.set("checked", pick(0, 1) == 1);
        NodeList children;
        // Blocks at depth 0 and 1 may have children, which limits nesting to three levels. One in
        // three of them gets one or two; headings get none, and dividers have already returned.
        if (depth < 2 && type != QStringLiteral("heading")) {
            for (int i = pick(0, 2) == 0 ? pick(1, 2) : 0; i > 0; --i)
                children.push_back(block(depth + 1));
        }
        return Node::create(type, attributes, std::move(children));
    }

    // A random position in a block that has text (or its offset 0 when it has none).
    Position position(EditorHarness& h)
    {
        // The list begins with the root, so picks start at index 1, and fewer than two entries
        // means the document has no blocks.
        const NodeList nodes = NodeIterator(h.state().document().root()).toList();
        if (nodes.size() < 2)
            return Position{{0}, 0};
        const NodePtr node = nodes[std::size_t(pick(1, int(nodes.size()) - 1))];
        const auto delta = node->delta();
        const int length = delta ? int(delta->length()) : 0;
        return Position{node->path(), pick(0, length)};
    }

    void placeSelection(EditorHarness& h)
    {
        const Position start = position(h);
        // Two draws in three give a caret. Otherwise the end is drawn independently of the start,
        // so a range may run backwards, span blocks or be empty.
        if (pick(0, 2) > 0) {
            h.setSelection(Selection::collapsed(start));
            return;
        }
        h.setSelection(Selection{start, position(h)});
    }

    std::mt19937 m_rng;
};

} // namespace

TEST(ExactUndoTest, RandomEditsUndoToTheFirstDocumentAndRedoToTheLast)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomEditor random(seed);
        EditorHarness h(random.document());
        const std::string first = h.documentJsonText().toStdString();
        QStringList edits;
        for (int step = 0; step < 30; ++step)
            edits << random.edit(h);
        const std::string last = h.documentJsonText().toStdString();
        // Built after the edits so that a failure can list them all beside the seed.
        SCOPED_TRACE(QStringLiteral("seed %1: %2").arg(seed).arg(edits.join(QStringLiteral(", "))).toStdString());
        undoAll(h);
        ASSERT_EQ(h.documentJsonText().toStdString(), first);
        redoAll(h);
        ASSERT_EQ(h.documentJsonText().toStdString(), last);
    }
}
