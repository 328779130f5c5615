/*
 * Turns the search database's link rows for a note into titled entries that update live.
 * buildStream watches the database and the title cache, opens the link watch for the direction
 * asked and hands it to a LinkListStream. Each batch of rows then passes through toEntries, is
 * stored as the latest list and is announced by listChanged.
 */
#include "features/notes/presentation/providers/link_lists_provider.h"

#include "core/storage/search_cache_database.h"

namespace varnel {

LinkListStream::LinkListStream(const WatchStream<std::vector<NoteLink>>& links, Direction direction,
                               NoteTitleMap titles)
    : m_direction(direction), m_titles(std::move(titles))
{
    // The subscription is the last member declared, so it is destroyed first, before the titles
    // and the list its callback uses.
    m_subscription = links.listen(this, [this](const std::vector<NoteLink>& rows) {
        // Stored before the signal, so a slot that calls latest() gets the same list.
        m_latest = toEntries(rows, m_direction, m_titles);
        Q_EMIT listChanged(*m_latest);
    });
}

QList<LinkEntry> LinkListStream::toEntries(const std::vector<NoteLink>& rows, Direction direction,
                                           const NoteTitleMap& titles)
{
    QList<LinkEntry> entries;
    entries.reserve(qsizetype(rows.size()));
    for (const NoteLink& row : rows) {
        // The entry names the link's other end: for a link from A to B, B's backlinks show A and
        // A's outgoing links show B.
        const QString& id = direction == Direction::backlinks ? row.sourceNoteId : row.targetNoteId;
        const auto it = titles.constFind(id);
        entries.append({id, it == titles.constEnd() ? QStringLiteral("Untitled") : *it});
    }
    return entries;
}

namespace {

std::shared_ptr<LinkListStream> buildStream(ProviderRef& ref, const QString& noteId,
                                            LinkListStream::Direction direction)
{
    const auto& search = ref.watch(searchCacheDatabaseProvider);
    // The titles are fixed into the stream as a copy; a changed cache reaches views through a new
    // stream.
    const NoteTitleMap titles = ref.watch(noteTitleCacheProvider);
    const auto links = direction == LinkListStream::Direction::backlinks
                           ? search->watchBacklinks(noteId)
                           : search->watchOutgoingLinks(noteId);
    return std::make_shared<LinkListStream>(links, direction, titles);
}

} // namespace

const ProviderFamily<std::shared_ptr<LinkListStream>, QString> backlinksProvider{
    QStringLiteral("backlinksProvider"), [](ProviderRef& ref, const QString& noteId) {
        return buildStream(ref, noteId, LinkListStream::Direction::backlinks);
    }};

const ProviderFamily<std::shared_ptr<LinkListStream>, QString> outgoingLinksProvider{
    QStringLiteral("outgoingLinksProvider"), [](ProviderRef& ref, const QString& noteId) {
        return buildStream(ref, noteId, LinkListStream::Direction::outgoing);
    }};

} // namespace varnel
