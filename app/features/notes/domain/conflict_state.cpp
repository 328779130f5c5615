/*
 * Translates a note's conflict state to and from its stored number and derives from it what the
 * editor may show and do. Both translations fall back to blocked, the state that permits no edits.
 */
#include "features/notes/domain/conflict_state.h"

namespace varnel {

ConflictState conflictStateFromStored(std::int64_t stored)
{
    switch (stored) {
    case 0:
        return ConflictState::none;
    case 2:
        return ConflictState::deferred;
    // Takes 1 as well as unknown numbers, so a stored 7 would be written back as 1.
    default:
        return ConflictState::blocked;
    }
}

std::int64_t storedConflictState(ConflictState state)
{
    switch (state) {
    case ConflictState::none:
        return 0;
    case ConflictState::blocked:
        return 1;
    case ConflictState::deferred:
        return 2;
    }
    return 1;
}

ConflictView conflictViewFor(ConflictState state, ConflictSide side)
{
    const bool blocked = state == ConflictState::blocked;
    const bool deferred = state == ConflictState::deferred;
    const bool inConflict = state != ConflictState::none;
    // Deferred, the local draft is edited; the server's copy stays read-only.
    const bool readOnly = blocked || (deferred && side == ConflictSide::server);
    // Deferred with the server side shown gives readOnly true, yet the toolbar stays because
    // deferred alone is enough for it.
    return {.inConflict = inConflict,
            .readOnly = readOnly,
            .showsToolbar = !readOnly || deferred,
            .showsSideSwitch = blocked,
            .offersKeep = blocked,
            .offersResolveLater = blocked,
            .offersResolveConflict = deferred,
            .emphasisesKeepLocal = blocked && side == ConflictSide::local,
            .emphasisesKeepServer = blocked && side == ConflictSide::server};
}

} // namespace varnel
