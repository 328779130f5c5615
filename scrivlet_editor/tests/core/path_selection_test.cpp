/*
 * Checks the order and the family relations of document paths, and the selections built on them. A
 * path is a list of child indices from the root, so the empty path is the root itself. Selections
 * hold two positions, each a path and an offset, and take their direction from the order of those
 * positions.
 */
#include "scrivlet/core/selection.h"

#include <gtest/gtest.h>

using namespace scrivlet;

// Indices are compared from the left, and a path comes before its own descendants: [1] < [1, 0] <
// [1, 1] < [2]. Length does not decide, as [0, 9] < [1] shows.
TEST(PathTest, DocumentOrder)
{
    struct Case {
        Path less;
        Path greater;
    };
    const Case cases[] = {{{1}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {2}},
                          {{}, {0}},     {{0, 5}, {1}},    {{0, 9}, {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.less.toString().toStdString() + " < " + c.greater.toString().toStdString());
        EXPECT_TRUE(c.less < c.greater);
        EXPECT_TRUE(c.greater > c.less);
        EXPECT_TRUE(c.less <= c.greater);
        EXPECT_FALSE(c.greater < c.less);
        EXPECT_FALSE(c.less > c.greater);
    }
    // Equal paths are neither less nor greater, as sorting needs a strict order.
    EXPECT_FALSE(Path({1, 2}) < Path({1, 2}));
    EXPECT_FALSE(Path({1, 2}) > Path({1, 2}));
    EXPECT_TRUE(Path({1, 2}) <= Path({1, 2}));
}

TEST(PathTest, AncestryAndNeighbours)
{
    struct Case {
        Path a;
        Path b;
        bool ancestor;
    };
    // A path is not its own ancestor, as [3] shows, with the empty path as the one exception.
    const Case cases[] = {{{}, {}, true},        {{}, {3}, true},      {{3}, {3, 0}, true},
                          {{3}, {3}, false},     {{3}, {4, 0}, false}, {{3}, {}, false},
                          {{3}, {3, 0, 1}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.toString().toStdString() + " / " + c.b.toString().toStdString());
        EXPECT_EQ(c.a.isAncestorOf(c.b), c.ancestor);
    }
    // Steps that would leave the tree stay where they are: the first sibling has no previous one,
    // and the root has no next and no parent.
    EXPECT_EQ(Path({0}).previous(), Path({0}));
    EXPECT_EQ(Path({2, 3}).previous(), Path({2, 2}));
    EXPECT_EQ(Path().next(), Path());
    EXPECT_EQ(Path({2, 3}).next(), Path({2, 4}));
    EXPECT_EQ(Path().parent(), Path());
    EXPECT_EQ(Path({2, 3}).parent(), Path({2}));
    EXPECT_EQ(Path({2}).child(), Path({2, 0}));
    const Selection s{{{1}, 0}, {{2}, 0}};
    // [1, 0] lies between [1] and [2] in document order. With true as second argument it is
    // refused, as it is deeper than the two ends, while [2] still counts.
    EXPECT_TRUE(Path({1, 0}).inSelection(s));
    EXPECT_FALSE(Path({1, 0}).inSelection(s, true));
    EXPECT_TRUE(Path({2}).inSelection(s.reversed(), true));
    EXPECT_FALSE(Path({3}).inSelection(s));
    EXPECT_FALSE(Path({1}).inSelection(std::nullopt));
}

TEST(SelectionTest, DirectionAndNormalisation)
{
    struct Case {
        const char* name;
        Selection selection;
        bool backward;
        bool forward;
        bool collapsed;
        bool single;
        Selection normalized;
    };
    // Forward means that the end lies before the start, so [2]:5 to [0]:1 is forward. Normalizing
    // puts the earlier position first, and a collapsed selection has neither direction.
    const Case cases[] = {
        {"forward across blocks",
         {{{2}, 5}, {{0}, 1}},
         false,
         true,
         false,
         false,
         {{{0}, 1}, {{2}, 5}}},
        {"backward across blocks",
         {{{0}, 1}, {{2}, 5}},
         true,
         false,
         false,
         false,
         {{{0}, 1}, {{2}, 5}}},
        {"forward in one block",
         {{{1}, 4}, {{1}, 2}},
         false,
         true,
         false,
         true,
         {{{1}, 2}, {{1}, 4}}},
        {"collapsed", Selection::single({1}, 3), false, false, true, true,
         Selection::single({1}, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.selection.isBackward(), c.backward);
        EXPECT_EQ(c.selection.isForward(), c.forward);
        EXPECT_EQ(c.selection.isCollapsed(), c.collapsed);
        EXPECT_EQ(c.selection.isSingle(), c.single);
        EXPECT_EQ(c.selection.normalized(), c.normalized);
        EXPECT_EQ(c.selection.startIndex(), c.normalized.start.offset);
        EXPECT_EQ(c.selection.endIndex(), c.normalized.end.offset);
    }
    const Selection s{{{1}, 4}, {{1}, 2}};
    // Collapsing uses start and end as stored, not as normalized: true gives the start at 4,
    // although 2 comes first in the text.
    EXPECT_EQ(s.collapse(true), Selection::single({1}, 4));
    EXPECT_EQ(s.collapse(false), Selection::single({1}, 2));
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(s.shift(2), (Selection{{{1}, 6}, {{1}, 4}}));
    EXPECT_EQ(Selection::invalid().start, (Position{{-1}, -1}));
}

TEST(SelectionTest, TextAndJsonForms)
{
    const Selection s{{{0, 1}, 2}, {{3}, 4}};
    EXPECT_EQ(s.toString(), "start = path = [0, 1], offset = 2, end = path = [3], offset = 4");
    // The text is compared as a whole, so the order of the keys counts too.
    EXPECT_EQ(s.toJson().dump(),
              R"({"start":{"path":[0,1],"offset":2},"end":{"path":[3],"offset":4}})");
}
