#pragma once

#include "editor_state/editor_state_types.h"
#include "history/fixed_size_stack.h"
#include "infra/pure/timer_source.h"

namespace scrivlet {

class EditorState;
class Transaction;

// The undo and redo history of one editor state. Transactions applied less than 50 ms apart
// join one step; a step is sealed by the 50 ms timer, by skipHistoryDebounce, and at once after
// every undo and redo. Opening a new step from an edit (not a redo) clears the redo steps, so a
// redo never lands on text that changed after its undo.
class UndoManager
{
public:
    static constexpr int sealDelayMs = 50;

    explicit UndoManager(EditorState* editorState = nullptr, TimerSource* timers = nullptr);
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    FixedSizeStack undoSteps;
    FixedSizeStack redoSteps;
    EditorState* editorState = nullptr;

    // The step the next transaction goes into (the open top step, or a new one).
    HistoryItem& getUndoHistoryItem();
    void undo();
    void redo();

    // Called by EditorState::apply once the operations took effect.
    void record(const Transaction& transaction, ApplyOptions options, bool skipHistoryDebounce);
    void cancelSealTimer();
    void setTimerSource(TimerSource* timers);

private:
    void sealTop();
    void restartSealTimer();

    TimerSource* m_timers;
    TimerSource::TimerId m_sealTimer = 0;
    bool m_redoing = false;
};

} // namespace scrivlet
