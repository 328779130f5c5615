#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/search_cache_tables/note_links_table.h"
#include "core/storage/sql/watch_stream.h"
#include "features/notes/presentation/providers/link_entry.h"
#include "features/notes/presentation/providers/note_title_cache.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace varnel {

/// A live list of one note's backlinks or outgoing links: follows the search database's link
/// watch and maps each row to a `LinkEntry` with the titles it was built with.
class LinkListStream : public QObject
{
    Q_OBJECT
public:
    enum class Direction { backlinks, outgoing };

    LinkListStream(const WatchStream<std::vector<NoteLink>>& links, Direction direction,
                   NoteTitleMap titles);

    /// The last list the watch gave; none before the first.
    const std::optional<QList<LinkEntry>>& latest() const { return m_latest; }

    static QList<LinkEntry> toEntries(const std::vector<NoteLink>& rows, Direction direction,
                                      const NoteTitleMap& titles);

Q_SIGNALS:
    /// Every list the watch gives, changed or not.
    void listChanged(const QList<LinkEntry>& entries);

private:
    Direction m_direction;
    NoteTitleMap m_titles;
    std::optional<QList<LinkEntry>> m_latest;
    WatchSubscription m_subscription;
};

/// Per note id: the notes that link to it. Rebuilt (subscribing afresh) whenever the search
/// database provider or the title cache changes; kept for the rest of the run.
extern const ProviderFamily<std::shared_ptr<LinkListStream>, QString> backlinksProvider;
/// Per note id: the notes it links to.
extern const ProviderFamily<std::shared_ptr<LinkListStream>, QString> outgoingLinksProvider;

} // namespace varnel
