#pragma once

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {

class EditorState;

// True when the handler took the character. Editor changes are synchronous, so the handler
// answers at once.
using CharacterShortcutEventHandler = std::function<bool(EditorState&)>;

// A trigger on one typed character, tried before the character is inserted.
class CharacterShortcutEvent
{
public:
    CharacterShortcutEvent(QString key, QString character, CharacterShortcutEventHandler handler,
                           std::optional<QRegularExpression> regExp = std::nullopt);

    [[nodiscard]] const QString& key() const { return m_key; }
    [[nodiscard]] const QString& character() const { return m_character; }
    // Never read by the dispatch.
    [[nodiscard]] const std::optional<QRegularExpression>& regExp() const { return m_regExp; }
    bool execute(EditorState& editorState) const;

    // Same key, character and handler (copies of one event share their handler).
    bool operator==(const CharacterShortcutEvent& other) const;
    [[nodiscard]] QString toString() const;

private:
    QString m_key;
    QString m_character;
    std::optional<QRegularExpression> m_regExp;
    std::shared_ptr<const CharacterShortcutEventHandler> m_handler;
};

[[nodiscard]] size_t qHash(const CharacterShortcutEvent& event, size_t seed = 0);

// Whether text typed now goes into a block that takes it as typed: the block where the selection
// starts (where the text lands) is of one of the state's verbatim block types.
[[nodiscard]] bool typesVerbatim(const EditorState& editorState);

// Offers a typed text to `events` in order; the first handler answering true takes it. Texts of
// more than one character are never offered (" \n" counts as "\n"), and in a block that takes
// its text as typed only the new-line events are.
bool executeCharacterShortcutEvent(EditorState& editorState, const QString& text,
                                   const std::vector<CharacterShortcutEvent>& events);

} // namespace scrivlet
