/*
 * Checks text runs that are drawn by a custom painter or that answer the pointer. A style
 * decorator attaches a recording painter and a recording tap handler to runs by their attributes,
 * and the tests then read what those two recorded. The first test works on a laid-out rich text
 * object alone: room, hit testing and painting. The second sends mouse events to the viewport of a
 * whole editor and checks taps, cursor and hover.
 */
#include "editor_test_fixture.h"

#include "editor/block_component/text_block_component_widget.h"
#include "render/scrivlet_rich_text.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// The Unicode object replacement character gives the chip exactly one character of text, so it
// takes a single offset in the document.
const QString kObject(QChar(0xFFFC));

// A chip of a fixed size that remembers how it was last painted.
class RecordingChipPainter : public InlineSpanPainter
{
public:
    explicit RecordingChipPainter(QSizeF size) : m_size(size) {}
    QSizeF size(const QFont& font, qreal maxWidth) const override
    {
        sizedWith = font;
        // The width is capped at what the layout offers; with 400 available the chip keeps its
        // full 60.
        return {std::min(m_size.width(), maxWidth), m_size.height()};
    }
    void paint(QPainter&, const QRectF& rect, const QFont& font, bool hovered) const override
    {
        painted.push_back({rect, hovered});
        paintedWith = font;
    }
    // The painter's methods are const, so the records they fill in have to be mutable.
    mutable std::vector<std::pair<QRectF, bool>> painted;
    mutable QFont sizedWith;
    mutable QFont paintedWith;

private:
    QSizeF m_size;
};

class RecordingTapHandler : public SpanPointerHandler
{
public:
    void onTapUp(const SpanTap& tap) override { taps.push_back(tap.modifiers); }
    std::vector<Qt::KeyboardModifiers> taps;
};

// A style whose runs marked "chip" are painted by `painter`, and whose runs marked "chip" or
// "tap" answer the pointer through `handler`.
EditorStyle chipStyle(std::shared_ptr<RecordingChipPainter> painter,
                      std::shared_ptr<RecordingTapHandler> handler)
{
    EditorStyle style = testStyle();
    // The lambda holds shared pointers by value, so the painter and handler live as long as any
    // copy of the style. It starts from the span already decorated and only adds to it, and an
    // attribute counts by being present, whatever its value.
    style.textSpanDecoratorForAttribute = [painter, handler](const Node&, int,
                                                             const TextInsert& run, const TextSpan&,
                                                             const TextSpan& after) {
        TextSpan span = after;
        if (run.attributes && run.attributes->find("chip"))
            span.inlinePainter = painter;
        if (run.attributes && (run.attributes->find("chip") || run.attributes->find("tap")))
            span.pointerHandler = handler;
        return span;
    };
    return style;
}

// The runs cover these offsets: "ab" 0 to 2, the chip 2 to 3, "cd" 3 to 5 and "link" 5 to 9. The
// tests rely on these numbers.
NodePtr chipParagraph()
{
    return Node::create(
        QStringLiteral("paragraph"),
        Attributes{
            {"delta",
             Json::array({Json{{"insert", "ab"}},
                          Json{{"insert", kObject.toStdString()}, {"attributes", {{"chip", true}}}},
                          Json{{"insert", "cd"}},
                          Json{{"insert", "link"}, {"attributes", {{"tap", true}}}}})}});
}

} // namespace

TEST(PointerSpans, APaintedRunTakesThePaintersRoomAndIsHitAcrossIt)
{
    auto painter = std::make_shared<RecordingChipPainter>(QSizeF(60, 10));
    auto handler = std::make_shared<RecordingTapHandler>();
    const EditorStyle style = chipStyle(painter, handler);
    const NodePtr node = chipParagraph();
    // The text is given plain pointers to the node and the style, so both are declared before it
    // and outlive it.
    ScrivletRichText text(node.get(), &style);
    text.setInputs({});
    text.layout(400);

    const QRectF before = *text.caretRect(2);
    // Offsets 2 and 3 lie on either side of the chip's one character, so the distance between
    // their carets is the room it was given.
    const QRectF after = *text.caretRect(3);
    EXPECT_NEAR(after.x() - before.x(), 60, 1);
    EXPECT_EQ(text.textLength(), 9);

    struct Case {
        const char* name;
        qreal x;
        std::optional<int> start;
    };
    const qreal y = before.center().y();
    // The expected value is the offset where the hit run begins, not the offset under the pointer.
    // The last case points at offset 7, in the middle of "link", and still expects 5.
    const Case cases[] = {
        {"inside the chip, near its start", before.x() + 3, 2},
        {"inside the chip, near its end", after.x() - 1, 2},
        {"plain text before it", before.x() - 5, std::nullopt},
        {"plain text after it", after.x() + 5, std::nullopt},
        {"a tappable run without a painter", text.caretRect(7)->x(), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra half pixel moves the point off the caret's edge and into the character to its
        // right.
        const auto hit = text.pointerSpanAt({c.x + 0.5, y});
        EXPECT_EQ(hit ? std::optional(hit->start) : std::nullopt, c.start);
        if (hit)
            EXPECT_EQ(hit->handler, handler);
    }

    QImage image(400, 100, QImage::Format_ARGB32);
    QPainter canvas(&image);
    text.paint(canvas, {0, 0});
    // The result tells whether the hover changed, so naming the same run a second time returns
    // false.
    EXPECT_TRUE(text.setHoveredSpan(2));
    EXPECT_FALSE(text.setHoveredSpan(2));
    text.paint(canvas, {0, 0});
    // Each paint call draws the chip once: the first without hover, the second after the hover was
    // set.
    ASSERT_EQ(painter->painted.size(), 2u);
    EXPECT_NEAR(painter->painted[0].first.left(), before.x(), 1.5);
    EXPECT_NEAR(painter->painted[0].first.width(), 60, 1);
    EXPECT_FALSE(painter->painted[0].second);
    EXPECT_TRUE(painter->painted[1].second);
    EXPECT_EQ(text.hoveredHandler(), handler);
    // The room is reserved by spacing out the run's filler; the painter draws its own content
    // with the run's font, as it was sized, not with that spacing.
    EXPECT_EQ(painter->paintedWith, painter->sizedWith);
    EXPECT_EQ(painter->paintedWith.letterSpacing(), 0);
}

TEST(PointerSpans, ClicksTapTheRunUnderThePressAndHoverShowsItsCursor)
{
    auto painter = std::make_shared<RecordingChipPainter>(QSizeF(60, 10));
    auto handler = std::make_shared<RecordingTapHandler>();
    EditorFixture f({chipParagraph(), block("paragraph", QStringLiteral("second line"))});
    f.editor->setEditorStyle(chipStyle(painter, handler));
    f.flush();
    QWidget* viewport = f.editor->list()->viewport();
    auto* view = dynamic_cast<TextBlockComponentWidget*>(f.view({0}));
    ASSERT_NE(view, nullptr);
    // Finds the caret rectangle for an offset, shifts its centre by dx and maps it to the
    // viewport. For the chip, offset 2 plus 30 pixels is the middle of its width of 60.
    const auto pointAt = [&](const Path& path, int offset, qreal dx) {
        const QRectF caret = *f.selectable(path)->getCursorRectInPosition({path, offset}, true);
        return f.view(path)->mapTo(viewport, (caret.center() + QPointF(dx, 0)).toPoint());
    };
    const QPoint onChip = pointAt({0}, 2, 30);
    const QPoint onText = pointAt({1}, 3, 0);

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onChip);
    // Advancing the fake timers lets anything one click has scheduled run out before the next
    // press.
    f.timers.advance(1000);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, onChip);
    f.timers.advance(1000);
    EXPECT_EQ(handler->taps,
              (std::vector<Qt::KeyboardModifiers>{Qt::NoModifier, Qt::ControlModifier}));
    // The press still places the caret, as on any text.
    EXPECT_TRUE(f.state->selection().has_value());

    // Released elsewhere, dragged away, or another button: no tap.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, onChip);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, onText);
    f.timers.advance(1000);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, onChip);
    // The pointer leaves the chip and comes back before the release, so press and release are both
    // on it, yet the drag in between must still rule out a tap.
    QTest::mouseMove(viewport, onText);
    QTest::mouseMove(viewport, onChip);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, onChip);
    f.timers.advance(1000);
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, onChip);
    // The count is still the two from the clicks above, which covers all three attempts at once.
    EXPECT_EQ(handler->taps.size(), 2u);

    // Hover: the run's cursor and look while over it, the text's again after.
    QTest::mouseMove(viewport, onChip);
    EXPECT_EQ(view->richText().hoveredSpan(), 2);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(viewport, onText);
    EXPECT_EQ(view->richText().hoveredSpan(), std::nullopt);
    EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(viewport, onChip);
    // The pointer still rests on the chip and no further move arrives, so the leave event alone
    // has to clear the hover.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(view->richText().hoveredSpan(), std::nullopt);
}
