/*
 * Routes the key, input-method and focus events of one editor to its shortcut commands or to the
 * text-input connection. A key press first walks the command list; if no command handles it and it
 * carries a printable character, it is typed through the platform bridge. Each selection change
 * that is not flagged otherwise attaches the selected text again, or closes the input when there
 * is no selection. The dispatch flag ties the two paths together: it is off while text is being
 * composed, so that commands leave those keys alone.
 */
#include "service/desktop_keyboard_service.h"

#include "editor/block_component/block_component_widget.h"
#include "editor_state/editor_state.h"
#include "extensions/keyboard/hardware_keyboard.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/services/selectable_mixin.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "service/editor_service.h"
#include "service/key_event_translation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

namespace scrivlet {

namespace {

// Registering and unregistering the tap interceptor must use this same key, or the old entry would
// stay behind with a dangling `this`.
const QString interceptorKey = QStringLiteral("keyboard");

void logEditor(const QString& message)
{
    ScrivletEditorLog::editor().debug(message);
}

QString selectionText(const std::optional<Selection>& selection)
{
    return selection ? selection->toString() : QStringLiteral("null");
}

// The modifiers of the key press whose text is being typed, while one is. Triggers that ask
// whether Shift is held (Shift+Enter is a line break, not a new block) get the very key's state.
std::optional<Qt::KeyboardModifiers> g_typingModifiers;

// Installed by the constructor as the source of the Shift state. Outside a typed key press it
// falls back to the live keyboard state.
bool shiftHeld()
{
    return g_typingModifiers.value_or(QGuiApplication::keyboardModifiers())
        .testFlag(Qt::ShiftModifier);
}

// Whether `text` (one typed character, a surrogate pair whole) is something text input takes: a
// printable character or the line feed of Enter.
bool isTypable(const QString& text)
{
    if (text == QStringLiteral("\n"))
        return true;
    // The two halves are joined before the test, since a lone surrogate is not printable. For
    // example 0xD83D and 0xDE00 give U+1F600.
    const char32_t first = text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(text[0], text[1])
                               : char32_t(text[0].unicode());
    // Control characters such as Tab or Escape are not printable, so they never become text here.
    return QChar::isPrint(first);
}

} // namespace

// The focus widget is also the QObject parent, so deleting it deletes this service. The text-input
// service is given pointers to m_platform and m_interceptors; both are declared before it and
// therefore outlive it.
DesktopKeyboardService::DesktopKeyboardService(
    EditorState& editorState, QWidget* focusWidget,
    const std::vector<CommandShortcutEvent>* commands,
    const std::vector<CharacterShortcutEvent>* characters)
    : QObject(focusWidget), m_editorState(editorState), m_focusWidget(focusWidget),
      m_commands(commands), m_characters(characters), m_platform(focusWidget)
{
    m_selectionListener =
        m_editorState.selectionNotifier().addListener([this] { onSelectionChanged(); });
    registerGestureInterceptor();
    m_textInputService = std::make_unique<NonDeltaTextInputService>(
        editorTextInputCallbacks(m_editorState, m_characters, &m_interceptors), &m_platform);
    m_platform.caretRectProvider = [this] { return caretRectInWidget(); };
    m_keepFocusListener =
        keepEditorFocusNotifier().addListener([this] { onKeepEditorFocusChanged(); });
    setShiftHeldSource(shiftHeld);
}

// Everything registered elsewhere captures `this` and has to be withdrawn here. The remembered
// selection service may have been replaced and destroyed meanwhile, so its pointer is only
// compared with the current one and never dereferenced.
DesktopKeyboardService::~DesktopKeyboardService()
{
    m_editorState.selectionNotifier().removeListener(m_selectionListener);
    EditorService& service = EditorService::of(m_editorState);
    if (m_interceptorTarget && service.hasSelectionService() &&
        &service.selectionService() == m_interceptorTarget)
        service.selectionService().unregisterGestureInterceptor(interceptorKey);
    keepEditorFocusNotifier().removeListener(m_keepFocusListener);
    m_platform.caretRectProvider = {};
}

void DesktopKeyboardService::registerGestureInterceptor()
{
    // The selection service may be mounted after this service, or replaced; register with the
    // one that is there.
    EditorService& service = EditorService::of(m_editorState);
    // Called at construction, on focus and on selection changes. The comparison keeps repeated
    // calls from adding a second interceptor to the same selection service.
    if (!service.hasSelectionService() || &service.selectionService() == m_interceptorTarget)
        return;
    m_interceptorTarget = &service.selectionService();
    // This interceptor never refuses a tap. It uses the moment before the tap is handled to take
    // the focus and close the input, so a composition in progress does not carry over to the new
    // caret, and its underline is refreshed.
    service.selectionService().registerGestureInterceptor({interceptorKey, [this](const QPointF&) {
                                                               m_dispatchEnabled = true;
                                                               requestFocus();
                                                               m_textInputService->close();
                                                               updateComposingUnderline();
                                                               return true;
                                                           }});
}

KeyEventResult DesktopKeyboardService::onKeyEvent(const ScrivletKeyEvent& event)
{
    // Releases, and all keys during a composition, run no command. Only a composing range equal to
    // the empty one gives ignored; a real range, or none at all, gives skipRemainingHandlers,
    // which keyPress reports as consumed.
    if (event.type == KeyEventType::up || !m_dispatchEnabled) {
        const auto composing = m_textInputService->composingTextRange();
        return composing == TextRange::empty() ? KeyEventResult::ignored
                                               : KeyEventResult::skipRemainingHandlers;
    }
    if (!m_commands)
        return KeyEventResult::ignored;
    // List order is priority. A command that answers ignored does not end the walk, so a later
    // command bound to the same key still gets its chance.
    for (const auto& command : *m_commands) {
        if (!command.canRespondToKeyEvent(event))
            continue;
        const KeyEventResult result = command.execute(m_editorState);
        if (result == KeyEventResult::handled) {
            ScrivletEditorLog::keyboard().debug(
                QStringLiteral("keyboard service - handled by command shortcut event: ") +
                command.toString());
            return result;
        }
        if (result == KeyEventResult::skipRemainingHandlers) {
            ScrivletEditorLog::keyboard().debug(
                QStringLiteral("keyboard service - skip by command shortcut event: ") +
                command.toString());
            return result;
        }
    }
    return KeyEventResult::ignored;
}

bool DesktopKeyboardService::keyPress(QKeyEvent* event)
{
    const ScrivletKeyEvent keyEvent = toScrivletKeyEvent(*event);
    const KeyEventResult result = onKeyEvent(keyEvent);
    if (result == KeyEventResult::handled) {
        // A key handled by a command ends a half-typed pair, so the waiting half cannot join a
        // character typed later.
        m_pendingHighSurrogate.reset();
        return true;
    }
    // Left to text input: a typed character becomes a new editing value for the bridge. The
    // input is multi-line, so Enter types its line feed too, and the character triggers decide
    // what it does (a new block, a list item, a line break with Shift).
    QString text = typesCharacter(keyEvent) ? keyEvent.character : QString();
    // A character outside the Basic Multilingual Plane may arrive as two key presses, one per
    // half of its surrogate pair: the first half waits for the second.
    const std::optional<QChar> high = std::exchange(m_pendingHighSurrogate, std::nullopt);
    if (text.size() == 1 && text[0].isHighSurrogate()) {
        // Reported as consumed although nothing is typed yet. If the next press is not the
        // matching low half, the exchange above has already dropped this one.
        m_pendingHighSurrogate = text[0];
        return true;
    }
    // A low half that follows its high half becomes one two-unit string. Without a high half the
    // text becomes empty and nothing is typed.
    if (text.size() == 1 && text[0].isLowSurrogate())
        text = high ? QString(*high) + text : QString();
    if (!text.isEmpty() && isTypable(text) && m_editorState.editable()) {
        // A tap or a focus loss may have closed the connection while the selection stayed, so it
        // is opened again on the first typed character.
        if (!m_platform.hasConnection())
            attachTextInputService();
        const auto selection = m_editorState.selection();
        const bool acrossBlocks = selection && !selection->isSingle();
        // Set only around typeText, so that character triggers running inside it see this key's
        // Shift state. Left set, it would hide the live keyboard state from later queries.
        g_typingModifiers = event->modifiers();
        const bool typed = m_platform.typeText(text, acrossBlocks);
        g_typingModifiers.reset();
        if (typed)
            return true;
    }
    // Skipped keys still reach text input but no further handler.
    return result == KeyEventResult::skipRemainingHandlers;
}

// Only asks whether a key is bound and runs no command. Once the override is accepted, Qt delivers
// the key as an ordinary key press, and keyPress does the work.
bool DesktopKeyboardService::shortcutOverride(QKeyEvent* event)
{
    const ScrivletKeyEvent keyEvent = toScrivletKeyEvent(*event);
    bool bound = typesCharacter(keyEvent);
    if (!bound && m_commands && m_shortcutsEnabled) {
        bound = std::any_of(m_commands->begin(), m_commands->end(), [&](const auto& command) {
            return command.canRespondToKeyEvent(keyEvent);
        });
    }
    if (bound)
        event->accept();
    return bound;
}

void DesktopKeyboardService::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_editorState.editable()) {
        event->ignore();
        return;
    }
    if (!m_platform.hasConnection())
        attachTextInputService();
    if (m_platform.inputMethodEvent(*event))
        event->accept();
    else
        event->ignore();
    // Runs after the platform has processed the event, because the composing range read there is
    // the one the event produced.
    updateComposingUnderline();
}

void DesktopKeyboardService::updateComposingUnderline()
{
    // The editing value of a selection inside one block is that block's text, so the composing
    // range counts in the block's offsets.
    std::optional<std::pair<int, int>> range;
    BlockComponentWidget* view = nullptr;
    const auto composing = m_textInputService->composingTextRange();
    const auto selection = m_editorState.selection();
    // With no composition, a collapsed range or a selection across blocks, view stays null. The
    // code below then only clears the old underline.
    if (composing && composing->isValid() && !composing->isCollapsed() && selection &&
        selection->isSingle()) {
        const NodePtr node = m_editorState.getNodeAtPath(selection->start.path);
        view = node ? EditorService::of(m_editorState).viewOf(node.get()) : nullptr;
        range = std::pair{composing->start, composing->end};
    }
    // The view underlined last is cleared when the composition moves to another block or ends;
    // otherwise two blocks could show an underline at once.
    if (m_composingView && m_composingView != view)
        m_composingView->setComposingRange(std::nullopt);
    if (view)
        view->setComposingRange(range);
    m_composingView = view;
}

QVariant DesktopKeyboardService::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return m_platform.inputMethodQuery(query);
}

void DesktopKeyboardService::focusIn()
{
    registerGestureInterceptor();
    logEditor(QStringLiteral("keyboard service - focus changed: true}"));
}

void DesktopKeyboardService::focusOut()
{
    logEditor(QStringLiteral("keyboard service - focus changed: false}"));
    // While a popup asks for the focus to be kept, neither the selection nor the input connection
    // is touched, so editing can go on afterwards.
    if (keepEditorFocusNotifier().shouldKeepFocus())
        return;
    // The selection is dropped only when another widget of this application has taken the focus.
    // It stays when no widget has it, as when the window is deactivated, or when the focus went to
    // the direct parent. The input is closed in all these cases.
    QWidget* focused = QApplication::focusWidget();
    if (focused && m_focusWidget && focused != m_focusWidget &&
        m_focusWidget->parentWidget() != focused)
        m_editorState.updateSelectionWithReason(std::nullopt);
    m_textInputService->close();
}

void DesktopKeyboardService::enable()
{
    requestFocus();
}

void DesktopKeyboardService::disable()
{
    // Does nothing when the focus is elsewhere, so another widget does not lose it.
    if (m_focusWidget && m_focusWidget->hasFocus())
        m_focusWidget->clearFocus();
}

void DesktopKeyboardService::closeKeyboard()
{
    m_textInputService->close();
}

void DesktopKeyboardService::onSelectionChanged()
{
    // A flagged update returns before anything else, leaving the connection, the dispatch flag and
    // the focus as they were.
    const auto& extra = m_editorState.selectionExtraInfo();
    if (extra && extra->value(QStringLiteral("selectionExtraInfoDoNotAttachTextService")).toBool())
        return;
    registerGestureInterceptor();
    m_dispatchEnabled = true;
    const auto selection = m_editorState.selection();
    if (!selection) {
        m_textInputService->close();
        updateComposingUnderline();
        return;
    }
    // The attach comes first because the caret position is sent through the connection it sets up.
    attachTextInputService();
    updateCaretPosition();
    updateComposingUnderline();
    // Only a change made through the user interface takes the focus; a change by a transaction
    // must not pull it away from another widget.
    if (m_editorState.selectionUpdateReason() == SelectionUpdateReason::uiEvent) {
        requestFocus();
        logEditor(QStringLiteral("keyboard service - request focus"));
    } else {
        logEditor(QStringLiteral("keyboard service - selection changed: ") +
                  selectionText(selection));
    }
}

void DesktopKeyboardService::attachTextInputService()
{
    // The current composing range is passed on, so attaching again in the middle of a composition
    // does not end it.
    const auto value =
        textEditingValueOfSelection(m_editorState, m_textInputService->composingTextRange());
    // The value holds the whole text of the selected blocks: its text is built only for a log
    // that records it.
    if (ScrivletEditorLog::editor().isLoggable(ScrivletEditorLog::fineLevel))
        logEditor(QStringLiteral("keyboard service - attach text input service: ") +
                  (value ? value->toString() : QStringLiteral("null")));
    // Without an editing value there is no composition to protect, so commands must be able to
    // run.
    if (!value) {
        m_dispatchEnabled = true;
        return;
    }
    TextInputConfiguration configuration;
    if (m_focusWidget) {
        // internalWinId does not force a native window into being as winId would; it is 0 while
        // there is none.
        configuration.viewId = qint64(m_focusWidget->window()->internalWinId());
        // Lightness runs from 0 to 255, so the middle divides dark from light: a window colour of
        // #202020 has lightness 32 and counts as dark.
        configuration.darkKeyboard =
            m_focusWidget->palette().color(QPalette::Window).lightness() < 128;
    }
    m_textInputService->attach(*value, configuration);
    // Commands stay off as long as the attached value has a composing range, so Backspace or Enter
    // can belong to the composition.
    m_dispatchEnabled = value->composing == TextRange::empty();
}

std::optional<QRectF> DesktopKeyboardService::caretRectInWidget() const
{
    const auto selection = m_editorState.selection();
    if (!selection || !m_focusWidget)
        return std::nullopt;
    // The end of the selection is used, since that is where the caret stands when a range is
    // selected.
    const NodePtr node = m_editorState.getNodeAtPath(selection->end.path);
    BlockComponentWidget* view =
        node ? EditorService::of(m_editorState).viewOf(node.get()) : nullptr;
    SelectableMixin* selectable = view ? view->selectable() : nullptr;
    const auto rect =
        selectable ? selectable->getCursorRectInPosition(selection->end, true) : std::nullopt;
    if (!rect)
        return std::nullopt;
    // The rectangle is in the block view's coordinates and goes through screen coordinates to the
    // focus widget's. Its corner is rounded to whole pixels on the way, so (10.4, 5.6) becomes
    // (10, 6), while its size is kept.
    const QPointF topLeft =
        m_focusWidget->mapFromGlobal(view->mapToGlobal(rect->topLeft().toPoint()));
    return QRectF(topLeft, rect->size());
}

void DesktopKeyboardService::updateCaretPosition()
{
    const auto selection = m_editorState.selection();
    if (!selection || !selection->isCollapsed())
        return;
    const NodePtr node = m_editorState.getNodeAtPath(selection->start.path);
    BlockComponentWidget* view =
        node ? EditorService::of(m_editorState).viewOf(node.get()) : nullptr;
    SelectableMixin* selectable = view ? view->selectable() : nullptr;
    if (!selectable)
        return;
    const auto rect = selectable->getCursorRectInPosition(selection->start, true);
    if (!rect)
        return;
    // The rectangle stays relative to the view; the view's size and screen origin go with it so
    // that the receiver can place it.
    m_textInputService->updateCaretPosition(QSizeF(view->size()),
                                            QPointF(view->mapToGlobal(QPoint(0, 0))), *rect);
}

void DesktopKeyboardService::onKeepEditorFocusChanged()
{
    const int count = keepEditorFocusNotifier().value();
    logEditor(QStringLiteral("keyboard service - on keep editor focus changed: %1}").arg(count));
    // Only the editor whose selection a popup kept takes the focus back.
    if (count == 0 && m_editorState.selection() && m_focusWidget && m_focusWidget->isVisible())
        requestFocus();
}

void DesktopKeyboardService::requestFocus()
{
    if (m_focusWidget && !m_focusWidget->hasFocus())
        m_focusWidget->setFocus(Qt::OtherFocusReason);
}

} // namespace scrivlet
