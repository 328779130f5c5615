#include "render/scrivlet_rich_text.h"

#include <gtest/gtest.h>

using namespace scrivlet;

namespace {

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
    const auto c = EditorStyle::desktop().textStyleConfiguration;
    struct Case {
        const char* name;
        Attributes attributes;
        std::function<void(const TextStyle&)> check;
    };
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
    const TextSpan parent{
        {}, std::nullopt, {{QStringLiteral("a"), small, {}}, {QStringLiteral("b"), large, {}}}};
    const TextSpan adjusted = ScrivletRichText::adjustTextSpan(parent, c);
    ASSERT_TRUE(adjusted.style);
    EXPECT_EQ(adjusted.style->fontSize, 24);
    EXPECT_EQ(adjusted.style->height, 1.5);

    const TextSpan unsized{{}, std::nullopt, {{QStringLiteral("a"), TextStyle{}, {}}}};
    EXPECT_EQ(ScrivletRichText::adjustTextSpan(unsized, c), unsized);
    const TextSpan styled{{}, small, {{QStringLiteral("a"), large, {}}}};
    EXPECT_EQ(ScrivletRichText::adjustTextSpan(styled, c), styled);
}

TEST(ScrivletRichTextLayout, LineFeedsBreakTheLineAndKeepOffsets)
{
    const EditorStyle style = EditorStyle::desktop();
    const auto node =
        Node::create(QStringLiteral("paragraph"),
                     Attributes{{"delta", Json::array({Json{{"insert", "ab\ncd"}}})}});
    ScrivletRichText text(node.get(), &style);
    text.layout(400);
    ASSERT_TRUE(text.isLaidOut());
    EXPECT_EQ(text.textLength(), 5);
    const auto start = text.caretRect(0);
    const auto beforeBreak = text.caretRect(2);
    const auto afterBreak = text.caretRect(3);
    ASSERT_TRUE(start && beforeBreak && afterBreak);
    EXPECT_EQ(beforeBreak->y(), start->y());
    EXPECT_GT(afterBreak->y(), start->y());
    EXPECT_EQ(afterBreak->x(), start->x());
}
