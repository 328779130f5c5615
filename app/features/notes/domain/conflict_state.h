#pragma once

#include <cstdint>

namespace varnel {

/// Where a note stands against another device's version: no conflict, in conflict (read-only
/// until it is settled) or deferred ("Resolve Later": the local draft is edited, nothing syncs).
/// The store and the server keep it as the number 0, 1 or 2.
enum class ConflictState { none, blocked, deferred };

/// Which version of a conflicted note the editor shows.
enum class ConflictSide { local, server };

/// The state a stored number stands for; a number no version writes reads as in conflict, the
/// reading that edits nothing.
[[nodiscard]] ConflictState conflictStateFromStored(std::int64_t stored);
/// The number the store keeps for a state.
[[nodiscard]] std::int64_t storedConflictState(ConflictState state);

/// A state equals the stored number that stands for it.
[[nodiscard]] inline bool operator==(ConflictState state, std::int64_t stored)
{
    return storedConflictState(state) == stored;
}

/// What the editor pane shows of a note in one conflict state with one side displayed.
struct ConflictView {
    /// The conflict header in place of the title header, and the "conflict:" signature.
    bool inConflict = false;
    /// No change is tracked or saved, and the editor takes no input.
    bool readOnly = false;
    /// The formatting toolbar (while the debug view is not shown).
    bool showsToolbar = true;
    /// The Local / Server switch over the editor.
    bool showsSideSwitch = false;
    /// The header's buttons: Keep Local, Keep Server and Keep Both; Resolve Later; Resolve
    /// Conflict.
    bool offersKeep = false;
    bool offersResolveLater = false;
    bool offersResolveConflict = false;
    /// Keep Local is emphasised while the Local side is shown, Keep Server while the Server side
    /// is.
    bool emphasisesKeepLocal = false;
    bool emphasisesKeepServer = false;

    bool operator==(const ConflictView&) const = default;
};

[[nodiscard]] ConflictView conflictViewFor(ConflictState state, ConflictSide side);

} // namespace varnel
