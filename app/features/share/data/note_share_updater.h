#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/domain/note_entity.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace varnel {

/// The automatic re-upload of a saved note's public share. The share controller implements it;
/// until then no note is shared, so `NoShareUpdater` does nothing.
class NoteShareUpdater
{
public:
    virtual ~NoteShareUpdater() = default;
    /// Acts only on notes shared in automatic mode; its failures are the share records' to show.
    virtual QCoro::Task<void> autoUpdateShare(NoteEntity note) = 0;
};

class NoShareUpdater final : public NoteShareUpdater
{
public:
    QCoro::Task<void> autoUpdateShare(NoteEntity) override { co_return; }
};

extern const ProviderKey<std::shared_ptr<NoteShareUpdater>> noteShareUpdaterProvider;

} // namespace varnel
