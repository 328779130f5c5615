#pragma once

#include "core/providers/provider_container.h"

#include <qcoro/qcorotask.h>

namespace varnel {

/// The progress of a search-index rebuild; (false, 0, 0) while idle.
struct CacheRebuildState {
    bool isRebuilding = false;
    int processed = 0;
    /// 0 before the first progress report.
    int total = 0;
    bool operator==(const CacheRebuildState&) const = default;
};

/// Rebuilds the search index after an unlock when it lacks some note, publishing the
/// progress in `cacheRebuildProvider`.
class CacheRebuildNotifier
{
public:
    explicit CacheRebuildNotifier(ProviderContainer& container);

    const CacheRebuildState& state() const;

    /// Never fails: a failure becomes the debug line "Cache rebuild failed: …" and the idle
    /// state. Callers start it without awaiting it.
    QCoro::Task<void> rebuildIfNeeded();

private:
    ProviderContainer& m_container;
};

/// The rebuild progress; lives for the process.
extern const ProviderKey<CacheRebuildState> cacheRebuildProvider;

} // namespace varnel
