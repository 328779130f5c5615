/*
 * Feeds an editor synthetic clicks, keys, wheel turns and pastes, then checks the selection and
 * the scroll offset that result. StandardFixture does the translation: a block path and text
 * offset become a viewport point, a string such as "shift+down" becomes a key event, and a number
 * of milliseconds becomes steps of a hand-driven clock. Animations, click windows and auto-scroll
 * depend on that clock, so a test has to advance it before it reads a scroll result. Layout runs
 * in flush(), which the key, wheel, paste and settle helpers call themselves; after direct mouse
 * events or state changes the tests call it where the result depends on layout.
 */
#include "editor_test_fixture.h"

#include "editor/block_component/text_block_component_widget.h"
#include "editor/registries/standard_registries.h"
#include "infra/pure/debounce.h"
#include "infra/pure/scrivlet_clipboard.h"
#include "list_and_overlay/positioned_list.h"
#include "service/desktop_selection_service.h"
#include "service/scroll_controller.h"
#include "service/scroll_service.h"

#include <QFontMetricsF>
#include <QTest>
#include <QWheelEvent>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// The texts are the prefix, a space and the index, so the first block is "block 0", 7 characters
// long. The long paste test relies on that length to put its caret at the end.
NodeList paragraphs(int count, const QString& prefix = QStringLiteral("block"))
{
    NodeList blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(block("paragraph", prefix + QStringLiteral(" %1").arg(i)));
    return blocks;
}

// An editor with the standard key commands.
struct StandardFixture : EditorFixture {
    explicit StandardFixture(NodeList blocks)
        : EditorFixture(std::move(blocks), false, 400, standardCommandShortcutEvents())
    {}

    // Mouse events go to this inner widget, not to the editor, so click coordinates must be
    // relative to it.
    QWidget* viewport() const { return editor->list()->viewport(); }
    TextBlockComponentWidget* text(const Path& path) const
    {
        // Null when the list has not built the block or when the block is of another kind.
        return dynamic_cast<TextBlockComponentWidget*>(view(path));
    }
    // The viewport point of `offset` in the block at `path` (middle of its caret).
    QPoint pointAt(const Path& path, int offset) const
    {
        // The rectangle is optional and is used here unchecked, so the block must already be built
        // and laid out. Scroll to a far block before asking for a point in it.
        const auto rect = selectable(path)->getCursorRectInPosition({path, offset}, true);
        const QPointF inView = rect->center();
        // The caret rectangle is in the block's own coordinates. Mapping it at call time includes
        // the current scroll offset, so a point must not be kept across a scroll.
        return view(path)->mapTo(viewport(), inView.toPoint());
    }
    // Takes chords separated by spaces, with the parts of a chord joined by "+". "ctrl+down up" is
    // two key clicks, the first with Control held. Only the names listed below are understood;
    // another name leaves the key at Key_unknown, so add a branch before using a new one.
    void press(const QString& keys)
    {
        for (const auto& binding : keys.split(QLatin1Char(' '))) {
            Qt::KeyboardModifiers modifiers;
            Qt::Key key = Qt::Key_unknown;
            for (const auto& part : binding.split(QLatin1Char('+'))) {
                if (part == QLatin1String("ctrl"))
                    modifiers |= Qt::ControlModifier;
                else if (part == QLatin1String("shift"))
                    modifiers |= Qt::ShiftModifier;
                else if (part == QLatin1String("up"))
                    key = Qt::Key_Up;
                else if (part == QLatin1String("down"))
                    key = Qt::Key_Down;
                else if (part == QLatin1String("pageup"))
                    key = Qt::Key_PageUp;
                else if (part == QLatin1String("pagedown"))
                    key = Qt::Key_PageDown;
                else if (part == QLatin1String("home"))
                    key = Qt::Key_Home;
                else if (part == QLatin1String("end"))
                    key = Qt::Key_End;
            }
            // The layout pass after each chord lets the next one start from the geometry its
            // predecessor produced.
            QTest::keyClick(editor.get(), key, modifiers);
            flush();
        }
    }
    // Lets animations and auto-scroll steps run, laying out after each step.
    void settle(int ms = 400)
    {
        // The clock moves in 4 ms steps with a layout pass between them, because a scroll step can
        // bring in blocks that must be laid out before the next step. The default 400 ms takes 100
        // steps; a time that is not a multiple of 4 is rounded up, so 10 ms runs for 12.
        for (int t = 0; t < ms; t += 4) {
            timers.advance(4);
            flush();
        }
    }
    double dy() const { return editor->scrollService().dy(); }
    // Indexes of the first and last visible blocks, both inclusive: at the end of 300 blocks the
    // second is 299.
    std::pair<int, int> range() const
    {
        return editor->scrollController().visibleRangeNotifier().value();
    }
    // The caret's block is built and its caret lies wholly inside the viewport.
    bool caretInView() const
    {
        // A selection must exist here, since the optional is read without a test.
        const Position end = state->selection()->end;
        // A caret far outside the view may belong to a block with no widget. That counts as not in
        // view, so the view is tested before it is asked for a caret rectangle.
        SelectableMixin* block = view(end.path) ? selectable(end.path) : nullptr;
        const auto caret = block ? block->getCursorRectInPosition(end, true) : std::nullopt;
        if (!caret)
            return false;
        // The comparison is vertical; the caret's horizontal position plays no part.
        const QRect inViewport(view(end.path)->mapTo(viewport(), caret->topLeft().toPoint()),
                               caret->size().toSize());
        return inViewport.top() >= 0 && inViewport.bottom() <= viewport()->height();
    }
    bool autoScrolling() const
    {
        const AutoScroller* scroller = editor->scrollController().autoScroller();
        // The scroller pointer can be null, which counts as not scrolling.
        return scroller && scroller->isAutoScrolling();
    }
    // Ctrl+V with `text` on the clipboard.
    void paste(const QString& text)
    {
        // The backend lives on this function's stack and is registered by address, so it is
        // unregistered before the function returns. The paste must therefore read the clipboard
        // during the key click itself.
        struct Held : ScrivletClipboard::Backend {
            QString text;
            std::optional<QString> readText() override { return text; }
            void writeText(const QString&) override {}
        } held;
        held.text = text;
        ScrivletClipboard::setBackend(&held);
        QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
        ScrivletClipboard::setBackend(nullptr);
        flush();
    }
    // The angle uses Qt's unit of an eighth of a degree, where one notch of a common wheel is 120,
    // so 240 is two notches. A positive angle scrolls towards the top. The pixel delta is left
    // empty, as with a plain mouse wheel.
    void wheel(int angle)
    {
        const QPointF at(viewport()->width() / 2.0, viewport()->height() / 2.0);
        QWheelEvent event(at, editor->list()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->list(), &event);
        flush();
    }
};

} // namespace

TEST(EditorGestures, ClickCountsUseTheirOwnWindowsFromTheFirstPress)
{
    StandardFixture f({block("paragraph", QStringLiteral("hello brave world")),
                       block("paragraph", QStringLiteral("second"))});
    // Offset 8 lies inside "brave", which spans offsets 6 to 11 of a text 17 characters long. The
    // caret, word and whole-block results are thus three different selections.
    const QPoint inBrave = f.pointAt({0}, 8);
    const Selection caret = Selection::collapsed({{0}, 8});
    const Selection word{{{0}, 6}, {{0}, 11}};
    const Selection wholeBlock{{{0}, 0}, {{0}, 17}};
    struct Case {
        const char* name;
        std::vector<int> gapsMs; // before each click after the first
        Selection expected;
    };
    // A double click is timed from the first press with a limit of 300 ms, and a triple from that
    // same press with 500 ms. Gaps of 200 and 200 put the third click at 400 ms, which selects the
    // block. Gaps of 200 and 350 put it at 550 ms, which is too late for a triple, and it starts
    // again as a single click.
    const std::vector<Case> cases{
        {"single", {}, caret},
        {"double within 300 ms", {250}, word},
        {"triple within 500 ms of the first", {200, 200}, wholeBlock},
        {"two clicks 350 ms apart are two single clicks", {350}, caret},
        {"a fourth click after a triple is a single click", {100, 100, 100}, caret},
        {"third after 500 ms is a single click", {200, 350}, caret},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.timers.advance(1000); // forget earlier clicks
        // Clearing the selection keeps a caret left by the previous case from satisfying the next
        // one.
        f.state->updateSelectionWithReason(std::nullopt);
        QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::NoModifier, inBrave);
        for (int gap : c.gapsMs) {
            f.timers.advance(gap);
            QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::NoModifier, inBrave);
        }
        f.flush();
        EXPECT_EQ(f.state->selection(), c.expected);
    }
}

TEST(EditorGestures, ShiftClickExtendsFromTheFirstClickAndNotAfterADrag)
{
    StandardFixture f({block("paragraph", QStringLiteral("hello brave world")),
                       block("paragraph", QStringLiteral("second line"))});
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::NoModifier, f.pointAt({0}, 2));
    // One second is beyond both click windows, so the following click is judged as a new single
    // click and not as part of a double.
    f.timers.advance(1000);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.pointAt({1}, 3));
    EXPECT_EQ(f.state->selection(), (Selection{{{0}, 2}, {{1}, 3}}));
    f.timers.advance(1000);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.pointAt({0}, 8));
    // The start is still offset 2 of the first block. Shift-click measures from the plain click
    // and not from the end of the previous extension, so the selection can shrink back as well as
    // grow.
    EXPECT_EQ(f.state->selection(), (Selection{{{0}, 2}, {{0}, 8}}));

    // A drag forgets the anchor: Shift-click then places a caret.
    f.timers.advance(1000);
    QTest::mousePress(f.viewport(), Qt::LeftButton, Qt::NoModifier, f.pointAt({0}, 1));
    QTest::mouseMove(f.viewport(), f.pointAt({1}, 4));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, Qt::NoModifier, f.pointAt({1}, 4));
    EXPECT_EQ(f.state->selection(), (Selection{{{0}, 1}, {{1}, 4}}));
    f.timers.advance(1000);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.pointAt({0}, 5));
    // If the drag had left an anchor behind, this would be a range that ends at offset 5 and not a
    // caret.
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 5}));
}

TEST(EditorGestures, DragPastTheBottomEdgeAutoScrollsAndExtendsTheSelection)
{
    StandardFixture f(paragraphs(80));
    // The last visible index before the drag is kept to show later that new blocks came into view.
    const auto [first, last] = f.range();
    ASSERT_EQ(first, 0);
    QTest::mousePress(f.viewport(), Qt::LeftButton, Qt::NoModifier, f.pointAt({1}, 2));
    // The pointer is 30 pixels below the viewport, and no further move event follows. Whatever
    // scrolls from here on is driven by the clock alone.
    const QPoint below(100, f.viewport()->height() + 30);
    QTest::mouseMove(f.viewport(), below);
    const Selection atStart = *f.state->selection();
    EXPECT_EQ(atStart.start, (Position{{1}, 2}));
    // The pointer rests below the edge; the content keeps scrolling and the selection grows.
    f.settle(600);
    EXPECT_GT(f.dy(), 50);
    const Selection grown = *f.state->selection();
    // The start stays on the pressed position even though its block moves up as the content
    // scrolls.
    EXPECT_EQ(grown.start, (Position{{1}, 2}));
    EXPECT_GT(grown.end.path, atStart.end.path);
    EXPECT_GT(f.range().second, last);
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    const double stopped = f.dy();
    f.settle(200);
    // Exact equality is intended: after the release not even a fraction of a step may follow.
    EXPECT_EQ(f.dy(), stopped);
}

TEST(EditorCaretKeys, VerticalMovesKeepTheHorizontalPosition)
{
    // Seventeen groups of four letters with spaces between them make 84 characters, too many for
    // one line of a 400 pixel wide editor.
    const QString longText = QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj "
                                            "kkkk llll mmmm nnnn oooo pppp qqqq");
    StandardFixture f(
        {block("paragraph", longText), block("paragraph", QStringLiteral("short tail line"))});
    auto* view = f.text({0});
    // Without a second visual line the first Down would leave the block at once, and the checks on
    // staying in it would mean nothing.
    ASSERT_GT(view->richText().height(), 30); // wraps
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 3}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    const double x0 = f.selectable({0})->getCursorRectInPosition({{0}, 3})->left();
    f.press(QStringLiteral("down"));
    const Position second = f.state->selection()->end;
    ASSERT_EQ(second.path, Path{0});
    EXPECT_GT(second.offset, 10);
    // Carets can stand only between characters, and letters differ in width, so the new caret may
    // be some pixels away from the old column.
    EXPECT_NEAR(f.selectable({0})->getCursorRectInPosition(second)->left(), x0, 12);
    // Past the last wrapped line into the next block, still in the same column.
    for (int i = 0; i < 4 && f.state->selection()->end.path == Path{0}; ++i)
        f.press(QStringLiteral("down"));
    const Position next = f.state->selection()->end;
    // The loop above stops as soon as the caret leaves the first block and gives up after four
    // presses, so a caret that is stuck fails here and does not hang the test.
    EXPECT_EQ(next.path, Path{1});
    EXPECT_EQ(next.offset, 3);
    f.press(QStringLiteral("up"));
    EXPECT_EQ(f.state->selection()->end.path, Path{0});
    // The first line of the first block goes to offset 0 on the way up.
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 2}),
                                       SelectionUpdateReason::uiEvent);
    f.flush();
    f.press(QStringLiteral("up"));
    // There is no line above to move to, so Up goes to the start of the text and does not leave
    // the caret at offset 2.
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{0}, 0}));
    // Shift extends from the same start.
    f.press(QStringLiteral("shift+down"));
    EXPECT_EQ(f.state->selection()->start, (Position{{0}, 0}));
    EXPECT_GT(f.state->selection()->end.offset, 10);
}

TEST(EditorScrolling, PageKeysAndDocumentEndsWorkAfterAJump)
{
    StandardFixture f(paragraphs(300));
    const double page = *f.editor->scrollService().onePageHeight();
    // The page is the viewport height, and the distances checked below are multiples of it.
    EXPECT_EQ(page, 600);
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                       SelectionUpdateReason::uiEvent);
    f.settle(100);
    // Ctrl+arrow down jumps to the last block; content now lies above the offset 0.
    f.press(QStringLiteral("ctrl+down"));
    f.settle();
    EXPECT_EQ(f.state->selection()->end.path, Path{299});
    // The jump places the far block without measuring everything above it. The blocks above then
    // get negative offsets, so the smallest valid offset is no longer 0 and code that clamps to 0
    // would be wrong here.
    EXPECT_LT(f.editor->scrollService().minScrollExtent(), -1000);
    const double atBottom = f.dy();
    f.press(QStringLiteral("pageup"));
    f.settle();
    // One page up from the bottom is 600 pixels less, with one pixel allowed for rounding.
    EXPECT_NEAR(f.dy(), atBottom - page, 1);
    f.press(QStringLiteral("pagedown"));
    f.settle();
    EXPECT_NEAR(f.dy(), atBottom, 1);
    // Page down at the bottom is handled and does not move.
    f.press(QStringLiteral("pagedown"));
    f.settle();
    EXPECT_NEAR(f.dy(), atBottom, 1);

    const Selection selection = *f.state->selection();
    f.press(QStringLiteral("ctrl+home"));
    f.settle();
    EXPECT_EQ(f.range().first, 0);
    // The block's top edge must meet the viewport's top edge exactly. The visible range alone
    // would also accept a block that is partly cut off.
    EXPECT_EQ(f.view({0})->mapTo(f.viewport(), QPoint(0, 0)).y(), 0);
    EXPECT_EQ(f.state->selection(), selection); // scrolling keeps the selection
    // At the top Page Up does nothing.
    const double top = f.dy();
    f.press(QStringLiteral("pageup"));
    f.settle();
    EXPECT_EQ(f.dy(), top);
    f.press(QStringLiteral("ctrl+end"));
    f.settle();
    EXPECT_EQ(f.range().second, 299);
    const QWidget* last = f.view({299});
    ASSERT_TRUE(last);
    // At the other end it is the bottom edge of the last block that must touch the bottom of the
    // viewport.
    EXPECT_EQ(last->mapTo(f.viewport(), QPoint(0, last->height())).y(), f.viewport()->height());
}

TEST(EditorScrolling, ALongNoteKeepsOnlyTheBlocksNearTheViewAlive)
{
    StandardFixture f(paragraphs(10000));
    ScrollablePositionedList* list = f.editor->list();
    // The limit is computed from a real block's height, so it holds whatever the font. Edges are
    // fractions of the list height: a block from 0 to 0.04 in a list of 600 pixels is 24 high.
    // Five heights, one visible and two on each side, give 3000 / 24 = 125 blocks, plus 4 spare.
    // The 24 also serves when no positions are reported yet.
    const auto bound = [&] {
        // The visible blocks plus two view heights of margin above and below.
        const double perBlock = list->allPositions().empty()
                                    ? 24
                                    : (list->allPositions().front().itemTrailingEdge -
                                       list->allPositions().front().itemLeadingEdge) *
                                          list->height();
        return int(5 * list->height() / perBlock) + 4;
    };
    EXPECT_LE(list->builtItemCount(), bound());
    f.press(QStringLiteral("ctrl+end"));
    f.settle();
    EXPECT_EQ(f.range().second, 9999);
    EXPECT_LE(list->builtItemCount(), bound());
    // Views registered with the service have to go together with the list's widgets. If they
    // stayed behind, this count would grow with each jump while builtItemCount() still looked
    // right.
    EXPECT_LE(EditorService::of(*f.state).liveViewCount(), bound() + 1);
    f.press(QStringLiteral("ctrl+home"));
    f.settle();
    EXPECT_EQ(f.range().first, 0);
    EXPECT_TRUE(f.view({0}));
    // The last block was built by Ctrl+End and must have been dropped again on the way back.
    EXPECT_FALSE(f.view({9999}));
    EXPECT_LE(list->builtItemCount(), bound());
}

TEST(EditorScrolling, TheCaretStaysInViewWhileTypingAtTheBottom)
{
    StandardFixture f(paragraphs(60));
    // The last block that is fully on screen.
    int bottom = f.range().second - 1;
    // The last visible block may be cut off by the edge, so the one before it is used.
    const Path path{bottom};
    const int length = int(f.node(path)->delta()->length());
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::NoModifier, f.pointAt(path, length));
    f.settle();
    // Read after settling, so that a scroll caused by the click is not credited to the typing.
    const double before = f.dy();
    // Enough text to wrap onto further lines below the old bottom.
    QTest::keyClicks(f.editor.get(), QString(90, QLatin1Char('w')));
    f.settle();
    EXPECT_GT(f.dy(), before);
    const auto caret = f.selectable(path)->getCursorRectInPosition(f.state->selection()->end, true);
    ASSERT_TRUE(caret);
    const int caretBottom = f.view(path)->mapTo(f.viewport(), caret->bottomLeft().toPoint()).y();
    // Its middle is kept half the edge distance (220) from the bottom.
    EXPECT_LE(caretBottom, f.viewport()->height() - 90);
}

TEST(EditorScrolling, TheCaretAtTheEndOfALongPasteIsShownAndTypingStaysInView)
{
    StandardFixture f(paragraphs(1));
    f.state->updateSelectionWithReason(Selection::collapsed({{0}, 7}),
                                       SelectionUpdateReason::uiEvent);
    f.settle(100);
    // 3,399 lines: the caret lands far past the blocks the list has built.
    QStringList lines;
    for (int i = 0; i < 3399; ++i)
        lines << QStringLiteral("pasted line %1 with some words after it").arg(i);
    f.paste(lines.join(QLatin1Char('\n')));
    f.settle();
    // The first pasted line joins the existing block and each further line makes a new one, so
    // 3399 lines end in block 3398.
    ASSERT_EQ(f.state->selection()->end.path, Path{3398});
    EXPECT_TRUE(f.caretInView());
    EXPECT_EQ(f.range().second, 3398);
    QTest::keyClicks(f.editor.get(), QStringLiteral(" typed"));
    f.settle();
    // The end of the last pasted line and the typed text must meet, which shows that the keys went
    // to the caret's new place.
    EXPECT_TRUE(f.node({3398})->delta()->toPlainText().endsWith(QStringLiteral("it typed")));
    EXPECT_TRUE(f.caretInView());
}

TEST(EditorScrolling, AFarCaretInOneTallBlockIsReachedAtOnceAndUserScrollsWin)
{
    StandardFixture f(paragraphs(3));
    f.state->updateSelectionWithReason(Selection::collapsed({{1}, 0}),
                                       SelectionUpdateReason::uiEvent);
    f.settle(100);
    // One block thousands of lines tall, the caret at its end: reached by a jump, not by the
    // few pixels a step of the edge auto-scroller, thousands of steps that take minutes when
    // each one waits for a frame.
    int steps = 0;
    // Counts scroll notifications to tell a jump from a crawl; the final offset would be the same
    // for both.
    QObject::connect(f.editor->list(), &ScrollablePositionedList::scrolled, [&steps] { ++steps; });
    // Each letter is followed by a space, which gives 240,000 characters with a break opportunity
    // after each word.
    f.paste(QString(120000, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("w ")));
    ASSERT_GT(f.view({1})->height(), 20 * f.viewport()->height());
    f.settle(100);
    EXPECT_TRUE(f.caretInView());
    EXPECT_LE(steps, 10);
    f.settle(400);
    EXPECT_FALSE(f.autoScrolling());
    const double atCaret = f.dy();
    f.settle(400);
    // The caret is already in view, so a further 400 ms must not change the offset at all.
    EXPECT_EQ(f.dy(), atCaret); // nothing crawls on by itself

    // An auto-scroll toward a far target gives way to the wheel at once.
    ScrollablePositionedList* list = f.editor->list();
    // The auto-scroller takes its targets in window coordinates, so the top of the list is mapped
    // to the window first.
    const double viewTop = list->mapTo(list->window(), QPoint(0, 0)).y();
    const QPointF farAbove(50, viewTop - 20000);
    const QPointF farBelow(50, viewTop + 20000);
    f.editor->scrollController().autoScroller()->startAutoScroll(farAbove, 200, std::nullopt, 4);
    f.settle(40);
    // The target is 20,000 pixels away, so 40 ms cannot reach it. The wheel then interrupts a
    // scroll that is really running.
    ASSERT_TRUE(f.autoScrolling());
    f.wheel(240);
    EXPECT_FALSE(f.autoScrolling());
    const double afterWheel = f.dy();
    f.settle(200);
    // The wheel turns the same way as the auto-scroll went, so the direction proves nothing. What
    // counts is that the offset no longer changes.
    EXPECT_EQ(f.dy(), afterWheel);

    // So does Ctrl+Home, which reaches the top.
    f.editor->scrollController().autoScroller()->startAutoScroll(farBelow, 200, std::nullopt, 4);
    f.settle(40);
    ASSERT_TRUE(f.autoScrolling());
    f.press(QStringLiteral("ctrl+home"));
    f.settle();
    EXPECT_FALSE(f.autoScrolling());
    EXPECT_EQ(f.range().first, 0);
    EXPECT_EQ(f.view({0})->mapTo(f.viewport(), QPoint(0, 0)).y(), 0);
}

TEST(EditorScrolling, PositionsFollowABlockThatGrowsWithoutScrolling)
{
    StandardFixture f(paragraphs(10));
    // The positions are copied before the edit, because the listener's value is replaced when the
    // layout changes.
    const auto before = f.editor->scrollController().itemPositionsListener().value();
    auto transaction = f.state->transaction();
    transaction.insertText(f.node({0}), 0, QString(400, QLatin1Char('x')));
    f.state->apply(transaction);
    f.flush();
    const auto after = f.editor->scrollController().itemPositionsListener().value();
    // Guards the index 1 used on both copies below.
    ASSERT_EQ(before.size() > 1, true);
    // The first block wraps onto more lines and pushes the second down while the scroll offset
    // stays put. Positions must be published on layout changes too, not just on scrolls.
    EXPECT_GT(after[1].itemLeadingEdge, before[1].itemLeadingEdge);
    // A click on the second block lands in it, not in the grown first one.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::NoModifier, f.pointAt({1}, 2));
    EXPECT_EQ(f.state->selection(), Selection::collapsed({{1}, 2}));
}

TEST(EditorScrolling, EdgeAutoScrollStepsAreSmoothedAndCapped)
{
    StandardFixture f(paragraphs(200));
    ScrollablePositionedList* list = f.editor->list();
    const double viewBottom = list->mapTo(list->window(), QPoint(0, list->height())).y();
    // A scroller of its own, driven by the fixture's clock, so its steps can be measured one at a
    // time.
    EdgeDraggingAutoScroller scroller(list, {}, &f.timers);
    // Places a rectangle whose bottom edge is `overlap` pixels below the view and returns how far
    // the list moved. The clock does not advance, so this is the first step, taken inside the call
    // itself.
    const auto stepAfter = [&](double overlap) {
        const double before = list->scrollOffset();
        scroller.startAutoScrollIfNecessary(QRectF(10, viewBottom + overlap - 10, 10, 10), 5);
        return list->scrollOffset() - before;
    };
    EXPECT_NEAR(stepAfter(10), 1.5, 1e-9);
    // Stopping forgets the previous step. Otherwise the next measurement would be blended with it
    // and not start afresh.
    scroller.stopAutoScroll();
    EXPECT_NEAR(stepAfter(100), 3, 1e-9);
    scroller.stopAutoScroll();
    EXPECT_NEAR(stepAfter(0.1), 0.07, 1e-9);
    scroller.stopAutoScroll();
    // Growing overlap between two steps: 1.5, then 1.5 + (3 - 1.5) * 0.35.
    EXPECT_NEAR(stepAfter(10), 1.5, 1e-9);
    const double before = list->scrollOffset();
    scroller.startAutoScrollIfNecessary(QRectF(10, viewBottom + 100 - 10, 10, 10), 5);
    f.timers.advance(5);
    // The second call only changes the target, and the clock then triggers one step. A blend of 35
    // percent towards the cap gives 1.5 + 0.525 = 2.025.
    EXPECT_NEAR(list->scrollOffset() - before, 2.025, 1e-9);
    scroller.stopAutoScroll();
    // A target inside the view does not scroll.
    scroller.startAutoScrollIfNecessary(QRectF(10, 10, 10, 10), 5);
    EXPECT_FALSE(scroller.isAutoScrolling());
}

TEST(EditorGestures, AResizeRefreshesEachEditorsSelectionOnItsOwn)
{
    FakeTimerSource debounceTimers;
    Debounce::setTimerSource(&debounceTimers);
    // A shared_ptr runs its deleter even for a null pointer, so this works as a scope guard, which
    // a unique_ptr would not. It is declared after the timer source and before the editors, so the
    // editors go first, then the global pointer is cleared, then the timers die.
    const std::shared_ptr<void> restore(nullptr, [](void*) { Debounce::setTimerSource(nullptr); });
    int refreshes = 0;
    auto first = std::make_unique<StandardFixture>(paragraphs(2));
    StandardFixture second(paragraphs(2));
    for (auto* f : {first.get(), &second})
        f->editor->selectionService().updateSelection(Selection::collapsed({{0}, 1}));
    // The listener is added after the selections are set, so that setting them is not counted as a
    // refresh.
    second.state->selectionNotifier().addListener([&refreshes] { ++refreshes; });

    first->editor->resize(420, 600);
    second.editor->resize(420, 600);
    // The first editor goes (a note is closed) before the refreshes are due.
    first.reset();
    debounceTimers.advance(100);
    // Both resizes were waiting when the first editor went. Exactly one notification shows that
    // the second editor's refresh was neither replaced by the first one's nor cancelled with it.
    EXPECT_EQ(refreshes, 1);
}
