// Markdown decoding without extra parsers builds its blocks straight from cmark's nodes; the
// element tree and the block parsers give the reference document for every input.
#include "log_capture.h"
#include "plugins/markdown/document_markdown_decoder.h"
#include "plugins/markdown/markdown_block_parsers.h"
#include "plugins/markdown/markdown_cmark.h"
#include "scrivlet/core/document.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace scrivlet;

namespace {
// Gives the reference result. Passing the default block parsers explicitly makes the decoder go
// through the element tree, even for input that could be read directly.
std::string throughTree(const QString& markdown)
{
    return DocumentMarkdownDecoder(defaultMarkdownParsers())
        .convert(markdown)
        .toJsonText()
        .toStdString();
}

// Tells whether the direct reading accepts the input; an empty optional means that it leaves the
// text to the element tree.
bool readsDirectly(const QString& markdown)
{
    // The text goes through the decoder's own formatting first, so the answer is about the text
    // that cmark gets and not about the raw input. The parsed document stays in a local because
    // the direct reading walks its nodes.
    const CmarkDocument parsed(DocumentMarkdownDecoder::_formatMarkdown(markdown));
    return directMarkdownBlocks(parsed.root()).has_value();
}

// Puts all the opening marks in front of the text and all the closing marks behind it: two levels
// of "*" around "x" give "**x**". Block marks such as "> " need no closing, so they pass an empty
// string.
QString nested(const char* open, const char* text, const char* close, int levels)
{
    QString out;
    for (int i = 0; i < levels; ++i)
        out += QString::fromUtf8(open);
    out += QString::fromUtf8(text);
    for (int i = 0; i < levels; ++i)
        out += QString::fromUtf8(close);
    return out;
}

// Builds a list with one item per level. Each line is indented two spaces more than the one
// before, the width of "- ", which puts it inside the previous item: three levels indent by 0, 2
// and 4 spaces.
QString deepList(int levels)
{
    QString out;
    for (int i = 0; i < levels; ++i)
        out += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- item\n");
    return out;
}
} // namespace

// Makes two separate checks per sample: which way it is read, and that the result equals the
// reference. Without the first, a sample that silently fell back to the tree would compare the
// tree with itself.
TEST(MarkdownDirectReadingTest, SamplesGiveTheElementTreesDocument)
{
    struct Case {
        QString markdown;
        bool direct; // false: the sample needs the element tree, which reads it instead
    };
    // Deep nesting appears on both sides of the switch to the tree: lists of 40 and 150 levels,
    // quotes of 60 and 300, emphasis of 60 and 600. The switch lies somewhere between each pair,
    // so a changed depth limit may need new numbers here.
    const Case cases[] = {
        {QStringLiteral(""), true},
        {QStringLiteral("# h1\n## h2 *i*\n###### h6\nSetext\n---\n\nSet\n===\n"), true},
        // Emphasis: an inner mark of the same kind ends the outer one for the rest of it.
        {QStringLiteral("**b** *i* ***bi*** **b *bi* b** ~~s **bs**~~ `c` _u_ __v__\n"), true},
        {QStringLiteral("**outer **inner** after** and *a **b *c* b** a*\n"), true},
        {QStringLiteral("soft\nbreak, hard  \nbreak\\\nend\n\n\\\n"), true},
        {QStringLiteral("[a](https://e.com \"t\") [j](javascript:x) [d](DATA:x) <https://auto.x> "
                        "www.e.org m@e.com [**b**](https://b.x) [r][r]\n\n[r]: https://r.x\n"),
         true},
        {QStringLiteral("&amp; &lt; &copy; &nbsp; &#35; &#x41; &#0; &#xD800; &#x110000; &bogus;\n"),
         true},
        {QStringLiteral(
             "héllo — “q” 日本語 👍🏽 a\u200db \uFEFFmid\n\n*\uFEFFrun starts with a "
             "BOM*\n"),
         true},
        {QStringLiteral("nul \u0000 char, lone \xD800 surrogate\n"), true},
        {QStringLiteral("inline <span>html</span> <b>b</b> </u> <br>\n\n<div>\nblock\n</div>\n"),
         true},
        {QStringLiteral("$a+b$ $$no$$ $ lone $x$$y\n"), true},
        {QStringLiteral(
             "![only](https://i.x/a.png \"t\")\n\nbefore ![in](i.png) after\n\n![](e)\n"),
         true},
        {QStringLiteral("```python\ncode\n```\n\n    indented\n\n~~~ js more\nx\n~~~\n"), true},
        {QStringLiteral("- a\n- b\n  - c\n    - d\n- e\n\n* star\n\n1. one\n2. two\n   1. sub\n"),
         true},
        {QStringLiteral("3. three\n4. four\n\n0. zero\n\n1. [x] done\n2. [ ] open\n"), true},
        {QStringLiteral("- [ ] open\n- [x] done\n  - [ ] nested\n- [X] upper\n- [ ]\n"), true},
        // A to-do nests only its last list; a bulleted item every trailing one.
        {QStringLiteral("- [ ] t\n  - a\n  1. b\n- x\n  - y\n  1. z\n"), true},
        {QStringLiteral("- loose\n\n- item\n\n  second para\n\n  - trailing\n"), true},
        // A list inside an item's text: an ordered one's start reaches the runs within it.
        {QStringLiteral("- a\n\n  3. in\n     - [x] task\n\n  b\n\n- c\n\n  7. x\n     5. y\n\n    "
                        " z\n\n  w\n"),
         true},
        {QStringLiteral("> q1\n> q2\n>\n> **p2**\n\n> outer\n>> inner\n>\n> - l\n> 4. n\n>\n> "
                        "```\n> c\n> ```\n"),
         true},
        {QStringLiteral("> | a | b |\n> |---|---|\n> | 1 | 2 | 3 |\n\n- | x |\n  |---|\n  | y |\n"),
         true},
        {QStringLiteral(
             "| L | C | R |\n|:--|:-:|--:|\n| a | **b** | `c` |\n| d | e |\n| f | g | h | x |\n"
             "| [l](https://t.x) | $x^2$ | ~~s~~ |\n\n| head only |\n|---|\n"),
         true},
        {QStringLiteral("| h | $x^2$ |\n|---|---|\n| a $y$ b | <b>z</b> |\n| \\| | |\n"), true},
        {QStringLiteral("---\n***\n___\n\ntext\n***\n"), true},
        {deepList(40), true},
        {nested("> ", "deep quote\n", "", 60), true},
        {nested("*", "deep emphasis", "*", 60), true},
        // Left to the element tree.
        {QStringLiteral("a <u>x</u> b <u>y</u> c\n"), false},
        {QStringLiteral("x <u>y\n"), false},
        {QStringLiteral("text[^1]\n\n[^1]: note\n"), false},
        {deepList(150), false},
        {nested("> ", "deeper quote\n", "", 300), false},
        {nested("*", "deeper emphasis", "*", 600), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        EXPECT_EQ(readsDirectly(c.markdown), c.direct);
        // This holds for the samples marked false too: falling back must not change the document.
        EXPECT_EQ(markdownToDocument(c.markdown).toJsonText().toStdString(),
                  throughTree(c.markdown));
    }
}

// Joins random pieces of Markdown into inputs that nobody would write by hand, such as a table row
// inside an unclosed code fence, and compares both readings of each.
TEST(MarkdownDirectReadingTest, RandomInputsGiveTheElementTreesDocument)
{
    // The pieces are mostly bare marks and line starts, so that they combine into half-open or
    // nested constructs. The escaped bytes are UTF-8 for an emoji, a no-break space and a byte
    // order mark.
    static const char* const pieces[] = {"text",
                                         " ",
                                         "\n",
                                         "\n\n",
                                         "  \n",
                                         "\\\n",
                                         "*",
                                         "**",
                                         "_",
                                         "~~",
                                         "`",
                                         "$",
                                         "$$",
                                         "<u>",
                                         "</u>",
                                         "<b>",
                                         "&amp;",
                                         "&#0;",
                                         "&#xD800;",
                                         "# ",
                                         "## ",
                                         "- ",
                                         "* ",
                                         "1. ",
                                         "3. ",
                                         "  ",
                                         "    ",
                                         "[ ] ",
                                         "[x] ",
                                         "> ",
                                         "```",
                                         "```js\n",
                                         "---",
                                         "| a |",
                                         "| b | c |",
                                         "|---|",
                                         "|---|---|",
                                         "![i](u)",
                                         "[l](https://x)",
                                         "[l](javascript:x)",
                                         "<https://a.b>",
                                         "www.c.d",
                                         "[^1]",
                                         "[^1]: n",
                                         "\xf0\x9f\x91\x8d",
                                         "\xc2\xa0",
                                         "\xef\xbb\xbf",
                                         "\t",
                                         "=",
                                         "\\*"};
    // A fixed seed gives the same inputs on each run, so a failure can be repeated. Adding,
    // removing or reordering pieces changes all inputs that follow from it.
    QRandomGenerator random(20261217);
    // Counts the rounds that were read directly. The lower bound at the end keeps the test from
    // passing when nearly everything goes through the tree.
    int direct = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray input;
        // The upper bound is exclusive, so an input has 1 to 119 pieces.
        const int length = random.bounded(1, 120);
        for (int i = 0; i < length; ++i)
            input += pieces[random.bounded(int(std::size(pieces)))];
        // Overwrites up to two bytes with arbitrary values, which may cut a multi-byte character
        // in half or put in a NUL.
        for (int m = random.bounded(3); m > 0 && !input.isEmpty(); --m)
            input[random.bounded(int(input.size()))] = char(random.bounded(256));
        // Byte sequences that are not UTF-8 become replacement characters here, so both readings
        // start from the same valid string.
        const QString text = QString::fromUtf8(input);
        SCOPED_TRACE(input.toStdString());
        direct += readsDirectly(text) ? 1 : 0;
        EXPECT_EQ(markdownToDocument(text).toJsonText().toStdString(), throughTree(text));
    }
    // Most inputs go the direct way, so the comparison above is mostly of the two readings.
    EXPECT_GT(direct, 150);
}

// Both readings must also log the same lines in the same order. The sample has a table, a code
// block and a list, so different kinds of block take part.
TEST(MarkdownDirectReadingTest, FineLogKeepsTheElementTreesLines)
{
    const QString markdown =
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode\n```\n\n- x\n");
    // Node ids are drawn afresh for each document.
    const auto withoutIds = [](QStringList lines) {
        // Turns "id: abc," into "id: ?," so that lines from two separately built documents can be
        // compared.
        static const QRegularExpression id(QStringLiteral("id: [^,]+,"));
        for (QString& line : lines)
            line.replace(id, QStringLiteral("id: ?,"));
        return lines;
    };
    QStringList treeLines;
    std::string tree;
    {
        // This capture ends with the block, before the second one starts, so neither list holds
        // lines of the other reading.
        test::LogCapture log;
        tree = throughTree(markdown);
        treeLines = withoutIds(log.messages);
    }
    test::LogCapture log;
    EXPECT_EQ(markdownToDocument(markdown).toJsonText().toStdString(), tree);
    EXPECT_EQ(withoutIds(log.messages), treeLines);
    // Makes sure that the reference list holds a line of real content; two empty lists would be
    // equal as well.
    EXPECT_TRUE(treeLines.contains(QStringLiteral("empty result from node: <pre>, text: code\n")));
}
