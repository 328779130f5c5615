#pragma once

#include <QString>

namespace scrivlet {

// Whether a transaction-stream record comes before or after the change took effect.
enum class TransactionTime { before, after };

[[nodiscard]] QString toString(TransactionTime time);

// The history options of EditorState::apply.
struct ApplyOptions {
    bool addToUndoHistory = true;
    bool addToRedoHistory = false;
    bool operator==(const ApplyOptions&) const = default;
};

} // namespace scrivlet
