/*
 * Carries typed text from the platform into the document and the document's text back. attach
 * sends a value out and remembers it; updateEditingValue turns the platform's next value into a
 * change against the remembered one, and apply hands that change, in document form, to a callback.
 * The callbacks built by editorTextInputCallbacks ask the interceptors first, then run the on...
 * functions, which edit through transactions or commands. If a callback returns false, the former
 * value is restored on both sides. m_currentTextEditingValue ties this together: it is in platform
 * form and has to match what the platform holds.
 */
#include "extensions/input/text_input_service.h"

#include "editor_state/editor_state.h"
#include "extensions/character/inline_markdown.h"
#include "extensions/command/block_structure_commands.h"
#include "extensions/command/deletion_commands.h"
#include "extensions/command/selection_transform.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "infra/pure/debounce.h"
#include "infra/pure/scrivlet_editor_log.h"

namespace scrivlet {

namespace {

// updateEditingValue queues its work under this key and attach cancels by it, so both must use the
// same one.
const QString debounceKey = QStringLiteral("updateEditingValue");

QString actionText(TextInputAction action)
{
    return action == TextInputAction::newline ? QStringLiteral("TextInputAction.newline")
                                              : QStringLiteral("TextInputAction.done");
}

void logInput(const QString& message)
{
    ScrivletEditorLog::input().debug(message);
}

// Editing values and changes carry the whole text of their block: their text is built only for
// a log that records it.
bool inputLogged()
{
    return ScrivletEditorLog::input().isLoggable(ScrivletEditorLog::fineLevel);
}

Selection afterSelection(const Path& path, const TextSelection& selection)
{
    return {{path, selection.baseOffset}, {path, selection.extentOffset}};
}

// Turns a backquote that a finished composition left before the caret into inline code.
bool backquoteCheck(const TextEditingDeltaNonTextUpdate& update, EditorState& state)
{
    if (!update.composing.isCollapsed() || !update.selection.isCollapsed())
        return false;
    if (typesVerbatim(state))
        return false;
    const auto selection = state.selection();
    if (!selection || !selection->isCollapsed()) {
        logInput(QStringLiteral("selection is null or not collapsed"));
        return false;
    }
    const NodeList nodes = state.getNodesInSelection(*selection);
    if (nodes.empty()) {
        logInput(QStringLiteral("node is null"));
        return false;
    }
    const NodePtr node = nodes.front();
    const auto delta = node->delta();
    const int caret = selection->end.offset;
    const QString backquote = QStringLiteral("`");
    // The caret tests come first and short-circuit, so the character before the caret is looked up
    // only for an offset inside the text.
    if (!delta || caret <= 0 || caret > delta->length() ||
        delta->toPlainText().mid(delta->prevRunePosition(caret),
                                 caret - delta->prevRunePosition(caret)) != backquote) {
        logInput(QStringLiteral("last character is not backtick"));
        return false;
    }
    // The backquote is already in the text, but the check is asked as if the caret stood before
    // it: for "`code`" with the caret at 6 it gets offset 5.
    const auto [applicable, found] = checkSingleCharacterFormatShouldBeApplied(
        backquote, state, FormatStyleByWrappingWithSingleChar::code, selection->shift(-1));
    if (!applicable) {
        logInput(QStringLiteral("should not apply format"));
        return false;
    }
    // The closing backquote is removed in a transaction of its own, so the handler works on
    // "`code"; if the handler fails, undo() brings the backquote back.
    Transaction t = state.transaction();
    t.deleteText(node, caret - 1, 1);
    state.apply(t);
    if (handleFormatByWrappingWithSingleCharacter(backquote, state,
                                                  FormatStyleByWrappingWithSingleChar::code)) {
        state.setSliceUpcomingAttributes(false);
    } else {
        logInput(QStringLiteral("format failed"));
        state.undoManager().undo();
    }
    // True even when the format failed and was undone; onNonTextUpdate then skips its own caret
    // update.
    return true;
}

} // namespace

NonDeltaTextInputService::NonDeltaTextInputService(Callbacks callbacks, TextInputPlatform* platform)
    : TextInputService(std::move(callbacks)), m_platform(platform)
{}

void NonDeltaTextInputService::attach(const TextEditingValue& value,
                                      const TextInputConfiguration& configuration)
{
    // The value holds the whole text of the selected blocks: the platform's copy, a space longer,
    // is made only when it is to be sent.
    const PlatformOffsets offsets = toPlatformOffsets(value);
    // Counts the leading space, so a caret at the end of "abc" goes from 3 to 4 and still passes.
    // A selection beyond that returns early, with nothing sent and no state changed.
    const int length = int(value.text.size()) + 1;
    const auto& s = offsets.selection;
    if (s.baseOffset < 0 || s.extentOffset < 0 || s.baseOffset > length || s.extentOffset > length)
        return;
    // Nothing is sent when the platform already holds this value, as when the editor attaches
    // again after applying what was typed. The text is compared behind its leading space, so no
    // converted copy is built.
    if (m_currentTextEditingValue && m_currentTextEditingValue->selection == s &&
        m_currentTextEditingValue->composing == offsets.composing &&
        m_currentTextEditingValue->text.size() == length &&
        m_currentTextEditingValue->text.startsWith(QLatin1Char(' ')) &&
        QStringView(m_currentTextEditingValue->text).mid(1) == value.text) {
        // Shares its buffer with the old text that the next change will carry; apply recognises
        // the text by that buffer.
        m_attachedPlatformText = m_currentTextEditingValue->text;
        m_attachedDocumentText = value.text;
        return;
    }
    const TextEditingValue converted = toPlatformForm(value);
    m_attachedPlatformText = converted.text;
    m_attachedDocumentText = value.text;
    if ((!m_connection || !m_connection->isCurrent()) && m_platform)
        m_connection = m_platform->attach(this, configuration);
    // An update still waiting was worked out against the value being replaced here, so it is
    // dropped before the new state goes out.
    Debounce::cancel(debounceKey);
    if (m_connection) {
        m_connection->setEditingState(converted);
        m_connection->show();
    }
    m_currentTextEditingValue = converted;
    if (inputLogged())
        logInput(QStringLiteral("attach text editing value: ") + value.toString());
}

void NonDeltaTextInputService::updateCaretPosition(const QSizeF& size, const QPointF& origin,
                                                   const QRectF& caretRect)
{
    if (!m_connection)
        return;
    m_connection->setEditableSizeAndTransform(size, origin);
    m_connection->setCaretRect(caretRect);
    // The composing rect lies one caret height below the caret: a caret at y 10 with height 20
    // gives a rect starting at y 30.
    m_connection->setComposingRect(caretRect.translated(0, caretRect.height()));
}

// Forgets the value as well as the connection, so the next attach cannot take its unchanged-value
// shortcut and sends its text again.
void NonDeltaTextInputService::close()
{
    keepEditorFocusNotifier().reset();
    m_currentTextEditingValue.reset();
    m_attachedPlatformText.clear();
    m_attachedDocumentText.clear();
    m_composingTextRange.reset();
    if (m_connection)
        m_connection->close();
    m_connection.reset();
}

void NonDeltaTextInputService::updateEditingValue(const TextEditingValue& value)
{
    if (m_currentTextEditingValue == value)
        return;
    // The remembered value moves on only when the queued call runs, so a further update before
    // that is compared with the same base: from " a", first " ab" and then " abc", the second
    // gives "bc" as one insertion.
    const auto deltas = getTextEditingDeltas(m_currentTextEditingValue, value);
    Debounce::debounce(debounceKey, 0, [this, value, deltas] {
        const auto remembered = m_currentTextEditingValue;
        // Set before the callbacks run, so an attach made while they edit the document compares
        // with the text the platform already shows.
        m_currentTextEditingValue = value;
        if (!apply(deltas)) {
            // The change was refused, but the platform already holds the new text, so the former
            // state is both remembered again and sent back.
            m_currentTextEditingValue = remembered;
            if (m_connection && remembered)
                m_connection->setEditingState(*remembered);
        }
    });
}

// Later changes are still delivered after one is refused; the result is true only if all were
// accepted. A callback that is not set counts as a refusal.
bool NonDeltaTextInputService::apply(const std::vector<TextEditingDelta>& deltas)
{
    bool all = true;
    for (const auto& raw : deltas) {
        const QString& oldText =
            std::visit([](const auto& d) -> const QString& { return d.oldText; }, raw);
        // The same buffer and size prove the same text without comparing a whole block, and the
        // document form kept by attach is reused. A miss only costs a copy without the leading
        // space.
        const bool attached = oldText.constData() == m_attachedPlatformText.constData() &&
                              oldText.size() == m_attachedPlatformText.size();
        const TextEditingDelta delta =
            toDocumentForm(raw, attached ? &m_attachedDocumentText : nullptr);
        const TextRange composing = std::visit([](const auto& d) { return d.composing; }, delta);
        // A text change extends the composition from where it began: (3, 4) remembered and (4, 5)
        // reported give (3, 5). A non-text update replaces the range outright, also with the empty
        // one.
        if (std::holds_alternative<TextEditingDeltaNonTextUpdate>(delta))
            m_composingTextRange = composing;
        else if (m_composingTextRange && m_composingTextRange->start != -1 && composing.end != -1)
            m_composingTextRange = TextRange{m_composingTextRange->start, composing.end};
        else
            m_composingTextRange = composing;

        bool ok = false;
        if (const auto* d = std::get_if<TextEditingDeltaInsertion>(&delta))
            ok = m_callbacks.onInsert && m_callbacks.onInsert(*d);
        else if (const auto* d = std::get_if<TextEditingDeltaDeletion>(&delta))
            ok = m_callbacks.onDelete && m_callbacks.onDelete(*d);
        else if (const auto* d = std::get_if<TextEditingDeltaReplacement>(&delta))
            ok = m_callbacks.onReplace && m_callbacks.onReplace(*d);
        else if (const auto* d = std::get_if<TextEditingDeltaNonTextUpdate>(&delta))
            ok = m_callbacks.onNonTextUpdate && m_callbacks.onNonTextUpdate(*d);
        all = all && ok;
    }
    return all;
}

void NonDeltaTextInputService::performAction(TextInputAction action)
{
    ScrivletEditorLog::editor().debug(QStringLiteral("performAction: ") + actionText(action));
    if (m_callbacks.onPerformAction)
        m_callbacks.onPerformAction(action);
}

void NonDeltaTextInputService::performSelector(const QString& selectorName)
{
    ScrivletEditorLog::editor().debug(QStringLiteral("performSelector: ") + selectorName);
    if (!m_currentTextEditingValue || selectorName != QStringLiteral("deleteBackward:"))
        return;
    const TextEditingValue value = fromPlatformForm(*m_currentTextEditingValue);
    // The document form of the raw offsets, without clamping, so offset 0 is seen as the start.
    const TextSelection raw{m_currentTextEditingValue->selection.baseOffset - 1,
                            m_currentTextEditingValue->selection.extentOffset - 1};
    // A platform caret of 4 is raw 3 and deletes (2, 3). A platform caret of 1 is raw 0 and gives
    // (-1, 0), so the check below returns without deleting.
    const TextRange range = raw.isCollapsed() ? TextRange{raw.start() - 1, raw.end()}
                                              : TextRange{raw.start(), raw.end()};
    if (range.start < 0 || range.end < 0)
        return;
    const TextSelection selection{raw.baseOffset - 1, raw.extentOffset - 1};
    if (m_callbacks.onDelete)
        m_callbacks.onDelete(
            TextEditingDeltaDeletion{value.text, range, selection, TextRange::empty()});
}

std::optional<TextEditingValue>
textEditingValueOfSelection(const EditorState& editorState,
                            const std::optional<TextRange>& composing)
{
    const auto selection = editorState.selection();
    if (!selection)
        return std::nullopt;
    QStringList texts;
    for (const auto& node : editorState.getNodesInSelection(*selection)) {
        if (const auto delta = node->delta())
            texts << delta->toPlainText();
    }
    // An empty block still adds its empty text and so yields a value; nullopt means no selection,
    // or no selected block with a delta.
    if (texts.isEmpty())
        return std::nullopt;
    // A selection made backwards is reported with its earlier end as the base.
    const Selection n = selection->normalized();
    // One block's text is shared, not joined into a copy.
    return TextEditingValue{texts.size() == 1 ? texts.front() : texts.join(QLatin1Char('\n')),
                            {n.start.offset, n.end.offset},
                            composing.value_or(TextRange::empty())};
}

void onInsert(const TextEditingDeltaInsertion& insertion, EditorState& editorState,
              const std::vector<CharacterShortcutEvent>& characterShortcutEvents)
{
    if (inputLogged())
        logInput(QStringLiteral("onInsert: ") + toString(TextEditingDelta(insertion)));
    // Shortcuts wait for a collapsed composing range, so the interim text of a composition does
    // not set them off. A shortcut that runs takes the place of the insertion.
    if (insertion.composing.isCollapsed() &&
        executeCharacterShortcutEvent(editorState, insertion.textInserted,
                                      characterShortcutEvents)) {
        editorState.setSliceUpcomingAttributes(false);
        return;
    }
    auto selection = editorState.selection();
    if (!selection)
        return;
    if (!selection->isCollapsed())
        deleteSelection(editorState, *selection);
    // Read again because deleting may have moved the selection; the insertion needs a single
    // caret.
    selection = editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    const Selection n = selection->normalized();
    NodePtr node = editorState.getNodeAtPath(n.start.path);
    if (!node)
        return;
    const Attributes& toggled = editorState.toggledStyle();
    Transaction t = editorState.transaction();
    // The text goes in at the editor's own caret, not at insertionOffset; the platform's selection
    // only decides where the caret stands afterwards.
    t.insertText(node, n.start.offset, insertion.textInserted, std::nullopt,
                 editorState.sliceUpcomingAttributes(),
                 toggled.isEmpty() ? std::nullopt : std::optional<Attributes>(toggled));
    t.setAfterSelection(afterSelection(node->path(), insertion.selection));
    editorState.apply(t);
}

void onDelete(const TextEditingDeltaDeletion& deletion, EditorState& editorState)
{
    if (inputLogged())
        logInput(QStringLiteral("onDelete: ") + toString(TextEditingDelta(deletion)));
    const auto selection = editorState.selection();
    if (!selection)
        return;
    NodePtr node = editorState.getNodeAtPath(selection->start.path);
    // Inside one text block the platform's range is deleted. A valid composition takes this branch
    // even with a collapsed range, which keeps it away from the block commands below.
    if (selection->isSingle() && node && node->delta() &&
        (deletion.composing.isValid() || !deletion.deletedRange.isCollapsed())) {
        const NodePtr first = editorState.getNodesInSelection(*selection).front();
        Transaction t = editorState.transaction();
        t.deleteText(first, deletion.deletedRange.start,
                     deletion.deletedRange.end - deletion.deletedRange.start);
        t.setAfterSelection(afterSelection(first->path(), deletion.selection));
        editorState.apply(t);
        return;
    }
    // Reached for a selection over several blocks, a block without text, or a collapsed range such
    // as a backspace at the start of a block leaves. Backspace runs only if the conversion to a
    // paragraph was ignored.
    if (convertToParagraphCommand().execute(editorState) == KeyEventResult::ignored)
        (void)backspaceCommand().execute(editorState);
}

void onReplace(const TextEditingDeltaReplacement& replacement, EditorState& editorState,
               const std::vector<CharacterShortcutEvent>& characterShortcutEvents)
{
    if (inputLogged())
        logInput(QStringLiteral("onReplace: ") + toString(TextEditingDelta(replacement)));
    const auto selection = editorState.selection();
    if (!selection)
        return;
    if (selection->isSingle()) {
        if (executeCharacterShortcutEvent(editorState, replacement.replacementText,
                                          characterShortcutEvents))
            return;
        const NodeList nodes = editorState.getNodesInSelection(*selection);
        if (nodes.empty())
            return;
        const NodePtr node = nodes.front();
        Transaction t = editorState.transaction();
        // The platform names the range, which need not be the editor's selection: correcting "teh"
        // to "the" with the caret at its end arrives as (1, 3) and "he".
        t.replaceText(node, replacement.replacedRange.start,
                      replacement.replacedRange.end - replacement.replacedRange.start,
                      replacement.replacementText);
        t.setAfterSelection(afterSelection(node->path(), replacement.selection));
        editorState.apply(t);
        return;
    }
    // Over several blocks the replacement becomes a deletion followed by an insertion. The order
    // matters: onInsert reads the selection afresh and puts the text at the caret the deletion
    // left.
    deleteSelection(editorState, *selection);
    QString oldText = replacement.oldText;
    oldText.remove(replacement.replacedRange.start,
                   replacement.replacedRange.end - replacement.replacedRange.start);
    onInsert(TextEditingDeltaInsertion{oldText, replacement.replacementText,
                                       replacement.replacedRange.start, replacement.selection,
                                       replacement.composing},
             editorState, characterShortcutEvents);
}

void onNonTextUpdate(const TextEditingDeltaNonTextUpdate& update, EditorState& editorState)
{
    if (inputLogged())
        logInput(QStringLiteral("onNonTextUpdate: ") + toString(TextEditingDelta(update)));
    const auto remembered = editorState.selection();
    if (backquoteCheck(update, editorState))
        return;
    // The caret follows the platform only outside a composition: the range must be exactly (-1,
    // -1), so a collapsed (3, 3) does not pass. The offset is applied to the block where the
    // remembered selection starts.
    if (remembered && update.composing == TextRange::empty() && update.selection.isCollapsed())
        editorState.updateSelectionWithReason(
            Selection::collapsed({remembered->start.path, update.selection.start()}),
            SelectionUpdateReason::uiEvent);
}

void onPerformAction(TextInputAction action)
{
    logInput(QStringLiteral("onPerformAction: ") + actionText(action));
}

// The callbacks hold pointers to the state and to both lists, not copies: these must outlive the
// callbacks, and a change to a list takes effect at the next event.
TextInputService::Callbacks
editorTextInputCallbacks(EditorState& editorState,
                         const std::vector<CharacterShortcutEvent>* characterShortcutEvents,
                         const std::vector<ScrivletKeyboardServiceInterceptor*>* interceptors)
{
    EditorState* state = &editorState;
    // The first interceptor that takes the event, logged; null when none does.
    auto intercepted = [interceptors](const char* name, const auto& take) {
        if (!interceptors)
            return false;
        for (auto* interceptor : *interceptors) {
            if (interceptor && take(*interceptor)) {
                ScrivletEditorLog::input().info(
                    QStringLiteral("keyboard service ") + QString::fromUtf8(name) +
                    QStringLiteral(" - intercepted by interceptor: ") + interceptor->toString());
                return true;
            }
        }
        return false;
    };
    // Static because events() returns a reference to it, and the callbacks use that after this
    // function has returned.
    static const std::vector<CharacterShortcutEvent> none;
    auto events = [characterShortcutEvents]() -> const std::vector<CharacterShortcutEvent>& {
        return characterShortcutEvents ? *characterShortcutEvents : none;
    };
    TextInputService::Callbacks callbacks;
    callbacks.onInsert = [=](const TextEditingDeltaInsertion& d) {
        // Taking the event counts as a refusal: apply then returns false and updateEditingValue
        // sends the former text back to the platform. The other change callbacks below do the
        // same.
        if (intercepted("onInsert", [&](auto& i) { return i.interceptInsert(d, *state); }))
            return false;
        onInsert(d, *state, events());
        return true;
    };
    callbacks.onDelete = [=](const TextEditingDeltaDeletion& d) {
        if (intercepted("onDelete", [&](auto& i) { return i.interceptDelete(d, *state); }))
            return false;
        onDelete(d, *state);
        return true;
    };
    callbacks.onReplace = [=](const TextEditingDeltaReplacement& d) {
        if (intercepted("onReplace", [&](auto& i) { return i.interceptReplace(d, *state); }))
            return false;
        onReplace(d, *state, events());
        return true;
    };
    callbacks.onNonTextUpdate = [=](const TextEditingDeltaNonTextUpdate& d) {
        if (intercepted("onNonTextUpdate",
                        [&](auto& i) { return i.interceptNonTextUpdate(d, *state); }))
            return false;
        onNonTextUpdate(d, *state);
        return true;
    };
    callbacks.onPerformAction = [=](TextInputAction a) {
        if (intercepted("onPerformAction",
                        [&](auto& i) { return i.interceptPerformAction(a, *state); }))
            return;
        onPerformAction(a);
    };
    return callbacks;
}

} // namespace scrivlet
