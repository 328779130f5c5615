/*
 * Runs a toolbar button that toggles one boolean text attribute and lights up when the selection
 * carries it. The lit state is worked out afresh from the start block's delta on each refresh and
 * transaction. With a collapsed selection there is no text to inspect for a fresh toggle, so a tap
 * records a pending value tied to that caret, which overrides the delta until a transaction or a
 * refresh at another selection drops it.
 */
#include "features/notes/presentation/widgets/editor/toolbar/format_button.h"

#include "editor_state/editor_state.h"
#include "extensions/command/text_transforms.h"

namespace varnel {

namespace {

// Absent attributes, a missing key and a non-boolean value all count as off.
bool hasFormat(const std::optional<scrivlet::Attributes>& attributes, const std::string& key)
{
    const scrivlet::Json* value = attributes ? attributes->find(key) : nullptr;
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

FormatButton::FormatButton(AppIcon icon, QString tooltip, QString attributeKey,
                           scrivlet::EditorState& editorState, QWidget* parent)
    : ToolbarIconButton(
          icon, [this] { onTap(); }, std::move(tooltip), editorState.timers(), parent),
      m_attributeKey(std::move(attributeKey)), m_editorState(editorState)
{
    // Each transaction (before and after it is applied) ends a pending toggle: typed text now
    // carries the format itself.
    connect(&editorState, &scrivlet::EditorState::transactionStream, this, [this] {
        _pendingToggles.clear();
        setActive(_isActive());
    });
    refresh();
}

bool FormatButton::_isActive() const
{
    const auto& selection = m_editorState.selection();
    if (!selection)
        return false;
    const auto block = m_editorState.getNodeAtPath(selection->start.path);
    const auto delta = block ? block->delta() : std::nullopt;
    if (!delta)
        return false;
    const std::string key = m_attributeKey.toStdString();
    if (!selection->isCollapsed()) {
        // Offsets as held, not ordered: only the start block is examined.
        const qint64 a = selection->start.offset;
        const qint64 b = selection->end.offset;
        bool overlapped = false;
        qint64 c = 0;
        for (const auto& op : *delta) {
            const qint64 length = scrivlet::textOperationLength(op);
            // Half-open overlap test: with runs of 5 and 3 characters and a selection from 5 to 8,
            // the first run fails 5 < 5 and only the second is checked. One overlapping run
            // without the format turns the button off.
            if (a < c + length && c < b) {
                if (!hasFormat(scrivlet::textOperationAttributes(op), key))
                    return false;
                overlapped = true;
            }
            c += length;
        }
        return overlapped;
    }
    // A pending value counts only at the caret where it was set.
    if (_pendingSelection == selection) {
        const auto pending = _pendingToggles.constFind(m_attributeKey);
        if (pending != _pendingToggles.cend())
            return *pending;
    }
    const qint64 offset = selection->start.offset;
    if (offset == 0)
        return false;
    qint64 c = 0;
    for (const auto& op : *delta) {
        const qint64 length = scrivlet::textOperationLength(op);
        // The caret takes the format of the character before it: at offset 5 between runs of 5 and
        // 3, the first run decides.
        if (c < offset && offset <= c + length)
            return hasFormat(scrivlet::textOperationAttributes(op), key);
        c += length;
    }
    return false;
}

void FormatButton::refresh()
{
    if (_pendingSelection != m_editorState.selection())
        _pendingToggles.clear();
    setActive(_isActive());
}

void FormatButton::onTap()
{
    const auto selection = m_editorState.selection();
    if (!selection)
        return;
    if (selection->isCollapsed()) {
        // Read before the pending value is stored, since _isActive() would otherwise return that
        // new value.
        const bool active = _isActive();
        _pendingSelection = selection;
        _pendingToggles.insert(m_attributeKey, !active);
        setActive(!active);
    }
    scrivlet::toggleAttribute(m_editorState, m_attributeKey.toStdString());
    m_editorState.setSelection(selection);
}

} // namespace varnel
