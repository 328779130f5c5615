/*
 * Records applied transactions as undo steps and turns popped steps back into transactions. Undo
 * and redo both go through EditorState::apply, which calls record, so the reverting transaction
 * lands on the other stack according to its ApplyOptions. The newest undo step stays open for
 * joining until it is sealed, usually by one timer that recorded edits restart.
 */
#include "history/undo_manager.h"

#include "editor_state/editor_state.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "scrivlet/core/transaction.h"

namespace scrivlet {

UndoManager::UndoManager(EditorState* editorState, TimerSource* timers)
    : editorState(editorState), m_timers(timers ? timers : &TimerSource::system())
{}

UndoManager::~UndoManager()
{
    // The timer callback captures `this`, so it must not fire after the manager is gone.
    cancelSealTimer();
}

void UndoManager::setTimerSource(TimerSource* timers)
{
    // The pending id belongs to the old source and has to be cancelled there before the pointer
    // changes.
    cancelSealTimer();
    m_timers = timers ? timers : &TimerSource::system();
}

HistoryItem& UndoManager::getUndoHistoryItem()
{
    HistoryItemPtr top = undoSteps.last();
    if (top && !top->sealed())
        return *top;
    // A redo also opens its step here; clearing then would discard the redo steps still to come.
    if (!m_redoing)
        redoSteps.clear();
    auto item = std::make_shared<HistoryItem>();
    undoSteps.push(item);
    return *item;
}

void UndoManager::undo()
{
    ScrivletEditorLog::editor().debug(QStringLiteral("undo"));
    if (!editorState)
        return;
    HistoryItemPtr item = undoSteps.pop();
    if (!item)
        return;
    Transaction transaction = item->toTransaction(*editorState);
    editorState->apply(transaction, ApplyOptions{false, true});
    cancelSealTimer();
    // With an open step on top, the next edit would join it and return early from
    // getUndoHistoryItem, leaving stale redo steps in place.
    sealTop();
}

void UndoManager::redo()
{
    ScrivletEditorLog::editor().debug(QStringLiteral("redo"));
    if (!editorState)
        return;
    HistoryItemPtr item = redoSteps.pop();
    if (!item)
        return;
    Transaction transaction = item->toTransaction(*editorState);
    // Set only around apply, because record runs inside that call.
    m_redoing = true;
    editorState->apply(transaction, ApplyOptions{true, false});
    m_redoing = false;
    cancelSealTimer();
    sealTop();
}

void UndoManager::record(const Transaction& transaction, ApplyOptions options,
                         bool skipHistoryDebounce)
{
    if (options.addToUndoHistory) {
        HistoryItem& item = getUndoHistoryItem();
        item.addAll(transaction.operations());
        // The first selection is kept while the after-selection is overwritten, so a joined step
        // spans its first to its last transaction.
        if (!item.beforeSelection && transaction.beforeSelection())
            item.beforeSelection = transaction.beforeSelection();
        item.afterSelection = transaction.afterSelection();
        if (skipHistoryDebounce && undoSteps.isNonEmpty()) {
            ScrivletEditorLog::editor().debug(QStringLiteral("Seal history item"));
            sealTop();
        } else {
            restartSealTimer();
        }
    } else if (options.addToRedoHistory) {
        // Undone steps never join: each undo pushes its own redo step.
        auto item = std::make_shared<HistoryItem>();
        item->addAll(transaction.operations());
        item->beforeSelection = transaction.beforeSelection();
        item->afterSelection = transaction.afterSelection();
        redoSteps.push(std::move(item));
    }
}

void UndoManager::cancelSealTimer()
{
    if (m_sealTimer) {
        m_timers->cancelTimer(m_sealTimer);
        m_sealTimer = 0;
    }
}

void UndoManager::sealTop()
{
    if (HistoryItemPtr top = undoSteps.last())
        top->seal();
}

void UndoManager::restartSealTimer()
{
    cancelSealTimer();
    m_sealTimer = m_timers->startTimer(sealDelayMs, [this] {
        m_sealTimer = 0;
        if (undoSteps.isNonEmpty()) {
            ScrivletEditorLog::editor().debug(QStringLiteral("Seal history item"));
            sealTop();
        }
    });
}

} // namespace scrivlet
