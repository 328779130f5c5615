/*
 * Pins two mappings of a note's conflict state. One goes from the state and the side being looked
 * at to the flags that say what the pane shows and allows. The other goes between the state and
 * the number kept for it, in both directions. Each test walks a table of its own and the two share
 * nothing.
 */
#include "features/notes/domain/conflict_state.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// The side matters differently in each state. With none it changes nothing, with blocked it only
// moves the emphasis between the two Keep buttons, and with deferred it decides readOnly: the
// local side can be edited, the server side cannot.
TEST(ConflictStateTest, EachStateAndSideShowsItsOwnPane)
{
    using S = ConflictState;
    using Side = ConflictSide;
    struct Case {
        const char* name;
        S state;
        Side side;
        // Filled by position with nine bools, so the rows depend on the order of the fields in
        // ConflictView. Swapping two of them there would still compile and silently change what
        // the rows mean.
        ConflictView expected;
    };
    // Columns: inConflict, readOnly, toolbar, side switch, Keep buttons, Resolve Later,
    // Resolve Conflict, Keep Local emphasised, Keep Server emphasised.
    const Case cases[] = {
        {"none, local",
         S::none,
         Side::local,
         {false, false, true, false, false, false, false, false, false}},
        {"none, server",
         S::none,
         Side::server,
         {false, false, true, false, false, false, false, false, false}},
        {"blocked, local",
         S::blocked,
         Side::local,
         {true, true, false, true, true, true, false, true, false}},
        {"blocked, server",
         S::blocked,
         Side::server,
         {true, true, false, true, true, true, false, false, true}},
        {"deferred, local",
         S::deferred,
         Side::local,
         {true, false, true, false, false, false, true, false, false}},
        {"deferred, server",
         S::deferred,
         Side::server,
         {true, true, true, false, false, false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConflictView view = conflictViewFor(c.state, c.side);
        // The flags are compared one by one, so a failure names the flag as well as the row.
        EXPECT_EQ(view.inConflict, c.expected.inConflict);
        EXPECT_EQ(view.readOnly, c.expected.readOnly);
        EXPECT_EQ(view.showsToolbar, c.expected.showsToolbar);
        EXPECT_EQ(view.showsSideSwitch, c.expected.showsSideSwitch);
        EXPECT_EQ(view.offersKeep, c.expected.offersKeep);
        EXPECT_EQ(view.offersResolveLater, c.expected.offersResolveLater);
        EXPECT_EQ(view.offersResolveConflict, c.expected.offersResolveConflict);
        EXPECT_EQ(view.emphasisesKeepLocal, c.expected.emphasisesKeepLocal);
        EXPECT_EQ(view.emphasisesKeepServer, c.expected.emphasisesKeepServer);
    }
}

TEST(ConflictStateTest, TheStoredNumbersStayAsTheStoreAndTheServerKeepThem)
{
    struct Case {
        std::int64_t stored;
        ConflictState state;
        // Differs from stored for unknown numbers: 3 reads as blocked, and blocked is written as
        // 1, so a read followed by a write does not keep the 3.
        std::int64_t written;
    };
    // A number no version writes reads as in conflict: nothing of such a note is edited.
    const Case cases[] = {{0, ConflictState::none, 0},
                          {1, ConflictState::blocked, 1},
                          {2, ConflictState::deferred, 2},
                          {3, ConflictState::blocked, 1},
                          {-1, ConflictState::blocked, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(conflictStateFromStored(c.stored), c.state);
        // Starts from the row's state, not from the result of the line above, so each direction is
        // checked on its own.
        EXPECT_EQ(storedConflictState(c.state), c.written);
    }
}

} // namespace
} // namespace varnel
