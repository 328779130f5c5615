#pragma once

#include "editor_state/editor_state_types.h"
#include "history/undo_manager.h"
#include "scrivlet/core/document.h"
#include "scrivlet/core/selection.h"
#include "scrivlet/core/selection_type.h"
#include "scrivlet/core/transaction.h"
#include "scrivlet/core/value_notifier.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace scrivlet {

class TimerSource;

// The live editing state of one open document: the document, the selection and why it last
// changed, whether editing is allowed, the style the next typed text takes and the undo history.
// Every change goes through apply(), which publishes (before, transaction, options) and
// (after, transaction, options) on transactionStream, synchronously and in that order.
class EditorState : public QObject
{
    Q_OBJECT

public:
    // `timers` drives the history seal timer and the uiEvent selection completion; default: the
    // system one.
    explicit EditorState(Document document, TimerSource* timers = nullptr,
                         QObject* parent = nullptr);
    ~EditorState() override;

    [[nodiscard]] Document& document() { return m_document; }
    [[nodiscard]] const Document& document() const { return m_document; }

    [[nodiscard]] PropertyValueNotifier<std::optional<Selection>>& selectionNotifier()
    {
        return m_selectionNotifier;
    }
    [[nodiscard]] const std::optional<Selection>& selection() const
    {
        return m_selectionNotifier.value();
    }
    // A different selection clears the toggled style; every assignment notifies.
    void setSelection(std::optional<Selection> selection);
    QFuture<void>
    updateSelectionWithReason(std::optional<Selection> selection,
                              SelectionUpdateReason reason = SelectionUpdateReason::transaction,
                              std::optional<QVariantMap> extraInfo = std::nullopt,
                              std::optional<SelectionType> customSelectionType = std::nullopt);

    [[nodiscard]] std::optional<SelectionType> selectionType() const { return m_selectionType; }
    void setSelectionType(std::optional<SelectionType> type) { m_selectionType = type; }
    [[nodiscard]] SelectionUpdateReason selectionUpdateReason() const { return m_reason; }
    [[nodiscard]] const std::optional<QVariantMap>& selectionExtraInfo() const
    {
        return m_selectionExtraInfo;
    }

    [[nodiscard]] ValueNotifier<bool>& editableNotifier() { return m_editableNotifier; }
    [[nodiscard]] bool editable() const { return m_editableNotifier.value(); }
    void setEditable(bool editable) { m_editableNotifier.setValue(editable); }

    [[nodiscard]] const Attributes& toggledStyle() const { return m_toggledStyle; }
    // Notified with a fresh copy of the toggled style on every updateToggledStyle.
    [[nodiscard]] PropertyValueNotifier<Attributes>& toggledStyleNotifier()
    {
        return m_toggledStyleNotifier;
    }
    void updateToggledStyle(const std::string& key, const Json& value);

    [[nodiscard]] bool sliceUpcomingAttributes() const { return m_sliceUpcomingAttributes; }
    void setSliceUpcomingAttributes(bool value);

    [[nodiscard]] UndoManager& undoManager() { return m_undoManager; }
    // The clock and timers this state was made with; views of its blocks take theirs from here.
    [[nodiscard]] TimerSource& timers() const { return *m_timers; }

    // A new transaction on this document, its before-selection the current selection.
    [[nodiscard]] Transaction transaction();
    // Applies `transaction` (see the class comment); ignored while not editable or disposed.
    // The returned future is finished when apply returns.
    QFuture<void> apply(Transaction& transaction, ApplyOptions options = {},
                        bool skipHistoryDebounce = false, bool withUpdateSelection = true);

    [[nodiscard]] NodePtr getNodeAtPath(const Path& path) const;
    // The selection with each end moved to the nearest existing position when its block is gone
    // (as apply does for an after-selection); none when the document is empty.
    [[nodiscard]] std::optional<Selection>
    existingSelection(const std::optional<Selection>& selection) const;
    // Edits applied without updating the selection may remove or replace the blocks it names:
    // afterwards this moves it to existing positions, offsets capped at their block's text.
    void keepSelectionInDocument();
    // Document-order nodes from the normalized start to end, reversed for a forward selection.
    [[nodiscard]] NodeList getNodesInSelection(const Selection& selection) const;
    // Deep copies of the top-most selected nodes, their first and last texts cut to the selection.
    [[nodiscard]] NodeList getSelectedNodes(const Selection& selection) const;

    // The view installs how "after the next frame" is reached; without one, the next event-loop
    // turn stands for it.
    void setAfterNextFrameScheduler(std::function<void(std::function<void()>)> scheduler);
    // Runs `callback` after the next frame through that scheduler.
    void scheduleAfterNextFrame(std::function<void()> callback);

    int addScrollViewScrolledListener(std::function<void()> listener);
    void removeScrollViewScrolledListener(int id);
    void notifyScrollViewScrolled();

    void setDocumentRules(std::vector<DocumentRule> rules) { m_rules = std::move(rules); }

    // Logical pixels the scroll service keeps the caret from the viewport edges.
    double autoScrollEdgeOffset = 220;
    bool showHeader = false;
    bool showFooter = false;
    // Block types whose text takes typed characters as they are (an application's code block):
    // in them no character trigger runs but the new-line ones. The view copies them from its
    // builders.
    QSet<QString> verbatimBlockTypes;

    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    void dispose();

Q_SIGNALS:
    // Emitted once, as dispose begins, while everything is still intact: what depends on this
    // state (popups over its editor) lets go of it here.
    void disposing();
    // The synchronous stream: two records per applied transaction; silent after dispose.
    void transactionStream(scrivlet::TransactionTime time, const scrivlet::Transaction& transaction,
                           scrivlet::ApplyOptions options);

private:
    [[nodiscard]] std::optional<Position> existingPosition(const Position& position) const;
    void applyOperation(const Operation& op);

    Document m_document;
    TimerSource* m_timers;
    PropertyValueNotifier<std::optional<Selection>> m_selectionNotifier;
    std::optional<SelectionType> m_selectionType;
    SelectionUpdateReason m_reason = SelectionUpdateReason::uiEvent;
    std::optional<QVariantMap> m_selectionExtraInfo;
    ValueNotifier<bool> m_editableNotifier{true};
    Attributes m_toggledStyle;
    PropertyValueNotifier<Attributes> m_toggledStyleNotifier;
    bool m_sliceUpcomingAttributes = true;
    UndoManager m_undoManager;
    std::function<void(std::function<void()>)> m_afterNextFrame;
    std::vector<std::pair<int, std::function<void()>>> m_scrollListeners;
    int m_nextScrollListenerId = 1;
    std::vector<DocumentRule> m_rules;
    std::vector<std::shared_ptr<QPromise<void>>> m_pendingSelectionCompletions;
    bool m_disposed = false;
};

} // namespace scrivlet
