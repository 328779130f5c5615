/*
 * Carries out edits and selection changes on one open document. A transaction enters through
 * apply, which announces it on the stream, changes the document one operation at a time, announces
 * it again, queues the document rules, hands it to the undo manager and, if asked, moves the
 * selection. Selection changes from there, from updateSelectionWithReason and from
 * keepSelectionInDocument end in setSelection. Positions are paths, so one whose block may be gone
 * is first mapped to a live place by existingPosition. After dispose, apply does nothing and the
 * futures still pending have been finished.
 */
#include "editor_state/editor_state.h"

#include "infra/pure/scrivlet_editor_log.h"
#include "infra/pure/timer_source.h"

#include <QPointer>
#include <QPromise>

namespace scrivlet {

namespace {
QFuture<void> finishedFuture()
{
    // Shared: a finished future never changes, and apply runs on every keystroke.
    static const QFuture<void> finished = [] {
        QPromise<void> promise;
        promise.start();
        promise.finish();
        return promise.future();
    }();
    return finished;
}

// Follows the last child level by level, which gives the node that comes last in document order
// within the subtree; a leaf returns itself.
NodePtr lastDescendant(NodePtr node)
{
    while (!node->children().empty())
        node = node->children().back();
    return node;
}

// The walk starts at the parent, so a node does not count as its own ancestor.
bool isAncestor(const Node* ancestor, const Node* node)
{
    for (const Node* p = node->parent(); p; p = p->parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}
} // namespace

// m_timers is declared before m_undoManager in the class and so is already set, null replaced by
// the system source, when the undo manager receives it. Keep that declaration order.
EditorState::EditorState(Document document, TimerSource* timers, QObject* parent)
    : QObject(parent), m_document(std::move(document)),
      m_timers(timers ? timers : &TimerSource::system()), m_undoManager(this, m_timers)
{}

EditorState::~EditorState()
{
    // Runs in the destructor's body, while the members are still alive for whoever listens to
    // disposing.
    if (!m_disposed)
        dispose();
}

void EditorState::setSelection(std::optional<Selection> selection)
{
    // Compared before setValue, while the notifier still holds the old selection.
    if (selection != m_selectionNotifier.value())
        m_toggledStyle.clear();
    // Set ahead of the notification, so listeners of the selection already see the flag switched
    // back on.
    setSliceUpcomingAttributes(true);
    m_selectionNotifier.setValue(std::move(selection));
}

// A uiEvent gets a future that finishes after the next frame, or on a zero timer when no frame
// scheduler is installed; other reasons get one that is already finished. Without a custom type, a
// uiEvent resets the selection type to inline, whereas other reasons leave the current type alone.
QFuture<void> EditorState::updateSelectionWithReason(std::optional<Selection> selection,
                                                     SelectionUpdateReason reason,
                                                     std::optional<QVariantMap> extraInfo,
                                                     std::optional<SelectionType> customType)
{
    QFuture<void> completion;
    if (reason == SelectionUpdateReason::uiEvent) {
        m_selectionType = customType ? *customType : SelectionType::inline_;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        completion = promise->future();
        // Kept in the list so that dispose can finish the promise if the callback has not run by
        // then.
        m_pendingSelectionCompletions.push_back(promise);
        QPointer<EditorState> self(this);
        auto finish = [self, promise] {
            if (!self)
                return;
            // Erasing nothing means dispose has already taken the promise and finished it, so it
            // is not finished a second time.
            if (std::erase(self->m_pendingSelectionCompletions, promise) > 0)
                promise->finish();
        };
        if (m_afterNextFrame)
            m_afterNextFrame(finish);
        else
            m_timers->startTimer(0, finish);
    } else {
        if (customType)
            m_selectionType = customType;
        completion = finishedFuture();
    }
    // Type, extra info and reason are stored before setSelection, because its listeners may read
    // them and must find the values that belong to the new selection.
    m_selectionExtraInfo = std::move(extraInfo);
    m_reason = reason;
    setSelection(std::move(selection));
    return completion;
}

void EditorState::updateToggledStyle(const std::string& key, const Json& value)
{
    m_toggledStyle.set(key, value);
    m_toggledStyleNotifier.setValue(m_toggledStyle);
}

void EditorState::setSliceUpcomingAttributes(bool value)
{
    // Logged only on a change, since setSelection calls this with true every time.
    if (value != m_sliceUpcomingAttributes)
        ScrivletEditorLog::input().debug(
            QStringLiteral("sliceUpcomingAttributes: ") +
            (value ? QStringLiteral("true") : QStringLiteral("false")));
    m_sliceUpcomingAttributes = value;
}

Transaction EditorState::transaction()
{
    Transaction transaction(m_document);
    transaction.setBeforeSelection(selection());
    return transaction;
}

QFuture<void> EditorState::apply(Transaction& transaction, ApplyOptions options,
                                 bool skipHistoryDebounce, bool withUpdateSelection)
{
    // A refused transaction emits nothing on the stream and leaves no history, yet the caller
    // still gets a finished future to wait on.
    if (m_disposed || !editable())
        return finishedFuture();

    // Read ahead of the first emission, so the listeners for `before` get a transaction whose
    // buffered text is already in its operations.
    const auto& operations = transaction.operations(); // folds buffered text
    Q_EMIT transactionStream(TransactionTime::before, transaction, options);

    auto& log = ScrivletEditorLog::editor();
    for (const auto& op : operations) {
        // Checked first to spare the JSON dump of each operation when fine logging is off.
        if (log.isLoggable(ScrivletEditorLog::fineLevel))
            log.debug(QStringLiteral("apply op (local): ") +
                      QString::fromStdString(op->toJson().dump()));
        applyOperation(*op);
    }

    Q_EMIT transactionStream(TransactionTime::after, transaction, options);

    // The rules run from the event loop, after the history and selection steps below are done.
    // They get a copy because the caller's transaction may no longer exist by then, and the state
    // may have been disposed in between.
    if (!m_rules.empty()) {
        QPointer<EditorState> self(this);
        Transaction copy = transaction;
        QMetaObject::invokeMethod(
            this,
            [self, copy] {
                if (!self || self->m_disposed)
                    return;
                for (const auto& rule : self->m_rules)
                    rule(*self, copy);
            },
            Qt::QueuedConnection);
    }

    m_undoManager.record(transaction, options, skipHistoryDebounce);

    if (withUpdateSelection) {
        m_reason = SelectionUpdateReason::transaction;
        m_selectionType = transaction.selectionType;
        // Extra info from an earlier change stays in place when the transaction brings none.
        if (transaction.selectionExtraInfo)
            m_selectionExtraInfo = transaction.selectionExtraInfo;
        // The after-selection may name a block that the operations removed, so it is mapped to
        // existing positions first; an empty result clears the selection.
        setSelection(existingSelection(transaction.afterSelection()));
    }
    return finishedFuture();
}

void EditorState::applyOperation(const Operation& op)
{
    switch (op.kind()) {
    case OperationKind::Insert:
        m_document.insert(op.path(), static_cast<const InsertOperation&>(op).nodes());
        break;
    case OperationKind::Update: {
        const auto& update = static_cast<const UpdateOperation&>(op);
        if (update.attributes() == update.oldAttributes())
            break;
        // An update whose path leads to no node is skipped.
        if (NodePtr node = m_document.nodeAtPath(op.path()))
            node->updateAttributes(update.attributes());
        break;
    }
    case OperationKind::Delete: {
        const auto& nodes = static_cast<const DeleteOperation&>(op).nodes();
        // An empty path is the root, which is not deleted.
        if (op.path().isEmpty() || nodes.empty())
            break;
        NodeList doomed;
        doomed.reserve(nodes.size());
        // The operation's own nodes supply only the count; what gets removed is looked up in the
        // live document. With path [2] and three nodes, the siblings at 2, 3 and 4 are collected,
        // or fewer if the siblings run out. Collecting comes before unlinking because the walk
        // depends on next().
        for (NodePtr node = m_document.nodeAtPath(op.path()); node && doomed.size() < nodes.size();
             node = node->next())
            doomed.push_back(node);
        // Last first: removing a vector's tail keeps the remaining siblings' indexes valid, so a
        // deletion of a whole table's cells stays linear.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            (*it)->unlink();
        break;
    }
    }
}

std::optional<Position> EditorState::existingPosition(const Position& position) const
{
    // The offset is passed through unchecked here; keepSelectionInDocument caps it afterwards.
    if (m_document.nodeAtPath(position.path))
        return position;
    // The end of the block before the position in document order.
    for (Path p = position.path; !p.isEmpty(); p = p.parent()) {
        // Climbs until a parent exists. For a lost [3, 1] in a document with two top blocks, [3]
        // is missing too, so the next round looks at the root: min(3, 2) - 1 = 1, and the position
        // becomes the end of the last descendant of block 1.
        NodePtr parent = m_document.nodeAtPath(p.parent());
        if (!parent)
            continue;
        const int count = int(parent->children().size());
        const int before = std::min(p.last(), count) - 1;
        NodePtr previous;
        if (before >= 0)
            previous = lastDescendant(parent->children()[std::size_t(before)]);
        else if (parent != m_document.root())
            previous = parent;
        if (previous) {
            const auto delta = previous->delta();
            // A block without text takes offset 0.
            return Position{previous->path(), delta ? int(delta->length()) : 0};
        }
        break;
    }
    // Nothing precedes it: the start of the first block.
    const auto& top = m_document.root()->children();
    if (top.empty())
        return std::nullopt;
    return Position{top.front()->path(), 0};
}

std::optional<Selection>
EditorState::existingSelection(const std::optional<Selection>& selection) const
{
    if (!selection)
        return std::nullopt;
    auto start = existingPosition(selection->start);
    auto end = existingPosition(selection->end);
    if (!start || !end)
        return std::nullopt;
    return Selection{*start, *end};
}

void EditorState::keepSelectionInDocument()
{
    const auto& current = selection();
    if (!current)
        return;
    auto kept = existingSelection(current);
    if (kept) {
        // Mapping keeps the offset of a block that still exists, though its text may have become
        // shorter: offset 12 in a text of length 5 becomes 5.
        for (Position* position : {&kept->start, &kept->end}) {
            const NodePtr node = m_document.nodeAtPath(position->path);
            const auto delta = node ? node->delta() : std::nullopt;
            if (delta && position->offset > delta->length())
                position->offset = int(delta->length());
        }
    }
    // An unaffected selection is not set again, which spares its listeners a notification and
    // keeps the toggled style and the update reason.
    if (kept != current)
        updateSelectionWithReason(kept);
}

NodePtr EditorState::getNodeAtPath(const Path& path) const
{
    return m_document.nodeAtPath(path);
}

NodeList EditorState::getNodesInSelection(const Selection& selection) const
{
    const Selection n = selection.normalized();
    NodePtr start = m_document.nodeAtPath(n.start.path);
    NodePtr end = m_document.nodeAtPath(n.end.path);
    // If either end leads to no node, the result is an empty list.
    if (!start || !end)
        return {};
    NodeList nodes = NodeIterator(start, end).toList();
    if (selection.isForward())
        std::reverse(nodes.begin(), nodes.end());
    return nodes;
}

NodeList EditorState::getSelectedNodes(const Selection& selection) const
{
    NodeList kept;
    for (const auto& node : getNodesInSelection(selection)) {
        // A node with a kept ancestor is dropped, because the ancestor's deep copy already
        // contains it.
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const NodePtr& k) {
            return isAncestor(k.get(), node.get());
        });
        if (!covered)
            kept.push_back(node);
    }
    // The texts are cut on copies, so the document itself stays unchanged.
    NodeList copies;
    for (const auto& node : kept)
        copies.push_back(node->copyWith());
    if (copies.empty())
        return copies;
    const Selection n = selection.normalized();
    if (auto delta = copies.front()->delta()) {
        // Within one block both ends are cut at once: offsets 2 to 5 of "Hello world" leave "llo".
        // Otherwise this text only loses what precedes the start.
        const Delta cut = selection.isSingle() ? delta->slice(n.start.offset, n.end.offset)
                                               : delta->slice(n.start.offset);
        copies.front()->updateAttributes(Attributes{{"delta", cut.toJson()}});
    }
    NodePtr last = lastDescendant(copies.back());
    if (!selection.isSingle()) {
        if (auto delta = last->delta())
            last->updateAttributes(Attributes{{"delta", delta->slice(0, n.end.offset).toJson()}});
    }
    return copies;
}

void EditorState::setAfterNextFrameScheduler(std::function<void(std::function<void()>)> scheduler)
{
    m_afterNextFrame = std::move(scheduler);
}

void EditorState::scheduleAfterNextFrame(std::function<void()> callback)
{
    if (m_afterNextFrame)
        m_afterNextFrame(std::move(callback));
    else
        m_timers->startTimer(0, std::move(callback));
}

int EditorState::addScrollViewScrolledListener(std::function<void()> listener)
{
    // Ids count up and are not reused, so removing the same id twice cannot hit a later listener.
    const int id = m_nextScrollListenerId++;
    m_scrollListeners.emplace_back(id, std::move(listener));
    return id;
}

void EditorState::removeScrollViewScrolledListener(int id)
{
    std::erase_if(m_scrollListeners, [id](const auto& entry) { return entry.first == id; });
}

void EditorState::notifyScrollViewScrolled()
{
    const auto listeners = m_scrollListeners; // a listener may remove itself
    // Since the round works on the copy, a listener removed by another one during it is still
    // called this time.
    for (const auto& [id, listener] : listeners)
        listener();
}

void EditorState::dispose()
{
    if (m_disposed)
        return;
    Q_EMIT disposing();
    // Set after the signal, so its receivers still find a working state, but before the teardown,
    // so that an apply arriving during it returns at once.
    m_disposed = true;
    m_undoManager.cancelSealTimer();
    m_document.dispose();
    m_selectionNotifier.dispose();
    m_toggledStyleNotifier.dispose();
    m_editableNotifier.dispose();
    m_rules.clear();
    m_scrollListeners.clear();
    // Nothing awaiting a selection change may hang once the state is gone.
    for (const auto& promise : std::exchange(m_pendingSelectionCompletions, {}))
        promise->finish();
}

} // namespace scrivlet
