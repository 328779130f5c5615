/*
 * Checks how attributed text turns into styled spans and how those spans behave once laid out. The
 * span tests call static functions of ScrivletRichText directly, without any layout. The layout
 * tests put a delta on a paragraph node, build a rich text over that node and call layout with a
 * width before asking for carets, words or boxes. The incremental test goes further: it changes
 * the delta, lays out again and compares the answers with a second rich text built from the final
 * delta.
 */
#include "render/scrivlet_rich_text.h"

#include <gtest/gtest.h>

using namespace scrivlet;

namespace {

// Passes a one-letter insert through getTextSpan and returns the style of its span, the first
// child of the parent span. The style is returned by value because the parent is local. The run
// must carry a style, as it is dereferenced without a check.
TextStyle styleOfRun(const Attributes& attributes)
{
    const EditorStyle editorStyle = EditorStyle::desktop();
    const auto node = Node::create(QStringLiteral("paragraph"));
    const TextSpan parent = ScrivletRichText::getTextSpan(
        *node, {TextInsert{QStringLiteral("x"), attributes}}, editorStyle, {});
    return *parent.children.at(0).style;
}

} // namespace

TEST(ScrivletRichTextSpans, AttributesApplyInOrderAndIgnoreValuesOfTheWrongKind)
{
    // Cases whose attribute is ignored expect the value found here, so they follow the desktop
    // defaults instead of repeating numbers.
    const auto c = EditorStyle::desktop().textStyleConfiguration;
    struct Case {
        const char* name;
        Attributes attributes;
        std::function<void(const TextStyle&)> check;
    };
    // Colour strings put alpha before red, green and blue: 0xff112233 is opaque with red 0x11,
    // green 0x22 and blue 0x33. The lambdas that need the defaults capture c by reference, so they
    // must run inside this test.
    const Case cases[] = {
        {"bold true", {{"bold", true}}, [](const TextStyle& s) { EXPECT_EQ(s.fontWeight, 700); }},
        {"bold as text is not bold",
         {{"bold", "true"}},
         [](const TextStyle& s) { EXPECT_FALSE(s.fontWeight); }},
        {"integer font size ignored",
         {{"font_size", 14}},
         [&](const TextStyle& s) { EXPECT_EQ(s.fontSize, c.text.fontSize); }},
        {"real font size applied",
         {{"font_size", 14.0}},
         [](const TextStyle& s) { EXPECT_EQ(s.fontSize, 14.0); }},
        {"find colour wins over background",
         {{"bg_color", "0xffff0000"}, {"find_bg_color", "0xff00ff00"}},
         [](const TextStyle& s) { EXPECT_EQ(s.backgroundColor, QColor(0, 255, 0)); }},
        {"transparent hides any font colour",
         {{"font_color", "0xffff0000"}, {"transparent", true}},
         [](const TextStyle& s) { EXPECT_EQ(s.color->alpha(), 0); }},
        {"link keeps its underline under a font colour",
         {{"href", "https://a.b"}, {"font_color", "0xff112233"}},
         [](const TextStyle& s) {
             EXPECT_EQ(s.color, QColor(0x11, 0x22, 0x33));
             // The run has no underline attribute; the line comes from the href alone.
             EXPECT_TRUE(s.underline);
         }},
        {"strikethrough false draws no line",
         {{"strikethrough", false}},
         [](const TextStyle& s) { EXPECT_FALSE(s.lineThrough); }},
        {"underline and strikethrough both show",
         {{"underline", true}, {"strikethrough", true}},
         [](const TextStyle& s) {
             EXPECT_TRUE(s.underline);
             EXPECT_TRUE(s.lineThrough);
         }},
        {"unparsable colour leaves the run",
         {{"font_color", "red"}},
         [&](const TextStyle& s) { EXPECT_EQ(s.color, c.text.color); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.check(styleOfRun(testCase.attributes));
    }
}

TEST(ScrivletRichTextSpans, AttributeDecoratorSeesRunOffsets)
{
    EditorStyle style = EditorStyle::desktop();
    std::vector<int> offsets;
    // Called for each insert with the offset where that insert starts. Returning the span it was
    // given as after leaves the result as it would be without a decorator.
    style.textSpanDecoratorForAttribute = [&](const Node&, int offset, const TextInsert&,
                                              const TextSpan&, const TextSpan& after) {
        offsets.push_back(offset);
        return after;
    };
    const auto node = Node::create(QStringLiteral("paragraph"));
    (void)ScrivletRichText::getTextSpan(*node,
                                        {TextInsert{QStringLiteral("aaaaa"), {}},
                                         TextInsert{QStringLiteral("bbbbbb"), {}},
                                         TextInsert{QStringLiteral("c"), {}}},
                                        style, {});
    // Each offset is the sum of the lengths before it: 0, then 5, then 5 + 6 = 11.
    EXPECT_EQ(offsets, (std::vector<int>{0, 5, 11}));
}

TEST(ScrivletRichTextSpans, AdjustTakesTheTallestRunForTheStrut)
{
    const auto c = EditorStyle::desktop().textStyleConfiguration;
    TextStyle small;
    small.fontSize = 16;
    small.height = 1.5;
    TextStyle large;
    large.fontSize = 24;
    large.height = 1.5;
    // The parent must have no style of its own here, since an existing one stops the adjustment.
    const TextSpan parent{
        {}, std::nullopt, {{QStringLiteral("a"), small, {}}, {QStringLiteral("b"), large, {}}}};
    const TextSpan adjusted = ScrivletRichText::adjustTextSpan(parent, c);
    ASSERT_TRUE(adjusted.style);
    EXPECT_EQ(adjusted.style->fontSize, 24);
    EXPECT_EQ(adjusted.style->height, 1.5);

    // No child gives a size, so there is nothing to derive and the span comes back unchanged.
    const TextSpan unsized{{}, std::nullopt, {{QStringLiteral("a"), TextStyle{}, {}}}};
    EXPECT_EQ(ScrivletRichText::adjustTextSpan(unsized, c), unsized);
    // The parent's own style is kept even though its child is larger, 24 against 16.
    const TextSpan styled{{}, small, {{QStringLiteral("a"), large, {}}}};
    EXPECT_EQ(ScrivletRichText::adjustTextSpan(styled, c), styled);
}

TEST(ScrivletRichTextLayout, LineFeedsBreakTheLineAndKeepOffsets)
{
    const EditorStyle style = EditorStyle::desktop();
    const auto node =
        Node::create(QStringLiteral("paragraph"),
                     Attributes{{"delta", Json::array({Json{{"insert", "ab\ncd"}}})}});
    // The rich text is handed the addresses of the node and the style; both are declared before
    // it, so they outlive it.
    ScrivletRichText text(node.get(), &style);
    text.layout(400);
    ASSERT_TRUE(text.isLaidOut());
    EXPECT_EQ(text.textLength(), 5);
    // The break itself counts as one character: a is 0, b is 1, the break is 2, c is 3 and d is 4.
    // Offset 2 is thus the end of the first line and offset 3 the start of the second.
    const auto start = text.caretRect(0);
    const auto beforeBreak = text.caretRect(2);
    const auto afterBreak = text.caretRect(3);
    ASSERT_TRUE(start && beforeBreak && afterBreak);
    EXPECT_EQ(beforeBreak->y(), start->y());
    EXPECT_GT(afterBreak->y(), start->y());
    EXPECT_EQ(afterBreak->x(), start->x());
}

namespace {

using Runs = std::vector<std::pair<QString, Attributes>>;

// Turns runs into the insert operations stored under "delta". A run without attributes gets no
// "attributes" key, and an empty list of runs gives an empty array, which is how the emptied case
// is made.
Json deltaOf(const Runs& runs)
{
    Json delta = Json::array();
    for (const auto& [text, attributes] : runs) {
        Json op{{"insert", text.toStdString()}};
        if (!attributes.isEmpty())
            op["attributes"] = attributes.toJson();
        delta.push_back(op);
    }
    return delta;
}

// Every geometry answer of a laid-out rich text: the caret and the word at each offset, the
// offset under points all over it, the boxes of a few ranges and its sizes.
struct Geometry {
    qreal height = 0;
    qreal naturalWidth = 0;
    qreal maxIntrinsicWidth = 0;
    qreal firstLineHeight = 0;
    // Carets and words are indexed by offset and hold one entry more than the text has characters,
    // for the position after the last one.
    std::vector<std::optional<QRectF>> carets;
    std::vector<std::pair<int, int>> words;
    std::vector<int> offsetsAtPoints;
    std::vector<std::vector<QRectF>> ranges;
    bool operator==(const Geometry&) const = default;
};

// The text must already be laid out. Points and ranges are sampled in a fixed order, so two
// results can be compared entry by entry.
Geometry geometryOf(ScrivletRichText& text, const Path& path)
{
    Geometry g;
    g.height = text.height();
    g.naturalWidth = text.naturalWidth();
    g.maxIntrinsicWidth = text.maxIntrinsicWidth();
    g.firstLineHeight = text.firstLineHeight();
    const int length = text.textLength();
    for (int offset = 0; offset <= length; ++offset) {
        g.carets.push_back(text.caretRect(offset));
        g.words.push_back(text.wordBoundary(offset));
    }
    // The grid starts before the top left corner and runs past the far edges, so points outside
    // the text are compared too.
    for (qreal y = -5; y < text.height() + 10; y += 3.5)
        for (qreal x = -5; x < text.width() + 10; x += 7.25)
            g.offsetsAtPoints.push_back(text.offsetAt({x, y}));
    // A length of 97 gives steps of 97 / 7 = 13 and 97 / 5 = 19. For short texts the division
    // gives 0, and the minimum of 1 keeps the loops moving.
    for (int from = 0; from <= length; from += std::max(1, length / 7))
        for (int to = from; to <= length; to += std::max(1, length / 5))
            g.ranges.push_back(text.rectsInSelection(Selection::single(path, from, to), path));
    return g;
}

} // namespace

// A block's text is laid out in pieces between its line breaks, and a change lays out again only
// the pieces it touched: whatever was kept, every geometry answer equals that of the same text
// laid out afresh.
TEST(ScrivletRichTextLayout, AChangeLaysOutOnlyTheLinesItTouchedAndAnswersAsAFreshLayout)
{
    const EditorStyle style = EditorStyle::desktop();
    const Attributes bold{{"bold", true}};
    // The size has to be a real number; an integer would be ignored and the run would not be
    // taller.
    const Attributes big{{"font_size", 30.0}};
    // Five pieces, starting at offsets 0, 14, 72, 73 and 82, the third of them empty; 97
    // characters in all.
    const QString lines = QStringLiteral("one two three\nfour five six seven eight nine ten eleven "
                                         "twelve thirteen\n\nfourteen\nfifteen sixteen");
    struct Case {
        const char* name;
        Runs after;
        int width;
        // Pieces laid out anew by the change; -1: not checked.
        int laidOut;
    };
    const Runs before{{lines, {}}};
    // Offset 20 lies inside "five". A letter there changes one piece, while a break there leaves
    // "four f" and "ive six ...", two new pieces. Removing the break at 13 merges two pieces into
    // one new one.
    const std::vector<Case> cases = {
        {"a letter typed at the end", {{lines + QStringLiteral("x"), {}}}, 200, 1},
        {"a letter typed in a middle line",
         {{QString(lines).insert(20, QLatin1Char('x')), {}}},
         200,
         1},
        {"a line break typed in a middle line",
         {{QString(lines).insert(20, QLatin1Char('\n')), {}}},
         200,
         2},
        {"two lines joined", {{QString(lines).remove(13, 1), {}}}, 200, 1},
        {"the empty line removed",
         {{QString(lines).remove(lines.indexOf(QStringLiteral("\n\n")), 1), {}}},
         200,
         -1},
        {"a break added at the end", {{lines + QStringLiteral("\n"), {}}}, 200, -1},
        {"a word made bold",
         {{lines.left(19), {}}, {lines.mid(19, 4), bold}, {lines.mid(23), {}}},
         200,
         1},
        // Every line's box takes the tallest run's height.
        {"a taller run in the first line",
         {{lines.left(4), {}}, {lines.mid(4, 3), big}, {lines.mid(7), {}}},
         200,
         5},
        {"a text before everything", {{QStringLiteral("zero\n") + lines, {}}}, 200, -1},
        {"the first line removed", {{lines.mid(14), {}}}, 200, -1},
        {"all of it replaced", {{QStringLiteral("a\nb"), {}}}, 200, -1},
        {"emptied", {}, 200, -1},
        {"a new width", before, 120, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node =
            Node::create(QStringLiteral("paragraph"), Attributes{{"delta", deltaOf(before)}});
        ScrivletRichText edited(node.get(), &style);
        edited.layout(200);
        // The counter keeps growing over the object's life, so only the difference from this value
        // belongs to the change.
        const int laidOutBefore = edited.segmentLayoutCount();
        // The order matters: the node gets its new delta first, then the rich text is invalidated,
        // and the layout that follows works from the new content.
        node->updateAttributes(Attributes{{"delta", deltaOf(c.after)}});
        edited.invalidate();
        edited.layout(c.width);
        if (c.laidOut >= 0)
            EXPECT_EQ(edited.segmentLayoutCount() - laidOutBefore, c.laidOut);

        // A separate node and rich text share no earlier layout with the edited one, which makes
        // their answers the reference.
        const auto same =
            Node::create(QStringLiteral("paragraph"), Attributes{{"delta", deltaOf(c.after)}});
        ScrivletRichText fresh(same.get(), &style);
        fresh.layout(c.width);
        EXPECT_TRUE(geometryOf(edited, node->path()) == geometryOf(fresh, same->path()));
    }
}

// The lines of a text with line breaks stand one under the other as one layout of it would put
// them: each break starts a new line at the left edge, an empty line between two breaks has its
// own height, and a point on a line finds the offset whose caret it touches.
TEST(ScrivletRichTextLayout, LinesBetweenBreaksStackAndAnswerPoints)
{
    const EditorStyle style = EditorStyle::desktop();
    const QString text = QStringLiteral("ab\n\ncd ef\n");
    const auto node =
        Node::create(QStringLiteral("paragraph"),
                     Attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}});
    ScrivletRichText rich(node.get(), &style);
    rich.layout(400);
    // The first offset of each line: 0, 3 (the empty line), 4 and 10 (after the last break).
    const int lineStarts[] = {0, 3, 4, 10};
    // Starts below zero so that a first line at y = 0 still counts as lower than the one before.
    qreal previousY = -1;
    for (const int offset : lineStarts) {
        SCOPED_TRACE(offset);
        const auto caret = rich.caretRect(offset);
        ASSERT_TRUE(caret);
        EXPECT_EQ(caret->x(), rich.caretRect(0)->x());
        EXPECT_GT(caret->y(), previousY);
        previousY = caret->y();
        EXPECT_EQ(rich.offsetAt(caret->center()), offset);
    }
    // The line after the final break holds no text but still counts towards the height.
    EXPECT_GE(rich.height(), rich.caretRect(10)->bottom());
    // The end of a line is before its break; the break's word is the break alone.
    EXPECT_EQ(rich.caretRect(2)->y(), rich.caretRect(0)->y());
    // x = 300 is far right of "ab" yet inside the width of 400; the answer is the end of that
    // line, not the start of the next.
    EXPECT_EQ(rich.offsetAt({300, rich.caretRect(0)->center().y()}), 2);
    EXPECT_EQ(rich.wordBoundary(5), std::make_pair(4, 6));
    EXPECT_EQ(rich.wordBoundary(2), std::make_pair(2, 3));
    // From 1 to 6 covers "b", the empty line and "cd", which gives one box per line, the empty one
    // included.
    const auto boxes = rich.rectsInSelection(Selection::single(node->path(), 1, 6), node->path());
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_LT(boxes[0].y(), boxes[1].y());
    EXPECT_LT(boxes[1].y(), boxes[2].y());
}
