#pragma once

#include "editor/block_component/block_component_widget.h"
#include "extensions/character/character_shortcut_event.h"
#include "extensions/input/text_input_service.h"
#include "extensions/keyboard/command_shortcut_event.h"
#include "extensions/services/scrivlet_keyboard_service.h"
#include "service/qt_text_input_platform.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>
#include <vector>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;
class QWidget;

namespace scrivlet {

class ScrivletSelectionService;

class EditorState;

// The editor's keyboard on the desktop. The editor's focus widget forwards its key, shortcut
// override, input-method and focus events here: keys go through the command list in order, and
// what no command consumes reaches the text-input bridge, which is attached with the selected
// blocks' text on every selection change.
class DesktopKeyboardService : public QObject, public ScrivletKeyboardService
{
    Q_OBJECT

public:
    // `commands` and `characters` are owned by the caller and read at each event.
    DesktopKeyboardService(EditorState& editorState, QWidget* focusWidget,
                           const std::vector<CommandShortcutEvent>* commands,
                           const std::vector<CharacterShortcutEvent>* characters);
    ~DesktopKeyboardService() override;

    // True when the key was consumed (by a command, or as text).
    bool keyPress(QKeyEvent* event);
    // Accepts the override for keys the command list binds, and for typed characters, so that
    // application shortcuts never take them from the editor. True when accepted.
    bool shortcutOverride(QKeyEvent* event);
    void inputMethodEvent(QInputMethodEvent* event);
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    void focusIn();
    void focusOut();

    // The command walk for one key: handled, skip-remaining (left to text input) or ignored.
    KeyEventResult onKeyEvent(const ScrivletKeyEvent& event);

    // ScrivletKeyboardService
    void enable() override;
    void disable() override;
    void closeKeyboard() override;
    void enableShortcuts() override { m_shortcutsEnabled = true; }

    [[nodiscard]] bool dispatchEnabled() const { return m_dispatchEnabled; }
    [[nodiscard]] NonDeltaTextInputService& textInputService() { return *m_textInputService; }
    [[nodiscard]] QtTextInputPlatform& platform() { return m_platform; }
    // Read at every text-input event; empty unless a host adds some.
    [[nodiscard]] std::vector<ScrivletKeyboardServiceInterceptor*>& interceptors()
    {
        return m_interceptors;
    }

private:
    void updateComposingUnderline();
    void registerGestureInterceptor();
    void onSelectionChanged();
    void attachTextInputService();
    void updateCaretPosition();
    void onKeepEditorFocusChanged();
    void requestFocus();
    [[nodiscard]] std::optional<QRectF> caretRectInWidget() const;

    EditorState& m_editorState;
    QPointer<QWidget> m_focusWidget;
    // The block view that underlines the text being composed.
    QPointer<BlockComponentWidget> m_composingView;
    const std::vector<CommandShortcutEvent>* m_commands;
    const std::vector<CharacterShortcutEvent>* m_characters;
    std::vector<ScrivletKeyboardServiceInterceptor*> m_interceptors;
    QtTextInputPlatform m_platform;
    std::unique_ptr<NonDeltaTextInputService> m_textInputService;
    bool m_dispatchEnabled = true;
    bool m_shortcutsEnabled = true;
    // The first half of a surrogate pair typed as a key press of its own.
    std::optional<QChar> m_pendingHighSurrogate;
    // The selection service that holds this service's tap veto (it may be replaced).
    ScrivletSelectionService* m_interceptorTarget = nullptr;
    int m_selectionListener = 0;
    int m_keepFocusListener = 0;
};

} // namespace scrivlet
