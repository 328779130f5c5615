#pragma once

#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"
#include "scrivlet/core/value_notifier.h"

#include <QRegularExpression>
#include <vector>

namespace scrivlet {

class EditorState;

// One hit: the match inside a block's plain text (UTF-16 offsets) and the block's path.
struct MatchWrapper {
    QRegularExpressionMatch match;
    Path path;

    [[nodiscard]] Selection selection() const
    {
        return {Position{path, int(match.capturedStart())},
                Position{path, int(match.capturedEnd())}};
    }
    bool operator==(const MatchWrapper& other) const
    {
        return path == other.path && match.capturedStart() == other.match.capturedStart() &&
               match.capturedEnd() == other.match.capturedEnd();
    }
};

// The hit list: notifies on every publication; can also be emptied without telling anyone.
class MatchWrapperListNotifier : public PropertyValueNotifier<std::vector<MatchWrapper>>
{
public:
    void clearSilently() { assign({}); }
};

// Case-insensitive literal find over one document, with next and previous and wrap-around. The
// current hit is shown only by selecting it; nothing is written into the document.
class SearchServiceV3
{
public:
    explicit SearchServiceV3(EditorState& editorState);

    // "Empty" for an empty target, "Regex" when the pattern could not be built, else "".
    QString findAndHighlight(const QString& target);
    // Moves to the previous hit (true) or the next one, wrapping around.
    void navigateToMatch(bool previous = false);

    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    // Clamped into the hits; -1 while there are none.
    void setSelectedIndex(int index);

    [[nodiscard]] MatchWrapperListNotifier& matchWrappers() { return m_matchWrappers; }
    [[nodiscard]] ValueNotifier<int>& selectedIndexNotifier() { return m_selectedIndexNotifier; }
    [[nodiscard]] const QRegularExpression& pattern() const { return m_pattern; }

    void dispose();

private:
    [[nodiscard]] static QRegularExpression getPattern(const QString& target);
    void findAndHighlightWith(const QRegularExpression& pattern, bool unHighlight = false);
    [[nodiscard]] std::vector<MatchWrapper> getMatchWrappers(const NodeList& nodes,
                                                             const QRegularExpression& pattern);
    void highlightCurrentMatch();

    EditorState& m_editorState;
    MatchWrapperListNotifier m_matchWrappers;
    QRegularExpression m_pattern;
    int m_selectedIndex = 0;
    ValueNotifier<int> m_selectedIndexNotifier{0};
};

} // namespace scrivlet
