/*
 * Keeps the titles of notes in one provider-held map, which is swapped for a new one on each
 * change, so that watchers of the provider hear of it.
 */
#include "features/notes/presentation/providers/note_title_cache.h"

#include "core/crypto/wiped_bytes.h"

namespace varnel {

NoteTitleCache::NoteTitleCache(ProviderContainer& container) : m_container(container) {}

const NoteTitleMap& NoteTitleCache::state() const
{
    return m_container.read(noteTitleCacheProvider);
}

void NoteTitleCache::replace(NoteTitleMap next)
{
    m_container.get(noteTitleCacheProvider).set(std::move(next));
}

void NoteTitleCache::populate(const NoteTitleMap& titles)
{
    replace(titles);
}

void NoteTitleCache::set(const QString& noteId, const QString& title)
{
    // The edit goes into a copy, since the state is read-only here; a title already held under
    // this id is overwritten.
    NoteTitleMap next = state();
    next.insert(noteId, title);
    replace(std::move(next));
}

void NoteTitleCache::clear()
{
    // Taken before the empty map goes in: afterwards the titles could no longer be reached for
    // wiping.
    NoteTitleMap old = state();
    replace(NoteTitleMap());
    // The titles are zero-filled before they are freed (those still held elsewhere are left to
    // their last holder).
    for (auto it = old.begin(); it != old.end(); ++it) {
        wipeLastCopy(it.value());
    }
}

const ProviderKey<NoteTitleMap> noteTitleCacheProvider{QStringLiteral("noteTitleCacheProvider"),
                                                       [](ProviderRef&) { return NoteTitleMap(); },
                                                       /*alwaysNotify=*/true};

} // namespace varnel
