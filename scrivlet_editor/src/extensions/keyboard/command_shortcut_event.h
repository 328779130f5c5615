#pragma once

#include "extensions/keyboard/key_event.h"
#include "extensions/keyboard/keybinding.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {

class EditorState;

using CommandShortcutEventHandler = std::function<KeyEventResult(EditorState&)>;

// A key command: a name (`key`, also its description), a command text of one or more bindings
// separated by "," and the handler that runs when one of them is pressed.
class CommandShortcutEvent
{
public:
    CommandShortcutEvent(QString key, const QString& command, CommandShortcutEventHandler handler,
                         const std::optional<QString>& macOSCommand = std::nullopt);
    // Convenience for plain functions, which also gives them identity for equality.
    CommandShortcutEvent(QString key, const QString& command,
                         KeyEventResult (*handler)(EditorState&),
                         const std::optional<QString>& macOSCommand = std::nullopt);

    [[nodiscard]] const QString& key() const { return m_key; }
    [[nodiscard]] const QString& command() const { return m_command; }
    [[nodiscard]] const std::vector<Keybinding>& keybindings() const { return m_keybindings; }

    // An empty text leaves the event as it is; the macOS command applies only on macOS.
    void updateCommand(const QString& command,
                       const std::optional<QString>& macOSCommand = std::nullopt);
    // Runs the handler.
    KeyEventResult execute(EditorState& editorState) const;
    [[nodiscard]] bool canRespondToKeyEvent(const ScrivletKeyEvent& event) const
    {
        return containsKeyEvent(m_keybindings, event);
    }

    // Same key, command and handler (the same function, or a copy of the same event).
    bool operator==(const CommandShortcutEvent& other) const;
    [[nodiscard]] QString toString() const;

private:
    QString m_key;
    QString m_command;
    std::shared_ptr<const CommandShortcutEventHandler> m_handler;
    KeyEventResult (*m_function)(EditorState&) = nullptr;
    std::vector<Keybinding> m_keybindings;
};

// Walks `events` in order and runs the first whose bindings contain the key; stops at the first
// result other than ignored. Only key-down and key-repeat events are dispatched.
KeyEventResult dispatchCommandShortcutEvents(const std::vector<CommandShortcutEvent>& events,
                                             const ScrivletKeyEvent& event,
                                             EditorState& editorState);

} // namespace scrivlet
