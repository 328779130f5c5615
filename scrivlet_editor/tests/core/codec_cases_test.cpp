/*
 * Checks conversion between HTML, Markdown and stored JSON, together with the block and table
 * nodes such documents are built from. Table-driven tests convert an input and compare either a
 * compact outline string or, where formatting and attributes matter, the exact HTML or JSON. Tests
 * about diagnostics create a LogCapture before the call and read its messages afterwards. The last
 * two tests compare no output: they push awkward input through the converters and back, and pass
 * when the calls return without a recorded failure.
 */
#include "document_fixture.h"
#include "extensions/blocks/image_node.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/table/table_keys.h"
#include "extensions/table/table_node.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "log_capture.h"
#include "plugins/html/scrivlet_editor_html_codec.h"
#include "plugins/markdown/document_markdown_decoder.h"
#include "scrivlet/core/document.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace scrivlet;
using namespace scrivlet::test;
using scrivlet::test::outline;

namespace {
Document docFromJson(const char* json)
{
    return Document::fromJsonText(QByteArray(json));
}

} // namespace

// In an outline, blocks are joined by "|" and children stand in square brackets after their
// parent's text. Loose body text splits around a paragraph, so "A<p>B</p>C" gives three blocks. In
// the nested list, the line break and two spaces before the inner paragraph, and again before the
// inner list, become the item's own text, while x and y become its children.
TEST(HtmlToDocumentTest, BlockWalkCases)
{
    struct Case {
        const char* html;
        const char* outline;
    } cases[] = {
        {"", ""},
        {"A<p>B</p>C", "A|B|C"},
        {"A<p>B</p>", "A|B"},
        {"<p>a</p>\nline\n", "a|\nline\n"},
        {"  \n  ", ""},
        {"\xc2\xa0", ""},
        {"<strong>plain</strong>", ""},
        {"<p>a<br>b</p>", "ab"},
        {"<input>", ""},
        {"<ul><li>\n  <p>x</p>\n  <ul><li>y</li></ul>\n</li></ul>", "\n  \n  [x|y]"},
        {"<li>stray</li>", "stray"},
        {"<custom><p>x</p></custom>", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        // Both sides are decoded as UTF-8. The bytes c2 a0 then form one no-break space; read as
        // Latin-1 they would be two characters and a different input.
        EXPECT_EQ(outline(htmlToDocument(QString::fromUtf8(c.html))), QString::fromUtf8(c.outline));
    }
}

// Real pages hold many elements on neither tag list; their text, and the blocks inside them,
// must come through. Only what a page never shows goes.
TEST(HtmlToDocumentTest, ElementsOnNeitherListKeepTheirText)
{
    // The inputs and outlines are QString rather than literals because some rows below are put
    // together at run time and the row has to own the result. The name can stay a pointer, as it
    // is given string literals only.
    struct Case {
        const char* name;
        QString html;
        QString outline;
    };
    // An empty entry before the first "|" is a block with no text, as for a div whose content
    // starts with another block. A divider has no text and shows its type instead. In a "pre",
    // inner line breaks stay, the final one goes, and a "br" becomes a line break, whereas the
    // "br" inside a paragraph in the test above leaves no trace in the outline.
    std::vector<Case> cases = {
        {"definition list",
         "<dl><dt>root</dt><dd><p>Root is the superuser.</p></dd>"
         "<dt>daemon</dt><dd>Runs daemons.</dd></dl>",
         "root|Root is the superuser.|daemon|Runs daemons."},
        {"definition list inside a div", "<div><dl><dt>bin</dt><dd><p>Legacy.</p></dd></dl></div>",
         "|bin|Legacy."},
        {"nested definition list", "<dl><dd><dl><dt>inner</dt><dd>deep text</dd></dl></dd></dl>",
         "inner|deep text"},
        {"pre keeps its line breaks", "<pre>int main()\n{\n    return 0;\n}\n</pre>",
         "int main()\n{\n    return 0;\n}"},
        {"pre inside a div, with a br", "<div><pre>a<br>b</pre></div>", "|a\nb"},
        {"hr between paragraphs", "<p>above</p><hr><p>below</p>", "above|divider|below"},
        {"hr inside a div", "<div>text<hr></div>", "text|divider"},
        {"text before and after a block element", "lead<center>middle</center>tail",
         "lead|middle|tail"},
        {"inline element in the body", "A <small>small</small> word", "A small word"},
        {"inline element holding formatting inside a paragraph",
         "<p>Press <kbd><b>Ctrl</b>+C</kbd> now</p>", "Press Ctrl+C now"},
        {"inline element holding a block", "<div>a<small><div>b</div></small></div>", "a|b"},
        {"element in a table cell",
         "<table><tr><td><tt>cell</tt></td><td><dl><dt>x</dt></dl></td>"
         "</tr></table>",
         "table[table/cell[cell]|table/cell[x]]"},
        {"scripts, styles and the like go with their content",
         "<p>kept<script>var s;</script></p><script>x()</script><noscript>enable</noscript>"
         "<template><p>t</p></template><style>p{}</style><p><b>b<script>y</script></b></p>",
         "kept|b"},
    };
    // Each tag wraps a paragraph followed by loose text. Two blocks must come out: the paragraph
    // must not swallow the loose words, and the wrapper must not add a block of its own. The
    // made-up tag shows that this does not depend on the name being known.
    for (const char* name : {"main", "article", "header", "footer", "nav", "aside", "figure",
                             "details", "address", "center", "custom-element"}) {
        const QString tag = QString::fromLatin1(name);
        cases.push_back({name,
                         "<" + tag + "><p>Words in " + tag + "</p>loose " + tag + "</" + tag + ">",
                         "Words in " + tag + "|loose " + tag});
    }
    // The expected outline has an entry without text ahead of the caption, so the caption must
    // land in a block of its own.
    cases.push_back({"figure with its caption",
                     "<figure><img src=\"x.png\"><figcaption>The caption</figcaption></figure>",
                     "|The caption"});
    // The content is expected even though a browser shows this element collapsed until it is
    // opened.
    cases.push_back({"details with its summary",
                     "<details><summary>More</summary><p>Hidden text</p></details>",
                     "More|Hidden text"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(htmlToDocument(c.html)), c.outline);
    }
}

// Whole JSON texts are compared here because an outline shows text and nesting but not formatting.
TEST(HtmlToDocumentTest, PreAndDividerKeepWhatTheEncoderWrote)
{
    // The text of a "pre" keeps the formatting of the elements in it.
    const Document pre =
        htmlToDocument(QStringLiteral("<pre><b>bold</b> line\n<i>next</i>\n</pre>"));
    // The runs follow the elements: "bold" carries bold, " line" with its line break is plain, and
    // "next" is italic. The line break after the last element is dropped, so no fourth run
    // appears.
    EXPECT_EQ(pre.toJsonText().toStdString(),
              R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)"
              R"({"insert":"bold","attributes":{"bold":true}},{"insert":" line\n"},)"
              R"({"insert":"next","attributes":{"italic":true}}]}}]}})");

    // A divider is written as "hr" and read back as a divider.
    const Document document = docFromJson(
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}},)"
        R"({"type":"divider"},{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]}})");
    // This is a full round trip: blocks a, divider and b are written as HTML, decoded, and must
    // give the same JSON text. Both sides go through toJsonText, so they share one way of writing
    // keys and spaces.
    EXPECT_EQ(htmlToDocument(documentToHTML(document)).toJsonText(), document.toJsonText());
}

TEST(HtmlToDocumentTest, StrayListItemIsParagraphAndTablesAreConsistent)
{
    const Document stray = htmlToDocument(QStringLiteral("<li>x</li>"));
    // The type is checked because the outline "stray" in the walk cases would look the same for a
    // paragraph and a list item.
    EXPECT_EQ(stray.root()->children().at(0)->type(), QStringLiteral("paragraph"));

    // Head and body groups continue row positions; short rows are padded.
    const Document doc =
        htmlToDocument(QStringLiteral("<table><thead><tr><th>A</th></tr></thead><tbody><tr><td>1</"
                                      "td><td>2</td></tr></tbody></table>"));
    const NodePtr table = doc.root()->children().at(0);
    EXPECT_TRUE(isValidTableNode(*table));
    // The head row takes position 0 and the body row goes on at 1, which makes two rows. The body
    // row has two cells and sets the width, so the head row, with only A, needs a filler cell at
    // column 1 before the table can count as valid.
    EXPECT_EQ(table->attributesRef().value("rowsLen"), 2);
    EXPECT_EQ(table->attributesRef().value("colsLen"), 2);
    // The outer list of cells() runs over columns, so its size is the column count and not the
    // number of cells.
    EXPECT_EQ(TableNode(table).cells().size(), 2u);
}

TEST(HtmlToDocumentTest, UnknownNodesAreLogged)
{
    // The capture has to exist before the conversion, since the message is logged during that
    // call. The document itself does not matter here.
    LogCapture log;
    (void)htmlToDocument(QStringLiteral("x<!--c-->"));
    // This must be an ASSERT: it leaves the test before first() is called on an empty list.
    ASSERT_FALSE(log.messages.isEmpty());
    EXPECT_TRUE(log.messages.first().startsWith(QStringLiteral("Unknown node type: ")));
}

// Neighbouring list items share one "ul" or "ol", a paragraph between them would end the list, and
// a first number of 3 becomes start="3". Bold alone is a "strong" element, but bold with a colour
// becomes one styled span, where 0xffff0000 is read as alpha, red, green, blue and gives rgba(255,
// 0, 0, 1). A code block and an image without a url write nothing, and a table position without a
// cell still writes an empty "td" so that the columns line up.
TEST(DocumentToHtmlTest, Cases)
{
    struct Case {
        const char* json;
        const char* html;
    } cases[] = {
        {R"({"document":{"type":"page"}})", ""},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})",
         "<br>"},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"},{"insert":"b","attributes":{"bold":true}}]}}]}})",
         "<p>a<strong>b</strong></p>"},
        {R"({"document":{"type":"page","children":[{"type":"bulleted_list","data":{"delta":[{"insert":"1"}]}},{"type":"bulleted_list","data":{"delta":[{"insert":"2"}]}},{"type":"bulleted_list","data":{"delta":[{"insert":"3"}]}}]}})",
         "<ul><li>1</li><li>2</li><li>3</li></ul>"},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"p"}]}},{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}},{"type":"paragraph","data":{"delta":[{"insert":"q"}]}}]}})",
         "<p>p</p><ul><li>b</li></ul><p>q</p>"},
        {R"({"document":{"type":"page","children":[{"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}},{"type":"numbered_list","data":{"delta":[{"insert":"b"}]}}]}})",
         "<ol start=\"3\"><li>a</li><li>b</li></ol>"},
        {R"({"document":{"type":"page","children":[{"type":"todo_list","data":{"checked":true,"delta":[{"insert":"x"}]}},{"type":"todo_list","data":{"checked":false,"delta":[{"insert":"y"}]}}]}})",
         "<div><input type=\"checkbox\" checked=\"\">x</div><div><input type=\"checkbox\">y</div>"},
        {R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":2,"delta":[{"insert":"h"}]}},{"type":"heading","data":{"delta":[{"insert":"nolevel"}]}}]}})",
         "<h2>h</h2><h1>nolevel</h1>"},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a\nb"}]}}]}})",
         "<p>ab</p>"},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"r","attributes":{"bold":true,"font_color":"0xffff0000"}}]}}]}})",
         "<p><span style=\"font-weight: bold; color: rgba(255, 0, 0, 1)\">r</span></p>"},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"c","attributes":{"code":true,"italic":true}}]}}]}})",
         "<p><span style=\"font-style: italic\">c</span></p>"},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"l","attributes":{"bold":true,"italic":true,"href":"https://e.com"}}]}}]}})",
         "<p><a href=\"https://e.com\"><i><strong>l</strong></i></a></p>"},
        {R"({"document":{"type":"page","children":[{"type":"code","data":{"delta":[{"insert":"x"}]}},{"type":"divider"}]}})",
         "<hr>"},
        {R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"a.png","height":90,"width":160.0,"align":"left"}},{"type":"image","data":{"align":"left"}}]}})",
         "<img src=\"a.png\" height=\"90\" width=\"160.0\" align=\"left\">"},
        {R"({"document":{"type":"page","children":[{"type":"table","data":{"rowsLen":1,"colsLen":2},"children":[{"type":"table/cell","data":{"colPosition":0,"rowPosition":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}]}]}]}})",
         "<table><tr><td><p>a</p></td><td></td></tr></table>"},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"<&\u00a0>"}]}}]}})",
         "<p>&lt;&amp;&nbsp;&gt;</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The comparison is exact, so the order of attributes and style properties and the spacing
        // between them are part of what is fixed here.
        EXPECT_EQ(documentToHTML(docFromJson(c.json)).toStdString(), std::string(c.html));
    }
}

TEST(MarkdownToDocumentTest, FencedCodeIsDroppedWithALogLine)
{
    LogCapture log;
    const Document doc = markdownToDocument(QStringLiteral("```\ncode\n```\n"));
    EXPECT_TRUE(doc.root()->children().empty());
    // Exactly one message is expected, so a second report for the same block fails as well. Being
    // an ASSERT, it also guards the first() call below.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages.first().startsWith(QStringLiteral("empty result from node: ")));
}

// A formula in a table cell used to vanish from the cell, its parsed node leaking.
TEST(MarkdownToDocumentTest, FormulaInTableCellIsKept)
{
    const Document doc =
        markdownToDocument(QStringLiteral("| h | $x^2$ |\n|---|---|\n| a $y$ b | <b>z</b> |\n"));
    // The three ASSERTs here protect the lambda below, which indexes columns, rows and children
    // without checks.
    ASSERT_EQ(doc.root()->children().size(), 1u);
    const TableNode table(doc.root()->children()[0]);
    ASSERT_EQ(table.colsLen(), 2);
    ASSERT_EQ(table.rowsLen(), 2);
    // Takes the column first, then the row, matching the layout of cells(). The first child of a
    // cell is the block that holds its text.
    const auto cellDelta = [&](int col, int row) {
        return table.cells()[std::size_t(col)][std::size_t(row)]->children()[0]->delta()->toJson();
    };
    EXPECT_EQ(cellDelta(1, 0), Json::parse(R"([{"insert":"$","attributes":{"formula":"x^2"}}])"));
    // A formula is stored as a single "$" character with its source in the "formula" attribute.
    // The cell "a $y$ b" therefore splits into three runs, and the spaces around the formula stay
    // with the plain text on either side.
    EXPECT_EQ(cellDelta(0, 1), Json::parse(R"([{"insert":"a "},
        {"insert":"$","attributes":{"formula":"y"}},{"insert":" b"}])"));
}

TEST(MarkdownToDocumentTest, ExtraParsersGoFirst)
{
    // Turns a fenced block into a paragraph. The same Markdown gives an empty document in the
    // dropped-code test above, so any output here must come from this parser.
    class CodeParser : public CustomMarkdownParser
    {
    public:
        NodeList transform(const MarkdownNode& element, const CustomMarkdownParsers&,
                           MarkdownListType, std::optional<int>) const override
        {
            // The element check comes first, so tag() is asked only of nodes that are elements. An
            // empty list means that this parser has nothing to offer for the node.
            if (!element.isElement() || element.tag() != QLatin1String("pre"))
                return {};
            return {paragraphNode({.text = element.textContent()})};
        }
    };
    const Document doc =
        markdownToDocument(QStringLiteral("```\ncode\n```\n"), {std::make_shared<CodeParser>()});
    // The line break before the closing fence belongs to the text content and is kept here,
    // because the parser above passes that text on untouched.
    EXPECT_EQ(outline(doc), QStringLiteral("code\n"));
}

// Serialised text is compared where the set of keys matters, and single attributes where one rule
// is at stake, such as a limit, a default or which argument wins.
TEST(BlockNodesTest, ConstructorsWriteTheirAttributes)
{
    EXPECT_EQ(paragraphNode()->toJson().dump(), R"({"type":"paragraph","data":{"delta":[]}})");
    const Json d = Json::array({{{"insert", "D"}}});
    // Text and a ready-made delta are both given on purpose: the delta in the attributes wins and
    // "T" is not used. The quote node below follows the same rule against its Delta argument.
    EXPECT_EQ(paragraphNode({.text = QStringLiteral("T"), .attributes = Attributes{{"delta", d}}})
                  ->attributesRef()
                  .value("delta"),
              d);
    // Heading levels are held within 1 to 6: a level of 0 is raised to 1 and a level of 9 is
    // lowered to 6.
    EXPECT_EQ(headingNode(0)->attributesRef().value("level"), 1);
    EXPECT_EQ(headingNode(9)->attributesRef().value("level"), 6);
    const NodePtr numbered = numberedListNode();
    // Both checks are needed to fix that the key is written with a null value. A null read on its
    // own might also come from a key that is not there.
    EXPECT_TRUE(numbered->attributesRef().contains("number"));
    EXPECT_TRUE(numbered->attributesRef().value("number").is_null());
    EXPECT_EQ(quoteNode(Delta(), Attributes{{"delta", d}})->attributesRef().value("delta"), d);
    EXPECT_EQ(todoListNode(true)->toJson().dump(),
              R"({"type":"todo_list","data":{"checked":true,"delta":[]}})");
    // With no attributes to store, the "data" key is left out altogether, unlike the empty
    // paragraph above, which still writes its empty delta.
    EXPECT_EQ(dividerNode()->toJson().dump(), R"({"type":"divider"})");
    const NodePtr image = imageNode(QStringLiteral("u"));
    EXPECT_EQ(image->attributesRef().value("align"), "center");
    EXPECT_TRUE(image->attributesRef().contains("width"));
    EXPECT_TRUE(image->attributesRef().value("height").is_null());
}

// The rows fail at different stages. A size given as text is refused for its type. Three children
// for a 2 by 2 table miss the required four. The duplicate row has four children and passes the
// count, but two of them claim column 0, row 1, so the place at column 1, row 1 stays empty. Each
// time the table ends up with no cells at all instead of a partly filled grid.
TEST(TableNodeTest, StructuralChecksGiveNoCells)
{
    struct Case {
        const char* name;
        const char* json;
        const char* log;
    } cases[] = {
        {"text size", R"({"type":"table","data":{"colsLen":"2","rowsLen":1},"children":[]})",
         "TableNode: colsLen or rowsLen is not an integer or null"},
        {"three of four",
         R"({"type":"table","data":{"colsLen":2,"rowsLen":2},"children":[{"type":"table/cell","data":{"colPosition":0,"rowPosition":0}},{"type":"table/cell","data":{"colPosition":1,"rowPosition":0}},{"type":"table/cell","data":{"colPosition":0,"rowPosition":1}}]})",
         "TableNode: the number of children is not equal to the number of cells"},
        {"duplicate",
         R"({"type":"table","data":{"colsLen":2,"rowsLen":2},"children":[{"type":"table/cell","data":{"colPosition":0,"rowPosition":0}},{"type":"table/cell","data":{"colPosition":1,"rowPosition":0}},{"type":"table/cell","data":{"colPosition":0,"rowPosition":1}},{"type":"table/cell","data":{"colPosition":0,"rowPosition":1}}]})",
         "TableNode: cell is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps the messages of one case from satisfying the next. It
        // must come before the TableNode is built, which is when the message is expected.
        LogCapture log;
        const NodePtr node = Node::fromJson(Json::parse(c.json));
        EXPECT_TRUE(TableNode(node).cells().empty());
        EXPECT_TRUE(log.messages.contains(QString::fromLatin1(c.log)));
        // The separate validity check has to agree with the wrapper and refuse the same nodes.
        EXPECT_FALSE(isValidTableNode(*node));
    }
}

TEST(TableNodeTest, FromListAndSizes)
{
    // Each inner list is a column, not a row: "a" and "b" are stacked in column 0, which is why
    // cells()[0][1] is "b" below.
    const TableNode table =
        TableNode::fromList({std::vector<QString>{"a", "b"}, std::vector<QString>{"c", "d"}});
    EXPECT_EQ(table.colsLen(), 2);
    EXPECT_EQ(table.rowsLen(), 2);
    // A setting that was not given is not written to the node, whereas the cell sizes of 40 and
    // 160 are written out.
    EXPECT_FALSE(table.node()->attributesRef().contains("borderWidth"));
    EXPECT_EQ(table.cells()[0][1]->children()[0]->delta()->toPlainText(), QStringLiteral("b"));
    for (const auto& column : table.cells()) {
        for (const auto& cell : column) {
            EXPECT_EQ(cell->attributesRef().value("height"), 40.0);
            EXPECT_EQ(cell->attributesRef().value("width"), 160.0);
        }
    }
    EXPECT_TRUE(isValidTableNode(*table.node()));

    // A row height set on column 0 is copied along the row; broken sizes fall back leniently.
    const NodePtr node = Node::fromJson(Json::parse(
        R"({"type":"table","data":{"colsLen":2,"rowsLen":2,"rowDefaultHeight":"oops"},"children":[
        {"type":"table/cell","data":{"colPosition":0,"rowPosition":0}},{"type":"table/cell","data":{"colPosition":1,"rowPosition":0}},
        {"type":"table/cell","data":{"colPosition":0,"rowPosition":1,"height":55}},{"type":"table/cell","data":{"colPosition":1,"rowPosition":1}}]})"));
    // Wrapping does more than read: the heights checked below are looked up in the original node,
    // so the fill-in reaches the node that was passed in.
    const TableNode wrapped(node);
    ASSERT_EQ(wrapped.colsLen(), 2);
    EXPECT_EQ(wrapped.config().rowDefaultHeight, 40);
    // getCellNode takes the column before the row. The cell at column 1, row 1 had no height and
    // gets 55 from column 0 of its row; the one at column 1, row 0 has no such source and ends up
    // with 40.
    EXPECT_EQ(getCellNode(*node, 1, 1)->attributesRef().value("height"), 55.0);
    EXPECT_EQ(getCellNode(*node, 1, 0)->attributesRef().value("height"), 40.0);
}

TEST(CodecRobustnessTest, RegressionFixturesConvert)
{
    // The macro has to expand to a string literal, because it is joined to the next literal at
    // compile time.
    const QDir dir(QStringLiteral(SCRIVLET_TEST_DATA_DIR "/codecs/regressions"));
    for (const QString& name : dir.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Any file not ending in ".md" is treated as HTML, so a fixture's extension decides which
        // decoder it exercises.
        Document doc =
            name.endsWith(QLatin1String(".md")) ? markdownToDocument(text) : htmlToDocument(text);
        (void)documentToHTML(doc);
        (void)doc.toJsonText();
    }
}

// Builds 300 inputs from markup fragments and gives each one to both decoders, whether or not it
// makes sense as that format. What comes out is not compared.
TEST(CodecRobustnessTest, RandomAndMutatedInputsConvert)
{
    // Opening and closing tags are separate entries, so random picks yield unclosed, crossed and
    // badly nested markup. HTML and Markdown marks are mixed for the same purpose.
    static const char* const pieces[] = {"<p>",
                                         "</p>",
                                         "<b>",
                                         "</b>",
                                         "<ul>",
                                         "<li>",
                                         "</li>",
                                         "</ul>",
                                         "<table>",
                                         "<tr>",
                                         "<td>",
                                         "</td>",
                                         "<img src=http://x>",
                                         "<a href=x>",
                                         "</a>",
                                         "<!--",
                                         "-->",
                                         "<span style=\"color:#fff\">",
                                         "<svg/>",
                                         "<![CDATA[x]]>",
                                         "text",
                                         " ",
                                         "\n",
                                         "&amp;",
                                         "&#0;",
                                         "<",
                                         ">",
                                         "\"",
                                         "*",
                                         "**",
                                         "~~",
                                         "$",
                                         "$$",
                                         "<u>",
                                         "</u>",
                                         "- ",
                                         "1. ",
                                         "[ ] ",
                                         "[x] ",
                                         "| a |",
                                         "|---|",
                                         "> ",
                                         "```",
                                         "---",
                                         "![i](u)",
                                         "[l](javascript:x)",
                                         "\\",
                                         "  \n",
                                         "#",
                                         "\xf0\x9f\x91\x8d",
                                         "\xc2\xa0"};
    // The fixed seed makes each run produce the same inputs, so a failure can be repeated. Adding
    // a piece, or changing the number or order of the random calls, changes the inputs that
    // follow.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        QByteArray input;
        // The upper bound is exclusive, so an input has 1 to 199 pieces. Afterwards up to three of
        // its bytes are overwritten, which leaves the length as it was.
        const int length = random.bounded(1, 200);
        for (int i = 0; i < length; ++i)
            input += pieces[random.bounded(int(std::size(pieces)))];
        // Mutations: random bytes flipped or cut.
        for (int m = random.bounded(4); m > 0 && !input.isEmpty(); --m)
            input[random.bounded(int(input.size()))] = char(random.bounded(256));
        // Overwritten bytes may break a UTF-8 sequence. The decoding puts replacement characters
        // in their place, so the decoders still receive a proper QString.
        const QString text = QString::fromUtf8(input);
        SCOPED_TRACE(input.toStdString());
        Document html = htmlToDocument(text);
        Document md = markdownToDocument(text);
        (void)documentToHTML(html);
        (void)documentToHTML(md);
        // Decoded HTML written again and read back never breaks either.
        (void)htmlToDocument(documentToHTML(html));
    }
}
