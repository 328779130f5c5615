#pragma once

#include "core/providers/provider_container.h"

#include <QHash>
#include <QString>

namespace varnel {

/// Note id → plain title, so that links, link lists and tabs show titles without decrypting.
using NoteTitleMap = QHash<QString, QString>;

/// The operations on `noteTitleCacheProvider`; each replaces the map and notifies.
class NoteTitleCache
{
public:
    explicit NoteTitleCache(ProviderContainer& container);

    const NoteTitleMap& state() const;
    /// Replaces the whole map (after the notes tree loads).
    void populate(const NoteTitleMap& titles);
    void set(const QString& noteId, const QString& title);
    /// Forgets every title; the vault controller calls it on lock and on reset, so that no
    /// decrypted title stays in memory while the vault is locked.
    void clear();

private:
    void replace(NoteTitleMap next);

    ProviderContainer& m_container;
};

/// The titles of all notes; always notifies.
extern const ProviderKey<NoteTitleMap> noteTitleCacheProvider;

} // namespace varnel
