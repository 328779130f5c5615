/*
 * Implements the trigger on one typed character and the dispatch that offers such a character to a
 * list of triggers. The dispatch normalizes the typed text, rules out blocks that take text
 * verbatim, then runs the matching handlers in list order until one answers true.
 */
#include "extensions/character/character_shortcut_event.h"

#include "editor_state/editor_state.h"
#include "infra/pure/scrivlet_editor_log.h"

#include <QHash>

namespace scrivlet {

// The handler is moved into shared storage because a std::function cannot be compared; copies of
// an event keep the same pointer, and equality compares that.
CharacterShortcutEvent::CharacterShortcutEvent(QString key, QString character,
                                               CharacterShortcutEventHandler handler,
                                               std::optional<QRegularExpression> regExp)
    : m_key(std::move(key)), m_character(std::move(character)), m_regExp(std::move(regExp)),
      m_handler(std::make_shared<const CharacterShortcutEventHandler>(std::move(handler)))
{}

bool CharacterShortcutEvent::execute(EditorState& editorState) const
{
    // Calling an empty std::function would throw, so an event without a handler simply declines.
    return *m_handler && (*m_handler)(editorState);
}

bool CharacterShortcutEvent::operator==(const CharacterShortcutEvent& other) const
{
    return m_key == other.m_key && m_character == other.m_character && m_handler == other.m_handler;
}

QString CharacterShortcutEvent::toString() const
{
    const QString pattern = m_regExp ? m_regExp->pattern() : QStringLiteral("null");
    return QStringLiteral("CharacterShortcutEvent{key: ") + m_key +
           QStringLiteral(", character: ") + m_character + QStringLiteral(", regExp: ") + pattern +
           QStringLiteral(", handler: Closure}");
}

size_t qHash(const CharacterShortcutEvent& event, size_t seed)
{
    return qHashMulti(seed, event.key(), event.character(),
                      event.regExp() ? event.regExp()->pattern() : QString());
}

bool typesVerbatim(const EditorState& editorState)
{
    if (editorState.verbatimBlockTypes.isEmpty())
        return false;
    const auto& selection = editorState.selection();
    if (!selection)
        return false;
    // A selection dragged backwards is put in document order first, so its upper end is the one
    // tested.
    const NodePtr node = editorState.getNodeAtPath(selection->normalized().start.path);
    return node && editorState.verbatimBlockTypes.contains(node->type());
}

bool executeCharacterShortcutEvent(EditorState& editorState, const QString& text,
                                   const std::vector<CharacterShortcutEvent>& events)
{
    const QString character = text == QStringLiteral(" \n") ? QStringLiteral("\n") : text;
    // The size counts UTF-16 units, so an emoji stored as a surrogate pair has size 2 and is not
    // offered.
    if (character.size() != 1)
        return false;
    // Code keeps what was typed; only how a line ends (and how the block is left) is decided
    // by the triggers.
    if (character != u"\n" && typesVerbatim(editorState))
        return false;
    for (const auto& event : events) {
        if (event.character() != character)
            continue;
        // A refusal moves on to the next event, which lets several events share a character; their
        // order decides who is asked first.
        if (event.execute(editorState)) {
            ScrivletEditorLog::input().debug(
                QStringLiteral("keyboard service - handled by character shortcut event: ") +
                event.toString());
            return true;
        }
    }
    return false;
}

} // namespace scrivlet
