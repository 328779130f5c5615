#include "features/notes/presentation/providers/note_title_cache.h"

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
    NoteTitleMap next = state();
    next.insert(noteId, title);
    replace(std::move(next));
}

void NoteTitleCache::clear()
{
    replace(NoteTitleMap());
}

const ProviderKey<NoteTitleMap> noteTitleCacheProvider{QStringLiteral("noteTitleCacheProvider"),
                                                       [](ProviderRef&) { return NoteTitleMap(); },
                                                       /*alwaysNotify=*/true};

} // namespace varnel
