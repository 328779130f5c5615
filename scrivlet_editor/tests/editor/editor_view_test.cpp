/*
 * Checks the mounted editor from the outside: caret and selection rectangles, how block types are
 * drawn, what is laid out and painted again after an edit, and how clicks and keys become
 * transactions. Most tests build a small page, act on the state or send input to a widget, flush,
 * and then compare views or the document. Expected positions are worked out from the width of one
 * character in the fixed test font. The last tests cover the services' life after unmounting,
 * builder registration and the focus counter.
 */
#include "editor_test_fixture.h"

#include "editor/block_component/block_component_direction.h"
#include "editor/block_component/bulleted_list_block_component.h"
#include "editor/block_component/divider_block_component.h"
#include "editor/block_component/numbered_list_block_component.h"
#include "editor/block_component/numbered_list_label.h"
#include "editor/block_component/paragraph_block_component.h"
#include "editor/block_component/placeholder_block_component.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/block_component/text_block_component_widget.h"
#include "editor/block_component/todo_list_block_component.h"
#include "editor_harness.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/command/selection_transform.h"
#include "extensions/services/editor_services.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/services/selectable_mixin.h"
#include "scrivlet/core/argument_error.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <functional>
#include <limits>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// The font is monospaced, so the x of any offset on an unwrapped line is the offset times this
// width. The size of 16 px has to match the text size of the editor style.
qreal charWidth()
{
    QFont f(testFontFamily());
    f.setPixelSize(16);
    return QFontMetricsF(f).horizontalAdvance(QLatin1Char('x'));
}

// Null when the block is missing or is not drawn by a text widget.
TextBlockComponentWidget* textView(const EditorFixture& f, const Path& path)
{
    return dynamic_cast<TextBlockComponentWidget*>(f.view(path));
}

} // namespace

TEST(EditorCaretGeometry, CaretRectanglesAtLineStartsEndsAndInEmptyBlocks)
{
    // 38 columns of 9.6 px fit a line of the 380 px wide text: the long text wraps.
    const QString longText = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota");
    EditorFixture f({block("paragraph", QStringLiteral("hello")), block("paragraph", longText),
                     block("paragraph", {})});
    const qreal w = charWidth();
    auto* first = f.selectable({0});
    ASSERT_TRUE(first);

    const auto atStart = first->getCursorRectInPosition({{0}, 0});
    ASSERT_TRUE(atStart);
    // The caret is 2 px wide and centred on its boundary, so it starts 1 px to the left: offset 5
    // gives 5 * 9.6 - 1 = 47. At offset 0 that would be -1, which is held at 0 to keep the caret
    // inside the text.
    EXPECT_EQ(atStart->x(), 0); // not -1
    EXPECT_EQ(atStart->y(), 0);
    EXPECT_EQ(atStart->width(), 2);
    EXPECT_GT(atStart->height(), 15);

    const auto atEnd = first->getCursorRectInPosition({{0}, 5});
    ASSERT_TRUE(atEnd);
    EXPECT_NEAR(atEnd->x(), 5 * w - 1, 0.6);
    // "hello" has the offsets 0 to 5. One step outside on either side gives no rectangle instead
    // of the nearest one.
    EXPECT_FALSE(first->getCursorRectInPosition({{0}, 6}));
    EXPECT_FALSE(first->getCursorRectInPosition({{0}, -1}));

    // The second line starts at the left edge again, one line lower.
    auto* second = textView(f, {1});
    const auto& layout = second->richText();
    EXPECT_GT(layout.height(), atStart->height() * 1.5);
    // A point at the left edge, 1 px above the bottom of the text, hits the first offset of the
    // last line, wherever the text happens to wrap.
    const int lineTwoStart = layout.offsetAt(QPointF(0, layout.height() - 1));
    const auto secondLine = second->getCursorRectInPosition({{1}, lineTwoStart});
    ASSERT_TRUE(secondLine);
    EXPECT_EQ(secondLine->x(), 0);
    EXPECT_GT(secondLine->y(), atStart->height());
    const auto lastCaret = second->getCursorRectInPosition({{1}, int(longText.size())});
    ASSERT_TRUE(lastCaret);
    // The end of the text is on the same line, so the 50 characters take exactly two lines.
    EXPECT_EQ(lastCaret->y(), secondLine->y());

    // Shifted rectangles are in the view's coordinates (moved by the padding).
    const auto shifted = first->getCursorRectInPosition({{0}, 0}, true);
    EXPECT_EQ(shifted->topLeft(), atStart->topLeft() + textView(f, {0})->richTextOrigin());

    // An empty block: the caret where the hint begins, as tall as the taller line.
    auto* empty = f.selectable({2});
    const auto inEmpty = empty->getCursorRectInPosition({{2}, 0});
    ASSERT_TRUE(inEmpty);
    EXPECT_EQ(inEmpty->x(), 0);
    EXPECT_NEAR(inEmpty->height(), atStart->height(), 0.01);
    // In an empty block offset 0 is the only valid position.
    EXPECT_FALSE(empty->getCursorRectInPosition({{2}, 1}));
}

TEST(EditorCaretGeometry, PositionsAtPointsAndWordBoundaries)
{
    EditorFixture f({block("paragraph", QStringLiteral("hello brave world"))});
    const qreal w = charWidth();
    auto* view = textView(f, {0});
    const QPointF origin = view->localToGlobal(QPointF(0, 0));
    // 7.2 characters in is nearest to the boundary at 7. Points beside the line are held to its
    // ends, 0 on the left and the text's length of 17 on the right.
    EXPECT_EQ(view->getPositionInOffset(origin + QPointF(w * 7.2, 5)).offset, 7);
    EXPECT_EQ(view->getPositionInOffset(origin + QPointF(-50, 5)).offset, 0);
    EXPECT_EQ(view->getPositionInOffset(origin + QPointF(5000, 5)).offset, 17);
    // Offset 8 is inside "brave", which runs from 6 to 11.
    EXPECT_EQ(view->getWordBoundaryInPosition({{0}, 8}), Selection::single({0}, 6, 11));
    EXPECT_EQ(view->getWordBoundaryInOffset(origin + QPointF(w * 1.5, 5)),
              Selection::single({0}, 0, 5));
    const QRectF local(10, 4, 2, 16);
    // Only the corner is moved; the size stays 2 by 16.
    EXPECT_EQ(view->transformRectToGlobal(local, true),
              QRectF(view->localToGlobal(QPointF(10, 4), true), QSizeF(2, 16)));
}

TEST(EditorSelectionGeometry, RectanglesAcrossBlocks)
{
    EditorFixture f({block("paragraph", QStringLiteral("abcdef")),
                     block("paragraph", QStringLiteral("middle")), block("paragraph", {}),
                     block("paragraph", QStringLiteral("ghijkl"))});
    const qreal w = charWidth();
    // Each block below is asked about the whole selection and answers with its own part of it, in
    // its own coordinates.
    const Selection selection{{{0}, 2}, {{3}, 3}};

    const auto first = f.selectable({0})->getRectsInSelection(selection);
    ASSERT_EQ(first.size(), 1u);
    // From offset 2 to the end of "abcdef": 2 * 9.6 = 19.2 to 6 * 9.6 = 57.6.
    EXPECT_NEAR(first[0].left(), 2 * w, 0.6);
    EXPECT_NEAR(first[0].right(), 6 * w, 0.6);

    const auto middle = f.selectable({1})->getRectsInSelection(selection);
    ASSERT_EQ(middle.size(), 1u);
    // A block strictly between the two ends is covered over its full text.
    EXPECT_EQ(middle[0].left(), 0);
    EXPECT_NEAR(middle[0].width(), 6 * w, 0.6);

    // An empty block inside a wider selection shows a thin mark at its caret point.
    const auto empty = f.selectable({2})->getRectsInSelection(selection);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].width(), 2);

    const auto last = f.selectable({3})->getRectsInSelection(selection);
    ASSERT_EQ(last.size(), 1u);
    // The last block is covered from its start up to the selection's end: 3 * 9.6 = 28.8.
    EXPECT_EQ(last[0].left(), 0);
    EXPECT_NEAR(last[0].right(), 3 * w, 0.6);

    // Collapsed in an empty block: one rectangle at the origin, zero wide, a line high.
    const auto collapsed = f.selectable({2})->getRectsInSelection(Selection::collapsed({{2}, 0}));
    ASSERT_EQ(collapsed.size(), 1u);
    EXPECT_EQ(collapsed[0].topLeft(), QPointF(0, 0));
    EXPECT_EQ(collapsed[0].width(), 0);
    EXPECT_GT(collapsed[0].height(), 15);

    // Outside the selection: nothing.
    EXPECT_TRUE(f.selectable({3})->getRectsInSelection(Selection::single({0}, 0, 2)).empty());
}

TEST(EditorSelectionGeometry, ListItemRectanglesShiftByTheMarkerColumn)
{
    EditorFixture f({block("bulleted_list", QStringLiteral("item"))});
    auto* view = textView(f, {0});
    const Selection selection = Selection::single({0}, 0, 4);
    const auto local = view->getRectsInSelection(selection);
    const auto shifted = view->getRectsInSelection(selection, true);
    ASSERT_EQ(local.size(), 1u);
    // Passing true adds the distance from the block's corner to its text, which in a list item
    // includes the column of the bullet.
    EXPECT_EQ(shifted[0].topLeft() - local[0].topLeft(), view->richTextOrigin());
    EXPECT_EQ(view->richTextOrigin().x(),
              TextBlockComponentWidget::markerMinWidth + TextBlockComponentWidget::markerSpacing);
}

TEST(EditorBlocks, CheckboxClickTogglesCheckedThroughOneTransaction)
{
    EditorFixture f({block("paragraph", QStringLiteral("first")),
                     block("todo_list", QStringLiteral("task"), {{"checked", false}})});
    // The caret starts in the other block, which shows later that a click on the box does not move
    // it.
    f.state->setSelection(Selection::collapsed({{0}, 2}));
    int applied = 0;
    QObject::connect(f.state.get(), &EditorState::transactionStream,
                     [&](TransactionTime time, const Transaction&, ApplyOptions) {
                         // The stream also reports a phase other than `after`; counting this one
                         // alone counts a transaction once.
                         applied += time == TransactionTime::after;
                     });
    auto* todo = f.viewAs<TodoListBlockComponentWidget>({1});
    ASSERT_TRUE(todo);
    const QPoint box = todo->markerRect().center().toPoint();
    QTest::mouseClick(todo, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(f.node({1})->attributesRef().value("checked"), Json(true));
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 2})); // caret stays
    // Brings the view up to date with the first toggle before it is clicked again.
    f.flush();
    QTest::mouseClick(todo, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(f.node({1})->attributesRef().value("checked"), Json(false));

    // A click on the text does not toggle.
    QTest::mouseClick(todo, Qt::LeftButton, Qt::NoModifier,
                      (todo->richTextOrigin() + QPointF(10, 5)).toPoint());
    // Still the two transactions of the two clicks on the box.
    EXPECT_EQ(applied, 2);
}

TEST(EditorBlocks, CheckedTodoTextIsGreyWithALineThrough)
{
    const TextStyle checked = TodoListBlockComponentWidget::defaultTextStyle(true);
    EXPECT_EQ(checked.color, QColor::fromRgba(0xFFBDBDBD));
    EXPECT_TRUE(checked.lineThrough);
    // An unchecked item adds nothing to the text style.
    EXPECT_EQ(TodoListBlockComponentWidget::defaultTextStyle(false), TextStyle{});
}

TEST(EditorBlocks, NumberedListNumbering)
{
    // Leaves "number" out altogether when none is given, which is the usual state of a list item.
    auto numbered = [](const char* text, std::optional<int> number = std::nullopt,
                       NodeList children = {}) {
        Attributes extra;
        if (number)
            extra.set("number", *number);
        return block("numbered_list", QString::fromLatin1(text), extra, std::move(children));
    };
    // The first three items form one run. The paragraph ends it, and "d" starts another with two
    // levels of children below it.
    EditorFixture f(
        {numbered("a", 5), numbered("b", 9), numbered("c"), block("paragraph", QStringLiteral("p")),
         numbered("d", std::nullopt,
                  {numbered("x", std::nullopt, {numbered("y"), numbered("z")}), numbered("x2")})});
    auto label = [&](const Path& path) {
        return f.viewAs<NumberedListBlockComponentWidget>(path)->label();
    };
    // Only the first item of a run supplies the start: 5, then 6 and 7, although the second item
    // stores 9.
    EXPECT_EQ(label({0}), QStringLiteral("5."));
    EXPECT_EQ(label({1}), QStringLiteral("6.")); // a later "number" has no effect
    EXPECT_EQ(label({2}), QStringLiteral("7."));
    EXPECT_EQ(label({4}), QStringLiteral("1.")); // restarted after the paragraph
    // The style follows the depth: digits at the top, letters one level down, Roman numerals two
    // levels down. {4, 0, 1} is the second item of its own run, hence II.
    EXPECT_EQ(label({4, 0}), QStringLiteral("a."));
    EXPECT_EQ(label({4, 1}), QStringLiteral("b."));
    EXPECT_EQ(label({4, 0, 1}), QStringLiteral("II."));

    // Removing the first item renumbers the run after the next pass.
    auto transaction = f.state->transaction();
    // Item "b" now comes first, so its stored 9, without effect until here, becomes the start: 9,
    // then 10 for "c".
    transaction.deleteNode(f.node({0}));
    f.state->apply(transaction);
    // Labels are worked out during the layout pass, so they are read after it.
    f.flush();
    EXPECT_EQ(label({0}), QStringLiteral("9."));
    EXPECT_EQ(label({1}), QStringLiteral("10."));
}

TEST(EditorBlocks, StoredNumbersOfAnySizeAreDrawnWithoutOverflow)
{
    const auto numbered = [](const char* text, Json number) {
        return block("numbered_list", QString::fromLatin1(text), Attributes{{"number", number}});
    };
    const auto heading = [](Json level) {
        return block("heading", QStringLiteral("h"), Attributes{{"level", level}});
    };
    // Counting on from the largest int would overflow at the second item. The other nodes hold a
    // null number, a level above the range of int, a real number as level and an enormous font
    // size.
    EditorFixture f(
        {numbered("a", std::numeric_limits<int>::max()), numbered("b", Json(nullptr)),
         heading(std::numeric_limits<quint64>::max()), heading(1e300),
         block("paragraph", QStringLiteral("big"),
               Attributes{{"delta", Json::array({{{"insert", "big"},
                                                  {"attributes", {{"font_size", 1e300}}}}})}})});
    // A start no count can go on from reads as none: the run counts from 1.
    EXPECT_EQ(f.viewAs<NumberedListBlockComponentWidget>({0})->label(), QStringLiteral("1."));
    // The null number changes nothing here: the item just goes on after 1.
    EXPECT_EQ(f.viewAs<NumberedListBlockComponentWidget>({1})->label(), QStringLiteral("2."));
    // A level no int holds is some other level; a real is no level at all.
    EXPECT_EQ(headingLevel(*f.node({2})), 0);
    EXPECT_EQ(headingLevel(*f.node({3})), 1);
    // A font size no font can have is not applied.
    const auto* big = textView(f, {4});
    ASSERT_NE(big, nullptr);
    // Far less than a font of the stored size would need, so the text was drawn at a normal one.
    EXPECT_LT(big->height(), 200);
}

TEST(EditorBlocks, NumberLabelStyles)
{
    struct Case {
        int value;
        const char* latin;
        const char* roman;
    };
    // Letters count without a zero: 26 is z, 27 is 26 + 1 = aa, 702 is 26 * 26 + 26 = zz, and 703
    // starts the three-letter labels. Roman numerals stop at 3999; 4000 and 0 come out in plain
    // digits. The letter label for 0 is empty.
    const Case cases[] = {{1, "a", "I"},          {26, "z", "XXVI"},
                          {27, "aa", "XXVII"},    {702, "zz", "DCCII"},
                          {703, "aaa", "DCCIII"}, {3999, "ewu", "MMMCMXCIX"},
                          {4000, "ewv", "4000"},  {0, "", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(latinNumber(c.value), QString::fromLatin1(c.latin));
        EXPECT_EQ(romanNumber(c.value), QString::fromLatin1(c.roman));
    }
}

TEST(EditorBlocks, EmptyFocusedParagraphShowsThePlaceholder)
{
    EditorFixture f({block("paragraph", {}), block("paragraph", QStringLiteral("text"))});
    auto* paragraph = f.viewAs<ParagraphBlockComponentWidget>({0});
    // Without the caret, an empty paragraph has a single space as its hint rather than no text.
    EXPECT_EQ(paragraph->richText().inputs().placeholderText, QStringLiteral(" "));

    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    EXPECT_TRUE(paragraph->showsPlaceholder());
    EXPECT_EQ(paragraph->richText().inputs().placeholderText,
              QStringLiteral("Enter a / to insert a block, or start typing"));

    // Moving the caret to another block takes the hint away again, at the next flush.
    f.state->updateSelectionWithReason(Selection::collapsed({{1}, 0}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    EXPECT_EQ(paragraph->richText().inputs().placeholderText, QStringLiteral(" "));
    // A paragraph with text never shows its hint, even with the caret in it.
    EXPECT_EQ(f.viewAs<ParagraphBlockComponentWidget>({1})->richText().inputs().placeholderText,
              QStringLiteral("Enter a / to insert a block, or start typing"));
}

TEST(EditorBlocks, UnknownAndInvalidNodesRenderAsPlaceholder)
{
    // Three nodes that cannot be drawn as they are: a type without a builder, a divider with a
    // child, and a paragraph without a delta. The plain divider at the end is valid and shows the
    // contrast.
    EditorFixture f(
        {Node::create(QStringLiteral("mystery")),
         Node::create(QStringLiteral("divider"), {}, {block("paragraph", QStringLiteral("child"))}),
         Node::create(QStringLiteral("paragraph")), // no delta
         Node::create(QStringLiteral("divider"))});
    for (const Path& path : {Path{0}, Path{1}, Path{2}}) {
        SCOPED_TRACE(path.toString().toStdString());
        auto* view = f.viewAs<PlaceholderBlockComponent>(path);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->height(), 30);
        // A placeholder offers no selectable, so no caret or selection can be placed in it.
        EXPECT_FALSE(f.selectable(path));
    }
    auto* divider = f.viewAs<DividerBlockComponentWidget>({3});
    ASSERT_TRUE(divider);
    // A strip of 10 px with 8 px above and below, 26 in all.
    EXPECT_EQ(divider->height(), 8 + 10 + 8);
    // A divider has no text but counts as one unit long, from offset 0 to 1.
    EXPECT_EQ(divider->end().offset, 1);
    EXPECT_EQ(divider->getPositionInOffset({}).offset, 1);
    // Even a collapsed selection yields the whole strip, where a text block would give a rectangle
    // of no width.
    EXPECT_EQ(divider->getRectsInSelection(Selection::collapsed({{3}, 0}), true).at(0),
              divider->stripRect());
}

TEST(EditorBlocks, NestedChildrenAreIndentedOnTheLeadingSide)
{
    EditorFixture f({block("bulleted_list", QStringLiteral("parent"), {},
                           {block("bulleted_list", QStringLiteral("one")),
                            block("bulleted_list", QStringLiteral("two"))}),
                     block("bulleted_list", QStringLiteral("rtl parent"), {},
                           {block("paragraph", QStringLiteral("ش"), {{"textDirection", "rtl"}})}),
                     block("heading", QStringLiteral("heading"), {},
                           {block("paragraph", QStringLiteral("hidden"))})});
    auto* parent = f.view({0});
    auto* child = f.view({0, 0});
    ASSERT_TRUE(child);
    // A child's view sits inside its parent's, so its x and y are relative to the parent.
    EXPECT_EQ(child->parentWidget(), parent);
    EXPECT_EQ(child->x(), 24);
    // The indent is taken from the width, so that parent and child end at the same right edge.
    EXPECT_EQ(child->width(), parent->width() - 24);
    // Siblings are stacked without a gap.
    EXPECT_EQ(f.view({0, 1})->y(), child->y() + child->height());
    // The bullet changes with depth.
    EXPECT_EQ(BulletedListBlockComponentWidget::bulletFor(*f.node({0, 0})),
              QStringLiteral("\u25EF"));

    // A right-to-left first child puts the indent on the right.
    auto* rtlChild = f.view({1, 0});
    // The child keeps the reduced width but starts at 0, which leaves the 24 px free on the right.
    // The parent's own text is left-to-right: the child's direction decides.
    EXPECT_EQ(rtlChild->x(), 0);
    EXPECT_EQ(rtlChild->width(), f.view({1})->width() - 24);

    // A heading shows only its own text.
    EXPECT_FALSE(f.view({2, 0}));
}

TEST(EditorBlocks, TextDirectionAlignmentAndBackground)
{
    struct Case {
        const char* name;
        Attributes attributes;
        QString text;
        Qt::LayoutDirection expected;
    };
    // Only "auto" and unknown values look at the text. Without the attribute even Arabic stays
    // left-to-right, and "rtl" wins over Latin letters. The comparison is exact, so "RTL" counts
    // as unknown and "abc" makes it left-to-right. With "auto" a leading digit decides, as in "12
    // שלום".
    const Case cases[] = {
        {"absent on Arabic", {}, QStringLiteral("مرحبا"), Qt::LeftToRight},
        {"auto on Hebrew", {{"textDirection", "auto"}}, QStringLiteral("שלום"), Qt::RightToLeft},
        {"auto, digit first",
         {{"textDirection", "auto"}},
         QStringLiteral("12 שלום"),
         Qt::LeftToRight},
        {"RTL in capitals follows the text",
         {{"textDirection", "RTL"}},
         QStringLiteral("abc"),
         Qt::LeftToRight},
        {"rtl", {{"textDirection", "rtl"}}, QStringLiteral("abc"), Qt::RightToLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node = block("paragraph", c.text, c.attributes);
        EXPECT_EQ(calculateNodeDirection(*node, std::nullopt), c.expected);
    }
    // "justify" has no block alignment to map to, so the result is empty, as opposed to a default.
    EXPECT_EQ(blockAlignment(*block("paragraph", {}, {{"align", "justify"}})), std::nullopt);
    EXPECT_EQ(blockBackgroundColor(*block("paragraph", {}, {{"bgColor", "#FF0000"}})),
              QColor(255, 0, 0));
    // An unreadable colour still yields a value, one that is fully transparent. A caller has to
    // look at the alpha, not only at whether there is a value.
    EXPECT_EQ(blockBackgroundColor(*block("paragraph", {}, {{"bgColor", "red"}}))->alpha(), 0);

    // A centred block centres its marker and text together.
    EditorFixture f({block("bulleted_list", QStringLiteral("ab"), {{"align", "center"}})});
    auto* view = textView(f, {0});
    const qreal left = view->markerRect().left();
    const qreal right = view->width() - (view->richTextOrigin().x() + view->richText().width());
    // `left` and `right` are the free space on either side of marker and text taken as one unit.
    // The tolerance allows for rounding to whole pixels.
    EXPECT_NEAR(left - 10, right - 10, 1.5);
}

TEST(EditorLayout, OnlyTheEditedBlockIsLaidOutAgain)
{
    NodeList blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(block("paragraph", QStringLiteral("block %1").arg(i)));
    EditorFixture f(std::move(blocks));
    // The counts are compared as differences, because mounting has already laid out every block.
    std::vector<int> before;
    for (int i = 0; i < 20; ++i)
        before.push_back(textView(f, {i})->richText().layoutCount());
    const int passes = f.editor->layoutPassCount();

    auto transaction = f.state->transaction();
    transaction.insertText(f.node({7}), 0, QStringLiteral("edited "));
    f.state->apply(transaction);
    // A transaction is taken from the state anew for the second edit, since the first one has been
    // applied.
    transaction = f.state->transaction();
    transaction.insertText(f.node({7}), 0, QStringLiteral("twice "));
    f.state->apply(transaction);
    EXPECT_EQ(f.editor->layoutPassCount(), passes); // nothing happens synchronously
    f.flush();
    // Both edits are handled in a single pass.
    EXPECT_EQ(f.editor->layoutPassCount(), passes + 1);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Block 7 gains one layout despite two edits; the other 19 keep their count.
        EXPECT_EQ(textView(f, {i})->richText().layoutCount(), before[i] + (i == 7 ? 1 : 0));
    }
    // Views below moved down with the taller block.
    EXPECT_EQ(f.view({8})->y(), f.view({7})->y() + f.view({7})->height());
}

namespace {

// The pixel rows a widget paints in, summed over its paint events.
struct PaintedRows : QObject {
    int rows = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Rectangles are reduced to a column 1 px wide before they are counted, so those lying
            // side by side share their rows. Two pieces that cover the same 20 rows add 20, not
            // 40. Rows painted again in a later event are added again.
            QRegion band;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                band += QRect(0, rect.top(), 1, rect.height());
            for (const QRect& rect : band)
                rows += rect.height();
        }
        // Passes the event on, so the widget still paints as usual.
        return QObject::eventFilter(watched, event);
    }
};

// What the window shows now, as painted so far.
QImage shownImage(QWidget* window)
{
    // Reads the window from the screen. QWidget::grab() would render the widget afresh and so hide
    // rows that were left stale.
    return window->screen()->grabWindow(window->winId()).toImage();
}

} // namespace

// A key in a paragraph of many lines repaints the lines it changed (and the caret), not the
// whole paragraph; what the window then shows is what a full repaint shows.
TEST(EditorLayout, AKeyRepaintsOnlyTheLinesItChanged)
{
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("line %1 of the text").arg(i, 2, 10, QLatin1Char('0'));
    // Line feeds inside one paragraph: all 20 lines belong to the same block and the same text
    // layout.
    const QString text = lines.join(QLatin1Char('\n'));
    const int fifthLineStart = int(text.indexOf(QStringLiteral("line 05")));
    struct Case {
        const char* name;
        int caret;
        std::function<void(QWidget*)> keys;
        // Only the caret's line changes; the lines below stay where they are. (A change of the
        // paragraph's height repaints all of it.)
        bool oneLine;
    };
    const std::vector<Case> cases = {
        {"a letter at the end", int(text.size()),
         [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("x")); }, true},
        {"a letter in a middle line", fifthLineStart + 4,
         [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("x")); }, true},
        {"a line break", fifthLineStart + 4,
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ShiftModifier); }, false},
        {"two lines joined", fifthLineStart,
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor for each case, so an earlier edit cannot affect the text or the painting.
        FocusedEditor f({block("paragraph", text)});
        f.caretAt({0}, c.caret);
        QCoreApplication::sendPostedEvents(); // the caret's first paint
        auto* view = textView(f, {0});
        ASSERT_TRUE(view);
        const int lineHeight = int(view->richText().firstLineHeight());
        // Makes sure that a repaint of the whole paragraph would be well above the limit of two
        // lines checked below.
        ASSERT_GT(view->height(), 15 * lineHeight);
        PaintedRows painted;
        // Installed after the first paints, so that only what the key causes is counted.
        view->installEventFilter(&painted);
        c.keys(f.editor.get());
        f.flush();
        QCoreApplication::sendPostedEvents(); // the window's repaint after the layout
        view->removeEventFilter(&painted);
        // Without this, a key that did nothing would pass as one that paints very little.
        ASSERT_NE(f.text({0}), text);
        if (c.oneLine)
            EXPECT_LE(painted.rows, 2 * lineHeight);
        // Taken before the full repaint, which would cover up anything the partial one missed. The
        // caret blinks on the fake clock, which stands still here, so it cannot differ between the
        // two pictures.
        const QImage partly = shownImage(f.editor.get());
        f.editor->repaint();
        EXPECT_TRUE(partly == shownImage(f.editor.get()));
    }
}

TEST(EditorLayout, InsertedAndRemovedBlocksAppearAndGoAfterThePass)
{
    EditorFixture f(
        {block("paragraph", QStringLiteral("one")), block("paragraph", QStringLiteral("two"))});
    // Becomes null by itself when the widget is destroyed, which makes the moment of deletion
    // visible.
    QPointer<BlockComponentWidget> removed = f.view({0});
    auto transaction = f.state->transaction();
    transaction.deleteNode(f.node({0}));
    // The path counts the page as it was before the deletion in this transaction. With the first
    // block gone, the new one ends up at {1}.
    transaction.insertNode({2}, block("quote", QStringLiteral("three")));
    f.state->apply(transaction);
    EXPECT_TRUE(removed); // not deleted from the listener
    f.flush();
    // The old view is deleted through a deferred event. No event loop is running that would
    // deliver it, so it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(removed);
    EXPECT_EQ(f.view({0})->y(), 0);
    ASSERT_TRUE(f.view({1}));
    // The remaining blocks have closed up: "two" is at the top and the new block follows directly
    // below.
    EXPECT_EQ(f.view({1})->y(), f.view({0})->height());
}

TEST(EditorLayout, AfterNextFrameCallbacksRunAfterLayout)
{
    EditorFixture f({block("paragraph", QStringLiteral("one"))});
    std::vector<QString> order;
    QObject::connect(f.editor.get(), &ScrivletEditor::afterLayout,
                     [&] { order.push_back(QStringLiteral("layout")); });
    // Only stored here. It runs in the next flush, after the layout signal, and so can rely on
    // finished geometry.
    f.editor->scheduleAfterNextFrame([&] { order.push_back(QStringLiteral("callback")); });
    f.flush();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("layout"), QStringLiteral("callback")}));
}

TEST(EditorCaret, BlinksInHalfSecondPhasesAndRestartsOnChange)
{
    EditorFixture f({block("paragraph", QStringLiteral("hello"))});
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 2}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    auto& caret = f.editor->caret();
    EXPECT_EQ(caret.view(), f.view({0}));
    EXPECT_TRUE(caret.isVisiblePhase());
    // The caret keeps its rectangle in the coordinates of the block's view, hence the shifted
    // variant.
    EXPECT_EQ(caret.rect(), *f.selectable({0})->getCursorRectInPosition({{0}, 2}, true));
    // One millisecond short of the phase: the switch comes at 500, not earlier.
    f.timers.advance(499);
    EXPECT_TRUE(caret.isVisiblePhase());
    f.timers.advance(1);
    EXPECT_FALSE(caret.isVisiblePhase());
    f.timers.advance(500);
    EXPECT_TRUE(caret.isVisiblePhase());
    // Leaves the caret in its hidden phase, so that the edit below has something to bring back.
    f.timers.advance(500);
    EXPECT_FALSE(caret.isVisiblePhase());
    // An edit shows it again at once.
    auto transaction = f.state->transaction();
    transaction.insertText(f.node({0}), 2, QStringLiteral("x"));
    transaction.setAfterSelection(Selection::collapsed({{0}, 3}));
    f.state->apply(transaction);
    f.flush();
    EXPECT_TRUE(caret.isVisiblePhase());
    f.state->updateSelectionWithReason(std::nullopt);
    f.flush();
    // Without a selection the caret belongs to no view.
    EXPECT_FALSE(caret.view());
}

TEST(EditorView, ClickPlacesTheCaretAndTypingInsertsText)
{
    EditorFixture f({block("paragraph", QStringLiteral("hello"))});
    auto* view = textView(f, {0});
    // 20 px beyond the last character: a click there has to be held to the end of the line.
    const QPoint end = (view->richTextOrigin() + QPointF(charWidth() * 5 + 20, 5)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 5}));
    // Keys go to the editor, not to the view that was clicked; the block views themselves take no
    // typing.
    QTest::keyClicks(f.editor.get(), QStringLiteral("!?"));
    EXPECT_EQ(f.node({0})->delta()->toPlainText(), QStringLiteral("hello!?"));
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 7}));
}

TEST(EditorView, KeysRunTheCommandListThroughTheMountedServices)
{
    // Starts from the harness list, which brings Backspace, and adds one command for the left
    // arrow.
    auto commands = harnessCommandShortcutEvents();
    commands.emplace_back(
        QStringLiteral("moveCursorLeft"), QStringLiteral("arrow left"), +[](EditorState& state) {
            // In terms of the offset this moves back by one character, as the step from 4 to 3
            // below shows.
            moveCursorForward(state, SelectionMoveRange::character);
            return KeyEventResult::handled;
        });
    EditorFixture f({block("paragraph", QStringLiteral("hello"))}, false, 400, commands);
    auto& service = EditorService::of(*f.state);
    // The commands find their services through the state, so the state has to lead to the mounted
    // editor's own.
    EXPECT_EQ(editorServicesOf(*f.state), &service.editorServices());
    EXPECT_EQ(service.editorServices().selectable(*f.node({0})), f.selectable({0}));
    f.state->setSelection(Selection::collapsed({{0}, 5}));

    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(f.node({0})->delta()->toPlainText(), QStringLiteral("hell"));
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 4}));
    QTest::keyClick(f.editor.get(), Qt::Key_Left);
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 3}));
    // Typed at 3, which makes "helXl" and puts the caret at 4. The split below therefore leaves
    // "helX" and "l".
    QTest::keyClicks(f.editor.get(), QStringLiteral("X"));
    EXPECT_EQ(f.node({0})->delta()->toPlainText(), QStringLiteral("helXl"));
    // Enter has no command: its line feed goes through text input to the new-line trigger.
    QTest::keyClick(f.editor.get(), Qt::Key_Return);
    EXPECT_EQ(f.node({0})->delta()->toPlainText(), QStringLiteral("helX"));
    EXPECT_EQ(f.node({1})->delta()->toPlainText(), QStringLiteral("l"));
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{1}, 0}));

    // The state outlives its editor and must no longer lead to services that are gone.
    f.editor.reset();
    EXPECT_EQ(editorServicesOf(*f.state), nullptr);
}

TEST(EditorView, WithoutAListTheStandardCommandsHandleKeys)
{
    // std::nullopt stands for the standard list; the fixture's default would leave the editor
    // without any command.
    EditorFixture f({block("paragraph", QStringLiteral("hello")), block("paragraph", QString())},
                    false, 400, std::nullopt);
    f.state->setSelection(Selection::collapsed({{0}, 5}));
    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(f.node({0})->delta()->toPlainText(), QStringLiteral("hell"));
    // Backspace at the start of the empty second block merges it into the first.
    f.state->setSelection(Selection::collapsed({{1}, 0}));
    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(f.state->document().root()->children().size(), 1u);
    // The caret lands where the two texts meet, at the end of "hell".
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 4}));
}

TEST(EditorView, ReadOnlyEditorAppliesNothing)
{
    EditorFixture f({block("paragraph", QStringLiteral("hello"))});
    f.editor->setEditable(false);
    // Gives the typed text a place to go, so that it is the read-only mode, not a missing caret,
    // that keeps the text unchanged.
    f.state->setSelection(Selection::collapsed({{0}, 5}));
    QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
    EXPECT_EQ(f.node({0})->delta()->toPlainText(), QStringLiteral("hello"));
}

TEST(EditorView, UnmountingEmptiesTheServices)
{
    EditorFixture f({block("paragraph", QStringLiteral("hello"))});
    // The reference is used again after the editor is gone: the service belongs to the state and
    // only loses its host.
    auto& service = EditorService::of(*f.state);
    EXPECT_EQ(service.host(), f.editor.get());
    EXPECT_GT(service.liveViewCount(), 0);
    EXPECT_NO_THROW((void)service.selectionService());
    EXPECT_TRUE(service.scrollService());
    f.editor.reset();
    EXPECT_EQ(service.host(), nullptr);
    // Without an editor the two accessors differ: the selection service throws, while the scroll
    // service is simply null and can be tested.
    EXPECT_THROW((void)service.selectionService(), std::logic_error);
    EXPECT_FALSE(service.scrollService());
    EXPECT_EQ(service.liveViewCount(), 0);
}

TEST(BlockComponentRenderer, RegistrationRules)
{
    BlockComponentRenderer renderer;
    const auto map = standardBlockComponentBuilderMap();
    renderer.registerAll(map);
    try {
        // Every type in the map is already known, so the first entry throws, and the message names
        // "page". FAIL() is reached only if nothing is thrown.
        renderer.registerAll(map);
        FAIL();
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.toString(),
                  QStringLiteral("Invalid argument(s): type(page) has been registered"));
    }
    // An empty type name is refused as well.
    EXPECT_THROW(renderer.registerBuilder({}, map.front().second), ArgumentError);
    auto* builder = renderer.blockComponentSelectable(QStringLiteral("paragraph"));
    ASSERT_TRUE(builder);
    const auto doc = Document(Node::create(
        QStringLiteral("page"), {},
        {block("paragraph", QStringLiteral("a😀c")), Node::create(QStringLiteral("divider"))}));
    // 1 + 2 + 1: the emoji takes a surrogate pair, so offsets count it as two.
    EXPECT_EQ(builder->end(*doc.root()->children()[0]).offset, 4); // UTF-16 units
    // The paragraph builder finds no delta in a divider and answers 0 instead of failing.
    EXPECT_EQ(builder->end(*doc.root()->children()[1]).offset, 0);
    EXPECT_FALSE(renderer.blockComponentBuilder(QStringLiteral("mystery")));
}

TEST(KeepEditorFocusNotifier, NeverBelowZero)
{
    KeepEditorFocusNotifier notifier;
    // A decrease without a matching increase leaves the value at 0, so the next increase is enough
    // to keep the focus.
    notifier.decrease();
    EXPECT_EQ(notifier.value(), 0);
    notifier.increase();
    EXPECT_TRUE(notifier.shouldKeepFocus());
    notifier.increase();
    // Clears both increases in one step, where decrease() would have to be called twice.
    notifier.reset();
    EXPECT_EQ(notifier.value(), 0);
}
