/*
 * Checks a syntax highlighter purely through the list of text pieces it returns, each with an
 * optional style class. Two properties recur: the pieces joined in order give back the input
 * exactly, and a highlighter that has followed a series of edits returns what a new one returns
 * for the final text. A highlighter keeps state between calls, so the edit tests hold one instance
 * for the whole series, while the others build a new one for each sample. The remaining tests pin
 * the mapping from keys and element names to language files and style classes.
 */
#include "features/notes/presentation/widgets/editor/code/language_selector.h"
#include "features/notes/presentation/widgets/editor/code/syntax_highlighter.h"

#include <gtest/gtest.h>

#include <random>

namespace varnel {

namespace {

// Comparing the result with the input catches text that was dropped, repeated or reordered,
// because nothing is added between the pieces.
QString joined(const std::vector<HighlightNode>& nodes)
{
    QString text;
    for (const auto& node : nodes)
        text += node.text;
    return text;
}

// Matches only a piece whose whole text equals the given one, and the first such piece wins. An
// empty optional means the piece exists but has no class. The "<no node>" marker keeps that apart
// from a token that was merged into a longer piece or split into smaller ones.
std::optional<QString> classOf(const std::vector<HighlightNode>& nodes, const QString& text)
{
    for (const auto& node : nodes)
        if (node.text == text)
            return node.styleClass;
    return QStringLiteral("<no node>");
}

// A bit of every language the menu offers, with text beyond ASCII.
const QString kMixedSample = QString::fromUtf8("// comment é 😀 ✓\n"
                                               "int x = \"str ü\"; # other comment\n"
                                               "/* open\n  still */ return 0;\n"
                                               "<tag attr=\"v\">text</tag>\n"
                                               "key: value\n"
                                               "# Heading with **bold**\n"
                                               "def f(): pass\n"
                                               "\n");

} // namespace

TEST(SyntaxHighlighter, EveryMenuKeyParsesAndItsPiecesRejoinExactly)
{
    QString lone = kMixedSample;
    // Index 5 falls inside the first comment, between "co" and "mment". A lone surrogate has no
    // valid UTF-8 form, so a plain round trip through UTF-8 would replace it and the joined pieces
    // would no longer equal the input.
    lone.insert(5, QChar(0xD800)); // half a surrogate pair
    for (const QString& key : LanguageSelector::languages()) {
        SCOPED_TRACE(key.toStdString());
        for (const QString& text : {kMixedSample, lone}) {
            SyntaxHighlighter highlighter;
            const auto nodes = highlighter.highlight(text, key);
            EXPECT_EQ(joined(nodes), text);
            const bool tagged = std::any_of(nodes.begin(), nodes.end(),
                                            [](const auto& n) { return bool(n.styleClass); });
            // "text" has no rules (the block never asks for it); every other key has.
            EXPECT_EQ(tagged, key != QLatin1String("text"));
        }
    }
}

TEST(SyntaxHighlighter, KeysWithoutRulesGiveTheWholeTextUntagged)
{
    for (const QString& key : {QStringLiteral("auto"), QString(), QStringLiteral("text")}) {
        SCOPED_TRACE(key.toStdString());
        SyntaxHighlighter highlighter;
        EXPECT_EQ(highlighter.highlight(kMixedSample, key),
                  (std::vector<HighlightNode>{{std::nullopt, kMixedSample}}));
        // Empty input yields no pieces at all, not one empty piece.
        EXPECT_TRUE(highlighter.highlight(QString(), key).empty());
    }
}

TEST(SyntaxHighlighter, ElementsMapToStyleClasses)
{
    struct Case {
        const char* element;
        std::optional<QString> styleClass;
    };
    // Different elements may share a class, as "type" and "usertype" do. An element mapped to
    // nothing leaves its text without a class.
    const Case cases[] = {
        {"keyword", QStringLiteral("keyword")},
        {"type", QStringLiteral("type")},
        {"usertype", QStringLiteral("type")},
        {"preproc", QStringLiteral("meta")},
        {"function", QStringLiteral("title")},
        {"classname", QStringLiteral("built_in")},
        {"comment", QStringLiteral("comment")},
        {"key", QStringLiteral("attr")},
        {"heading", QStringLiteral("section")},
        {"symbol", std::nullopt},
        {"cbracket", std::nullopt},
        {"normal", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(SyntaxHighlighter::styleClassOf(QString::fromLatin1(c.element)), c.styleClass);
    }
    // A key need not match the file's base name: "bash" is served by "sh.lang".
    EXPECT_EQ(SyntaxHighlighter::languageFile(QStringLiteral("bash")), QStringLiteral("sh.lang"));
    EXPECT_EQ(SyntaxHighlighter::languageFile(QStringLiteral("rust")), QStringLiteral("rust.lang"));
    EXPECT_FALSE(SyntaxHighlighter::languageFile(QStringLiteral("auto")));
}

TEST(SyntaxHighlighter, TagsTheTokensOfEachLanguage)
{
    struct Case {
        const char* key;
        const char* text;
        const char* token;
        const char* styleClass;
    };
    // Each token must come back as a piece of its own. In the template string, "${b}" has to be
    // cut out of the string text around it, and the JSON key "a" is expected without its quotes.
    const Case cases[] = {
        {"cpp", "int main() { return 0; }", "return", "keyword"},
        {"cpp", "#include <x>\nint a;", "#include", "meta"},
        {"python", "x = 1  # note", "# note", "comment"},
        {"yaml", "name: varnel\nlist:\n  - a", "name", "attr"},
        {"markdown", "# Title\ntext", "# Title", "section"},
        {"typescript", "const s: string = 'hi';", "'hi'", "string"},
        {"typescript", "let t = `a ${b} c`;", "${b}", "subst"},
        {"dart", "class Foo {}", "Foo", "built_in"},
        {"kotlin", "fun f() = 1", "fun", "keyword"},
        {"swift", "let n = nil", "nil", "literal"},
        {"bash", "echo $HOME", "$HOME", "variable"},
        {"json", "{\"a\": 1}", "a", "attr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ": " + c.token);
        SyntaxHighlighter highlighter;
        const auto nodes =
            highlighter.highlight(QString::fromUtf8(c.text), QString::fromLatin1(c.key));
        EXPECT_EQ(classOf(nodes, QString::fromUtf8(c.token)), QString::fromLatin1(c.styleClass));
    }
}

TEST(SyntaxHighlighter, AnEditReHighlightsOnlyUntilTheStateAndTextMeetAgain)
{
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("    int value%1 = compute(%1); // step").arg(i);
    QString text = lines.join(QLatin1Char('\n'));
    SyntaxHighlighter highlighter;
    (void)highlighter.highlight(text, QStringLiteral("cpp"));
    // Joining 2000 lines leaves no trailing newline, so the first pass counts exactly 2000.
    EXPECT_EQ(highlighter.lastHighlightedLines(), 2000);

    struct Step {
        const char* name;
        std::function<void(QString&)> edit;
        int atMost;
    };
    const qsizetype middle = text.indexOf(QStringLiteral("value1000"));
    const Step steps[] = {
        {"a keystroke", [&](QString& t) { t.insert(middle, QLatin1Char('x')); }, 1},
        {"nothing changed", [](QString&) {}, 0},
        {"a new line", [&](QString& t) { t.insert(middle, QLatin1Char('\n')); }, 2},
        {"a comment opened runs to the end",
         [&](QString& t) { t.insert(middle, QStringLiteral("/*")); }, 2000},
        {"and closed again", [&](QString& t) { t.remove(middle, 2); }, 2000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit(text);
        // Only this instance carries state from step to step. The count read next belongs to this
        // call, and the new highlighter used for comparison does not affect it.
        const auto incremental = highlighter.highlight(text, QStringLiteral("cpp"));
        EXPECT_LE(highlighter.lastHighlightedLines(), step.atMost);
        EXPECT_EQ(incremental, SyntaxHighlighter().highlight(text, QStringLiteral("cpp")));
    }
}

TEST(SyntaxHighlighter, RandomEditsGiveWhatAFullParseGives)
{
    // Many of these open or close constructs that span lines, so one insertion can change how
    // later lines are read.
    const QStringList snippets = {
        QStringLiteral("/*"),   QStringLiteral("*/"),     QStringLiteral("\""),
        QStringLiteral("'"),    QStringLiteral("\n"),     QStringLiteral("```"),
        QStringLiteral("<!--"), QStringLiteral("-->"),    QStringLiteral("x"),
        QStringLiteral(" "),    QString::fromUtf8("é"),   QString::fromUtf8("😀"),
        QStringLiteral("#"),    QStringLiteral("`"),      QStringLiteral("{"),
        QStringLiteral("}"),    QStringLiteral("\"\"\""), QStringLiteral("key: "),
        QStringLiteral("<a>")};
    const QString start = QStringLiteral(
        "int a = 1; // one\n/* block\n comment */\ndef f():\n    \"\"\"doc\n    \"\"\"\n"
        "# Title\n```\ncode\n```\n<p class=\"x\">t</p>\nkey: value\n");
    // The fixed seed makes a failing edit number reproducible. The generator runs on from one key
    // to the next, so reordering the keys changes the edits each one gets.
    std::mt19937 random(26);
    for (const QString& key :
         {QStringLiteral("cpp"), QStringLiteral("python"), QStringLiteral("markdown"),
          QStringLiteral("html"), QStringLiteral("yaml"), QStringLiteral("typescript")}) {
        SCOPED_TRACE(key.toStdString());
        SyntaxHighlighter incremental;
        QString text = start;
        for (int i = 0; i < 150; ++i) {
            // The range includes the end of the text, so appending can occur, and the added one
            // keeps the divisor above zero when the text is empty.
            const auto at = qsizetype(random() % (text.size() + 1));
            // Removes 0 to 3 UTF-16 units, capped at what is left: at offset 9 of 10, a draw of 3
            // removes 1. A cut can therefore also split a surrogate pair.
            const auto cut = std::min<qsizetype>(qsizetype(random() % 4), text.size() - at);
            text.remove(at, cut);
            text.insert(at, snippets[qsizetype(random() % snippets.size())]);
            const auto nodes = incremental.highlight(text, key);
            // Stops at the first difference, since every later edit builds on this text and on the
            // state kept for it.
            ASSERT_EQ(nodes, SyntaxHighlighter().highlight(text, key)) << "edit " << i;
            ASSERT_EQ(joined(nodes), text);
        }
    }
}

TEST(SyntaxHighlighter, AVeryLongLineStaysUntaggedAndTheRestIsColoured)
{
    const QString longLine = QStringLiteral("x<").repeated(50'000);
    const QString text = QStringLiteral("int a;\n") + longLine + QStringLiteral("\nreturn 0;");
    SyntaxHighlighter highlighter;
    const auto nodes = highlighter.highlight(text, QStringLiteral("cpp"));
    EXPECT_EQ(joined(nodes), text);
    // The line after the long one must still be read as ordinary code.
    EXPECT_EQ(classOf(nodes, QStringLiteral("return")), QStringLiteral("keyword"));
    for (const auto& node : nodes) {
        // Uses containment because an untagged piece may also hold text next to the long line.
        if (node.text.contains(longLine)) {
            EXPECT_FALSE(node.styleClass);
        }
    }
}

} // namespace varnel
