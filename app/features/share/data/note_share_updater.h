#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/domain/note_entity.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// The automatic re-upload of a saved note's public share, as the note editor sees it. The
/// share controller of the unlocked vault serves it; tests put fakes in its place.
class NoteShareUpdater
{
public:
    virtual ~NoteShareUpdater() = default;
    /// Acts only on notes shared in automatic mode; its failures are the share records' to show.
    virtual QCoro::Task<void> autoUpdateShare(NoteEntity note) = 0;
};

extern const ProviderKey<std::shared_ptr<NoteShareUpdater>> noteShareUpdaterProvider;

} // namespace varnel
