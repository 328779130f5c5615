// The text-level calls of Transaction: small deltas buffered per node, folded on read.
#include "scrivlet/core/transaction.h"

#include "infra/pure/scrivlet_editor_log.h"

namespace scrivlet {

// Keeps each node's deltas in call order. m_composeIndex maps a node to its place in m_composeMap,
// so a second edit of the node joins the first instead of opening a new entry.
void Transaction::addDeltaToComposeMap(const NodePtr& node, const Delta& delta)
{
    auto it = m_composeIndex.constFind(node.get());
    if (it == m_composeIndex.constEnd()) {
        m_composeIndex.insert(node.get(), int(m_composeMap.size()));
        m_composeMap.emplace_back(node, std::vector<Delta>{delta});
    } else {
        m_composeMap[std::size_t(*it)].second.push_back(delta);
    }
}

void Transaction::compose() const
{
    // The buffer is emptied before anything is added, so a later read of the operations does not
    // fold the same edits again.
    auto buffer = std::move(m_composeMap);
    m_composeMap.clear();
    m_composeIndex.clear();
    auto* self = const_cast<Transaction*>(this);
    for (const auto& [node, deltas] : buffer) {
        const auto& parsed = node->deltaRef();
        if (!parsed)
            continue;
        // Each delta applies to the text left by the one before. On "abc", retain 1 and insert
        // "X", then retain 2 and insert "Y", gives "aXbc" and then "aXYbc".
        Delta text = deltas.empty() ? *parsed : parsed->compose(deltas.front());
        for (std::size_t i = 1; i < deltas.size(); ++i)
            text = text.compose(deltas[i]);
        // The text stays parsed: its JSON is written only when something reads it as JSON.
        Attributes attributes;
        attributes.setDelta("delta", std::make_shared<const Delta>(std::move(text)));
        // Taken from the node's present attributes, so the operation carries what is needed to
        // undo it. It must precede the next statement, which moves `attributes` away.
        Attributes old = invertAttributes(node->attributesRef(), attributes);
        self->add(
            std::make_shared<UpdateOperation>(node->path(), std::move(attributes), std::move(old)));
    }
}

void Transaction::insertText(const NodePtr& node, int index, const QString& text,
                             std::optional<Attributes> attributes, bool sliceAttributes,
                             std::optional<Attributes> toggledAttributes)
{
    // The node's parsed text, not a copy of it.
    const auto& delta = node->deltaRef();
    if (!delta)
        return;
    // An index equal to the length is valid and appends. Anything beyond is logged and dropped,
    // leaving the buffer and the after-selection as they were.
    if (index < 0 || index > delta->length()) {
        ScrivletEditorLog::editor().info(
            QStringLiteral("The index(%1) is out of range or negative.").arg(index));
        return;
    }
    Attributes resolved;
    // Attributes passed in win even when empty. Otherwise they are sliced from the text at
    // `index`, or left empty when slicing is off.
    if (attributes)
        resolved = *attributes;
    else if (sliceAttributes)
        resolved = delta->sliceAttributes(index).value_or(Attributes());
    // Applied last, so a toggled key overrides the same key from either source above.
    if (toggledAttributes) {
        for (const auto& [key, value] : toggledAttributes->items())
            resolved.set(key, value);
    }
    Delta change;
    change.retain(index);
    change.insert(text, std::move(resolved));
    addDeltaToComposeMap(node, change);
    // The caret lands behind the new text: index 3 with "ab" gives 5.
    setAfterSelection(Selection::collapsed(Position{node->path(), index + int(text.size())}));
}

void Transaction::insertTextDelta(const NodePtr& node, int index, const Delta& delta)
{
    if (!node->deltaRef())
        return;
    Delta change;
    change.retain(index);
    change.addAll(delta);
    addDeltaToComposeMap(node, change);
    setAfterSelection(Selection::collapsed(Position{node->path(), index + int(delta.length())}));
}

void Transaction::deleteText(const NodePtr& node, int index, int length)
{
    if (!node->deltaRef())
        return;
    Delta change;
    change.retain(index);
    change.remove(length);
    addDeltaToComposeMap(node, change);
    // The caret stays where the removed range began.
    setAfterSelection(Selection::collapsed(Position{node->path(), index}));
}

void Transaction::formatText(const NodePtr& node, int index, int length,
                             const Attributes& attributes)
{
    if (!node->deltaRef())
        return;
    Delta change;
    change.retain(index);
    change.retain(length, attributes);
    addDeltaToComposeMap(node, change);
    // Formatting moves no text, so the selection from before the transaction is kept; if none was
    // set, the after-selection becomes none.
    setAfterSelection(m_beforeSelection);
}

void Transaction::replaceText(const NodePtr& node, int index, int length, const QString& text,
                              std::optional<Attributes> attributes)
{
    const auto delta = node->delta();
    if (!delta)
        return;
    std::optional<Attributes> resolved = attributes;
    // Attributes are sought in order: those passed in, those sliced at `index`, those of the first
    // operation in the replaced range, and finally none.
    if (!resolved)
        resolved = delta->sliceAttributes(index);
    if (!resolved) {
        const Delta covered = delta->slice(index, index + length);
        if (!covered.isEmpty())
            resolved = textOperationAttributes(covered.operations().front());
    }
    Delta change;
    change.retain(index);
    change.remove(length);
    change.insert(text, resolved.value_or(Attributes()));
    addDeltaToComposeMap(node, change);
    // The caret depends on the new text, not on `length`: index 2 with "abcd" gives 6 however much
    // was removed.
    setAfterSelection(Selection::collapsed(Position{node->path(), index + int(text.size())}));
}

void Transaction::mergeText(const NodePtr& left, const NodePtr& right,
                            std::optional<int> leftOffset, int rightOffset)
{
    const auto leftDelta = left->delta();
    const auto rightDelta = right->delta();
    if (!leftDelta || !rightDelta)
        return;
    // Without an offset the whole left text is kept and the right text is appended.
    const int offset = leftOffset ? *leftOffset : int(leftDelta->length());
    Delta change;
    change.retain(offset);
    change.remove(leftDelta->length() - offset);
    // With left "Hello" cut at 3 and right "world" read from 1, the left node becomes "Helorld"
    // and the caret sits at the join, offset 3.
    change.addAll(rightDelta->slice(rightOffset));
    addDeltaToComposeMap(left, change);
    setAfterSelection(Selection::collapsed(Position{left->path(), offset}));
}

} // namespace scrivlet
