/*
 * Key commands are built from comma-separated binding text and then searched in list order when a
 * key goes down or repeats. Construction and later rebinding both go through updateCommand, so
 * m_command and m_keybindings change together. dispatchCommandShortcutEvents asks the events in
 * turn whether they respond, runs those that do and stops at the first result other than ignored.
 * Copies of an event share one heap-held handler, which equality relies on.
 */
#include "extensions/keyboard/command_shortcut_event.h"

#include "infra/pure/scrivlet_editor_log.h"

#include <QStringList>

namespace scrivlet {

CommandShortcutEvent::CommandShortcutEvent(QString key, const QString& command,
                                           CommandShortcutEventHandler handler,
                                           const std::optional<QString>& macOSCommand)
    : m_key(std::move(key)),
      m_handler(std::make_shared<const CommandShortcutEventHandler>(std::move(handler)))
{
    // With an empty text the event starts without bindings and responds to no key until
    // updateCommand gets a real text.
    updateCommand(command, macOSCommand);
}

// Wrapping the pointer in CommandShortcutEventHandler selects the other constructor; passing it
// bare would pick this one again.
CommandShortcutEvent::CommandShortcutEvent(QString key, const QString& command,
                                           KeyEventResult (*handler)(EditorState&),
                                           const std::optional<QString>& macOSCommand)
    : CommandShortcutEvent(std::move(key), command, CommandShortcutEventHandler(handler),
                           macOSCommand)
{
    m_function = handler;
}

void CommandShortcutEvent::updateCommand(const QString& command,
                                         const std::optional<QString>& macOSCommand)
{
    QString text = command;
#ifdef Q_OS_MACOS
    if (macOSCommand && !macOSCommand->isEmpty())
        text = *macOSCommand;
#else
    Q_UNUSED(macOSCommand);
#endif
    // Tested after the macOS choice, so on macOS a non-empty macOSCommand counts even when command
    // is empty.
    if (text.isEmpty())
        return;
    m_command = text;
    m_keybindings.clear();
    // "ctrl+z,cmd+z" gives two bindings. A comma here is a separator, so the comma key itself must
    // be written by name.
    for (const QString& part : text.split(QLatin1Char(',')))
        m_keybindings.push_back(Keybinding::parse(part));
}

KeyEventResult CommandShortcutEvent::execute(EditorState& editorState) const
{
    // The handler must hold a function: calling an empty std::function throws
    // std::bad_function_call.
    return (*m_handler)(editorState);
}

bool CommandShortcutEvent::operator==(const CommandShortcutEvent& other) const
{
    if (m_key != other.m_key || m_command != other.m_command)
        return false;
    if (m_handler == other.m_handler)
        return true;
    // The null test keeps two events without plain functions from comparing equal through their
    // null pointers.
    return m_function && m_function == other.m_function;
}

QString CommandShortcutEvent::toString() const
{
    const QString handler = m_function
                                ? QStringLiteral("0x%1").arg(quintptr(m_function), 0, 16)
                                : QStringLiteral("0x%1").arg(quintptr(m_handler.get()), 0, 16);
    return QStringLiteral("CommandShortcutEvent(key: ") + m_key + QStringLiteral(", command: ") +
           m_command + QStringLiteral(", handler: ") + handler + QLatin1Char(')');
}

KeyEventResult dispatchCommandShortcutEvents(const std::vector<CommandShortcutEvent>& events,
                                             const ScrivletKeyEvent& event,
                                             EditorState& editorState)
{
    if (event.type == KeyEventType::up)
        return KeyEventResult::ignored;
    for (const auto& shortcut : events) {
        if (!shortcut.canRespondToKeyEvent(event))
            continue;
        // The list must stay unchanged while the handler runs, because shortcut refers into it and
        // is used again for the log.
        const KeyEventResult result = shortcut.execute(editorState);
        if (result == KeyEventResult::handled) {
            ScrivletEditorLog::keyboard().debug(
                QStringLiteral("keyboard service - handled by command shortcut event: ") +
                shortcut.toString());
            return result;
        }
        if (result == KeyEventResult::skipRemainingHandlers) {
            ScrivletEditorLog::keyboard().debug(
                QStringLiteral("keyboard service - skip by command shortcut event: ") +
                shortcut.toString());
            return result;
        }
    }
    return KeyEventResult::ignored;
}

} // namespace scrivlet
