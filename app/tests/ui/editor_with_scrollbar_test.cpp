// The pane's overlay scrollbar: the content estimate from the list's item positions and the
// strip's size, position, visibility and jumps.
#include "features/notes/presentation/widgets/editor/editor_with_scrollbar.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_theme.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "service/scroll_controller.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using scrivlet::ItemPosition;

namespace {

/// Positions of blocks first … first + count − 1, each `height` high, the first at `leading`.
std::vector<ItemPosition> run(int first, int count, double height, double leading)
{
    std::vector<ItemPosition> positions;
    for (int i = 0; i < count; ++i) {
        // Tops and bottoms are fractions of the viewport, 0 being its top edge and 1 its bottom.
        // run(10, 11, 0.1, -0.05) puts block 10 at -0.05 to 0.05 and block 20 at 0.95 to 1.05.
        const double top = leading + i * height;
        positions.push_back({first + i, top, top + height});
    }
    return positions;
}

/// Forty blocks measured at 0.1 viewport each, block 10 first on screen at −0.05.
ScrollbarEstimate fortyBlocks(std::optional<ScrollbarEstimate::Geometry>* last = nullptr)
{
    ScrollbarEstimate estimate;
    // Heights accumulate across reports. These three measure blocks 0 to 9 and 20 to 39, and the
    // last report below adds 10 to 20, so all forty heights are known and none has to be filled in
    // from the mean.
    for (int first : {30, 20, 0}) {
        estimate.onPositions(run(first, 10, 0.1, 0), 40);
    }
    // Eleven blocks are needed to fill the viewport here, because the half-block offset leaves
    // both the first and the last cut in half.
    const auto geometry = estimate.onPositions(run(10, 11, 0.1, -0.05), 40);
    if (last) {
        *last = geometry;
    }
    return estimate;
}

scrivlet::Document blocks(int count)
{
    scrivlet::NodeList children;
    for (int i = 0; i < count; ++i) {
        children.push_back(scrivlet::Node::create(
            QStringLiteral("paragraph"), scrivlet::Attributes{{"delta", scrivlet::Json::array()}}));
    }
    return scrivlet::Document(scrivlet::Node::create(QStringLiteral("page"), {}, children));
}

/// The wrapper over a plain widget, its positions set by the test.
struct ScrollbarFixture {
    explicit ScrollbarFixture(int blockCount)
        : state(blocks(blockCount), &timers), controller(state)
    {
        AppColorsContext::attach(&root, AppTheme::darkTheme());
        root.resize(400, 600);
        wrapper = new EditorWithScrollbar(state, controller, timers, new QWidget, 0, &root);
        wrapper->resize(400, 600);
        root.show();
    }
    // Stands in for the list reporting a scroll. The wrapper reacts before this returns, so tests
    // can inspect the strip straight away without running the event loop.
    void positions(std::vector<ItemPosition> value)
    {
        controller.itemPositionsListener().setValue(std::move(value));
    }

    // Declaration order matters: the state takes the address of the timers and the controller
    // takes the state. The root widget comes later, so it is destroyed before all three.
    scrivlet::test::FakeTimerSource timers;
    scrivlet::EditorState state;
    scrivlet::EditorScrollController controller;
    QWidget root;
    EditorWithScrollbar* wrapper;
};

} // namespace

TEST(ScrollbarEstimateTest, FortyBlocksOnASixHundredPixelTrack)
{
    std::optional<ScrollbarEstimate::Geometry> geometry;
    const auto estimate = fortyBlocks(&geometry);
    const auto [mean, total] = estimate.computeHeights(40);
    EXPECT_DOUBLE_EQ(mean, 0.1);
    EXPECT_NEAR(total, 4, 1e-9);
    ASSERT_TRUE(geometry);
    // One viewport out of a total of 4 gives 0.25. Ten blocks and half of the eleventh lie above
    // the top edge, 1.05 viewports, and 1.05 of the scrollable 4 - 1 = 3 gives 0.35.
    EXPECT_NEAR(geometry->thumbFraction, 0.25, 1e-9);
    EXPECT_NEAR(geometry->scrollFraction, 0.35, 1e-9);
    const double thumb = ScrollbarEstimate::clampThumbHeight(geometry->thumbFraction, 600);
    EXPECT_NEAR(thumb, 150, 1e-9);
    EXPECT_NEAR((600 - thumb) * geometry->scrollFraction, 157.5, 1e-9);
    // A tap at a quarter of the track: 0.75 viewports into the range, inside block 7.
    const auto target = estimate.scrollTargetAtFraction(40, 0.25);
    // Block 7 starts at 0.7, so reaching 0.75 puts its top 0.05 above the viewport's top edge,
    // hence the negative alignment.
    EXPECT_EQ(target.index, 7);
    EXPECT_NEAR(target.alignment, -0.05, 1e-9);
}

TEST(ScrollbarEstimateTest, EdgesOfTheEstimate)
{
    struct Case {
        const char* name;
        std::vector<ItemPosition> positions;
        int blocks;
        std::optional<double> thumbFraction;
    };
    // The thumb fraction stays between 0.05 and 1: content of 0.6 viewports gives 1, and 100
    // viewports give 0.05 instead of 0.01. A block that merely touches an edge, ending at 0 or
    // starting at 1, does not count as visible.
    const Case cases[] = {
        {"fits the viewport", run(0, 3, 0.2, 0), 3, 1.0},
        {"one hundred viewports", run(0, 2, 1, 0), 100, 0.05},
        {"wholly off screen", {{0, -0.5, 0}, {1, 1, 1.2}}, 2, std::nullopt},
        {"no blocks", run(0, 1, 0.5, 0), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollbarEstimate estimate;
        const auto geometry = estimate.onPositions(c.positions, c.blocks);
        ASSERT_EQ(geometry.has_value(), c.thumbFraction.has_value());
        if (geometry) {
            EXPECT_NEAR(geometry->thumbFraction, *c.thumbFraction, 1e-9);
        }
    }
    // An index seen twice keeps its larger visible part.
    ScrollbarEstimate estimate;
    // The first entry is 1.0 high but shows only 0.1, while the second shows 0.4, so the second
    // one's height is stored.
    estimate.onPositions({{0, -0.9, 0.1}, {0, 0, 0.4}}, 1);
    EXPECT_NEAR(estimate.itemHeights().at(0), 0.4, 1e-9);
    // Thumb heights: at least 48 px unless the track is shorter; nothing on no track.
    EXPECT_EQ(ScrollbarEstimate::clampThumbHeight(0.05, 600), 48);
    EXPECT_EQ(ScrollbarEstimate::clampThumbHeight(0.05, 30), 30);
    EXPECT_EQ(ScrollbarEstimate::clampThumbHeight(0.5, 0), 0);
    // Past the end: the last block, its bottom at the viewport's bottom.
    ScrollbarEstimate tall;
    // Heights 0.5 and 2.5 make a total of 3, so the end of the range is offset 2. Block 1 starts
    // at 0.5, which gives 0.5 - 2 = -1.5, and its bottom lands at -1.5 + 2.5 = 1.
    tall.onPositions({{0, 0, 0.5}, {1, 0.5, 3.0}}, 2);
    EXPECT_EQ(tall.scrollTargetAtFraction(2, 1.0), (ScrollbarEstimate::Target{1, -1.5}));
}

TEST(EditorWithScrollbarTest, TheStripShowsOnlyForContentPastTheViewport)
{
    struct Case {
        const char* name;
        double blockHeight;
        bool strip;
    };
    // Content slightly taller than the viewport still gets no strip; the threshold lies between
    // 1.04 and 1.1 viewports.
    const Case cases[] = {{"1.04 viewports", 0.52, false}, {"1.1 viewports", 0.55, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollbarFixture f(2);
        f.positions(run(0, 2, c.blockHeight, 0));
        EXPECT_EQ(f.wrapper->strip() != nullptr, c.strip);
    }
}

TEST(EditorWithScrollbarTest, ShownWhileScrollingOrHoveredAndHiddenLater)
{
    ScrollbarFixture f(40);
    f.positions(run(0, 10, 0.1, 0));
    ASSERT_NE(f.wrapper->strip(), nullptr);
    EXPECT_TRUE(f.wrapper->isScrollbarVisible());
    // Stepping to 1199 and then by 1 pins the hide delay at exactly 1200.
    f.timers.advance(1199);
    EXPECT_TRUE(f.wrapper->isScrollbarVisible());
    f.timers.advance(1);
    EXPECT_FALSE(f.wrapper->isScrollbarVisible());

    QWidget* strip = f.wrapper->strip();
    QEnterEvent enter(QPointF(8, 10), QPointF(8, 10), strip->mapToGlobal(QPointF(8, 10)));
    QCoreApplication::sendEvent(strip, &enter);
    EXPECT_TRUE(f.wrapper->isScrollbarVisible());
    // A scroll during hover must not start a countdown that hides the bar under the pointer; only
    // leaving the strip starts the 1200 delay.
    f.positions(run(1, 10, 0.1, 0));
    f.timers.advance(10000);
    EXPECT_TRUE(f.wrapper->isScrollbarVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(strip, &leave);
    f.timers.advance(1199);
    EXPECT_TRUE(f.wrapper->isScrollbarVisible());
    f.timers.advance(1);
    EXPECT_FALSE(f.wrapper->isScrollbarVisible());
}

TEST(EditorWithScrollbarTest, APressOnTheTrackCentresTheThumbUnderThePointer)
{
    ScrollbarFixture f(40);
    f.positions(run(0, 10, 0.1, 0));
    QWidget* strip = f.wrapper->strip();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(f.wrapper->thumbRect().top(), 0);
    // The thumb is 150 high on the 600 track, so its centre can range from 75 to 525. A press at
    // 400 is therefore not clamped at either end.
    const QPoint press(8, 400);
    QTest::mousePress(strip, Qt::LeftButton, {}, press);
    EXPECT_TRUE(f.wrapper->isDragging());
    QTest::mouseMove(strip, press + QPoint(0, 1));
    // No new positions are reported during the drag, so the thumb has to follow the pointer
    // itself, not the list.
    EXPECT_NEAR(f.wrapper->thumbRect().center().y(), 401, 1e-9);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, press + QPoint(0, 1));
    EXPECT_FALSE(f.wrapper->isDragging());
    f.timers.advance(1200);
    EXPECT_FALSE(f.wrapper->isScrollbarVisible());
}
