/*
 * Finds a literal text in the document and shows the matches one at a time through the editor
 * selection. A search collects matches from the block tree, keeps the selected index within their
 * range, then scrolls to that match and selects it. Navigation changes only the index and
 * highlights again, without searching the document anew.
 */
#include "extensions/find/search_service_v3.h"

#include "editor_state/editor_state.h"
#include "extensions/services/editor_services.h"

#include <algorithm>

namespace scrivlet {

// Only a reference is held, so the editor state must outlive this service.
SearchServiceV3::SearchServiceV3(EditorState& editorState) : m_editorState(editorState) {}

// Escaping makes the target literal: "a.b" finds "A.B" but not "axb".
QRegularExpression SearchServiceV3::getPattern(const QString& target)
{
    return QRegularExpression(QRegularExpression::escape(target),
                              QRegularExpression::CaseInsensitiveOption);
}

QString SearchServiceV3::findAndHighlight(const QString& target)
{
    const QRegularExpression next = getPattern(target);
    // The previous search is undone before the new pattern is stored, which also drops the editor
    // selection; an invalid or empty target therefore leaves no old match highlighted.
    findAndHighlightWith(m_pattern, true);
    m_matchWrappers.clearSilently();
    m_pattern = next;
    if (!next.isValid())
        return QStringLiteral("Regex");
    if (target.isEmpty())
        return QStringLiteral("Empty");
    findAndHighlightWith(next);
    return {};
}

void SearchServiceV3::findAndHighlightWith(const QRegularExpression& pattern, bool unHighlight)
{
    m_matchWrappers.setValue(
        getMatchWrappers(m_editorState.document().root()->children(), pattern));
    if (!m_matchWrappers.value().empty() && !unHighlight) {
        // Clamps the index kept from the last search to the new matches: 7 with three matches
        // becomes 2, and -1 becomes 0.
        setSelectedIndex(m_selectedIndex);
        highlightCurrentMatch();
        return;
    }
    m_editorState.updateSelectionWithReason(
        std::nullopt, SelectionUpdateReason::searchHighlight,
        QVariantMap{{QStringLiteral("selectionExtraInfoDoNotAttachTextService"), true}});
}

std::vector<MatchWrapper> SearchServiceV3::getMatchWrappers(const NodeList& nodes,
                                                            const QRegularExpression& pattern)
{
    std::vector<MatchWrapper> result;
    // An empty pattern would match at every position of every text, so it yields no matches
    // instead.
    if (pattern.pattern().isEmpty() || !pattern.isValid())
        return result;
    for (const auto& node : nodes) {
        if (const auto delta = node->delta()) {
            // The runs are joined first so that a match can span differently formatted parts, and
            // match offsets count from the start of the block's text.
            QString text;
            for (const auto& op : *delta) {
                if (const auto* insert = std::get_if<TextInsert>(&op))
                    text += insert->text;
            }
            auto it = pattern.globalMatch(text);
            while (it.hasNext())
                result.push_back({it.next(), node->path()});
        }
        // A block's own matches come before those of its children, which keeps the list in
        // document order for navigation.
        auto nested = getMatchWrappers(node->children(), pattern);
        result.insert(result.end(), nested.begin(), nested.end());
    }
    return result;
}

void SearchServiceV3::setSelectedIndex(int index)
{
    const int count = int(m_matchWrappers.value().size());
    // -1 stands for no match, and the notifier receives it too.
    m_selectedIndex = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    m_selectedIndexNotifier.setValue(m_selectedIndex);
}

void SearchServiceV3::navigateToMatch(bool previous)
{
    const int count = int(m_matchWrappers.value().size());
    if (count == 0)
        return;
    const int i = m_selectedIndex;
    // Wraps at both ends: with three matches, previous from 0 goes to 2 and next from 2 goes to 0.
    if (previous)
        setSelectedIndex(i > 0 ? i - 1 : count - 1);
    else
        setSelectedIndex(i < count - 1 ? i + 1 : 0);
    highlightCurrentMatch();
}

void SearchServiceV3::highlightCurrentMatch()
{
    const auto& hits = m_matchWrappers.value();
    if (m_selectedIndex < 0 || m_selectedIndex >= int(hits.size()))
        return;
    const MatchWrapper& hit = hits[std::size_t(m_selectedIndex)];
    if (EditorServices* services = editorServicesOf(m_editorState)) {
        // Scrolling works on top-level blocks, so a match at path [4, 1] jumps to block 4. Without
        // services or a scroll service the match is still selected.
        if (ScrivletScrollService* scroll = services->scrollService())
            scroll->jumpTo(hit.path[0]);
    }
    m_editorState.updateSelectionWithReason(
        hit.selection(), SelectionUpdateReason::searchHighlight,
        QVariantMap{{QStringLiteral("selectionExtraInfoDisableToolbar"), true},
                    {QStringLiteral("selectionExtraInfoDoNotAttachTextService"), true}});
}

void SearchServiceV3::dispose()
{
    m_matchWrappers.dispose();
    m_selectedIndexNotifier.dispose();
}

} // namespace scrivlet
