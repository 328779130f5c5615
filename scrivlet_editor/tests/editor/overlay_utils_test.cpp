/*
 * Checks where floating panels are placed and how they are shown, dismissed and removed. The
 * placement tests pass plain rectangles and sizes to functions that need no window. The entry
 * tests build an entry over a real window, then look up that window's host to press outside the
 * panel or to count what is still up. A dismissal runs the callback, while removal or replacement
 * by the owner does not.
 */
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/overlay_utils.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace scrivlet;

namespace {

// The expected position lists top, bottom, left and right in that order, and {} marks an edge that
// is not pinned.
struct PositionCase {
    const char* name;
    QRectF rect;
    OverlayPosition expected;
};

class PositionFromRect : public ::testing::TestWithParam<PositionCase>
{
};

TEST_P(PositionFromRect, PlacesBelowOrAbove)
{
    // An editor box from y 100 to 700: panels go above once the centre is past 500.
    const QRectF editor(0, 100, 800, 600);
    EXPECT_EQ(positionFromRect(GetParam().rect, editor), GetParam().expected);
}

// The "high" panel goes 5 below the rectangle's bottom, 220 + 5 = 225, and 10 in from its left, 40
// + 10 = 50. A centre at exactly 500 still counts as below. For "low" the bottom inset is 700 -
// 600 - 5 = 95.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionFromRect,
    ::testing::Values(PositionCase{"high", QRectF(40, 200, 100, 20), {225.0, {}, 50.0, {}}},
                      PositionCase{"at_limit", QRectF(40, 490, 100, 20), {515.0, {}, 50.0, {}}},
                      PositionCase{"low", QRectF(40, 600, 100, 20), {{}, 95.0, 50.0, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceAt, PinsStretchesAndDefaults)
{
    const QSize host(1000, 800);
    const QSize content(200, 100);
    EXPECT_EQ(placeAt({10.0, {}, 20.0, {}}, host, content), QRect(20, 10, 200, 100));
    // Insets from the far edges give x = 1000 - 40 - 200 = 760 and y = 800 - 30 - 100 = 670.
    EXPECT_EQ(placeAt({{}, 30.0, {}, 40.0}, host, content), QRect(760, 670, 200, 100));
    // Pinning both top and bottom stretches the panel to 800 - 10 - 10 = 780 and ignores the
    // content's height of 100.
    EXPECT_EQ(placeAt({10.0, 10.0, {}, {}}, host, content), QRect(0, 10, 200, 780));
    EXPECT_EQ(placeAt({}, host, content), QRect(0, 0, 200, 100));
}

class FullScreenOverlayEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The switch is static and not tied to one window, so it is set before any entry is built.
        OverlayHost::setAnimationsEnabled(false);
        window.resize(600, 400);
        window.show();
    }

    QWidget window;
};

TEST_F(FullScreenOverlayEntryTest, OutsidePressRemovesAndDismissesOnce)
{
    int dismissed = 0;
    FullScreenOverlayEntry entry(
        {50.0, {}, 60.0, {}},
        [] {
            auto* label = new QLabel(QStringLiteral("panel"));
            label->setFixedSize(120, 40);
            return label;
        },
        true, [&] { ++dismissed; });
    ASSERT_NE(entry.build(&window), nullptr);
    ASSERT_TRUE(entry.isShown());
    EXPECT_EQ(entry.content()->geometry(), QRect(60, 50, 120, 40));

    // A press inside the panel leaves it up.
    QTest::mouseClick(entry.content(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(entry.isShown());

    auto* host = OverlayHost::find(&window);
    ASSERT_NE(host, nullptr);
    // The point is relative to the entry and lies well outside the panel, which covers 120 by 40
    // from (60, 50).
    QTest::mouseClick(host->topEntry(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(entry.isShown());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(host->count(), 0);
}

TEST_F(FullScreenOverlayEntryTest, OwnerRemovalAndRebuildSkipTheDismissCallback)
{
    int dismissed = 0;
    int built = 0;
    FullScreenOverlayEntry entry(
        {{}, 10.0, 10.0, {}},
        [&] {
            ++built;
            return new QLabel(QStringLiteral("panel"));
        },
        true, [&] { ++dismissed; });
    entry.build(&window);
    entry.build(&window); // replaces the first
    auto* host = OverlayHost::find(&window);
    // The builder runs again for the second build, but the host holds one entry, because the first
    // was replaced and not stacked.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(host->count(), 1);
    entry.remove();
    entry.remove(); // already gone: nothing
    EXPECT_FALSE(entry.isShown());
    EXPECT_EQ(dismissed, 0);
}

TEST_F(FullScreenOverlayEntryTest, DismissReachesCallbackAfterTheHandleIsGone)
{
    // The counter lives outside the inner scope because the callback runs after the entry object
    // is destroyed. The host keeps the panel up and must hold the callback itself.
    int dismissed = 0;
    {
        FullScreenOverlayEntry entry(
            {0.0, {}, 0.0, {}}, [] { return new QLabel(QStringLiteral("x")); }, true,
            [&] { ++dismissed; });
        entry.build(&window);
    }
    auto* host = OverlayHost::find(&window);
    ASSERT_EQ(host->count(), 1);
    host->topEntry()->dismiss();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(host->count(), 0);
}

TEST(OverlayButton, HoverPaintsTheHoverColour)
{
    QWidget window;
    window.resize(300, 100);
    OverlayButtonStyle style;
    style.hoverColor = QColor(255, 0, 0);
    auto* button = new OverlayButton(nullptr, QStringLiteral("Remove"), style, &window);
    button->setGeometry(0, 0, 200, 36);
    window.show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    EXPECT_NE(button->grab().toImage().pixelColor(100, 18), QColor(255, 0, 0));
    // The enter event is sent by hand, so the hover state does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->hovered());
    EXPECT_EQ(button->grab().toImage().pixelColor(100, 18), QColor(255, 0, 0));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 18));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->height(), 36);
}

TEST(BasicOverlay, FixedBoxWithInnerMargins)
{
    QWidget context;
    auto* child = new QLabel(QStringLiteral("row"));
    // The height is passed before the width, as the size check shows. The panel is declared after
    // its context widget and is therefore destroyed first.
    std::unique_ptr<OverlayPanel> panel(basicOverlay(&context, {child}, 230, 200));
    panel->show();
    EXPECT_EQ(panel->size(), QSize(200, 230));
    EXPECT_EQ(panel->decoration().radius, 6);
    const QPoint inPanel = child->mapTo(panel.get(), QPoint(0, 0));
    EXPECT_EQ(inPanel, QPoint(4, 6));
}

} // namespace
