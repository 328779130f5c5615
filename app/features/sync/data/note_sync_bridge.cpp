#include "features/sync/data/note_sync_bridge.h"

#include "features/notes/data/note_repository.h"

namespace varnel {

LocalNoteSyncBridge::LocalNoteSyncBridge(std::shared_ptr<NoteRepository> repository)
    : m_repository(std::move(repository))
{}

std::optional<std::int64_t> LocalNoteSyncBridge::noteConflictState(const QString& noteId)
{
    if (const auto it = m_watched.constFind(noteId); it != m_watched.constEnd()) {
        return (*it)->state;
    }
    auto watched = std::make_shared<Watched>();
    m_watched.insert(noteId, watched);
    std::weak_ptr<Watched> weak = watched;
    watched->subscription = m_repository->watchNoteConflictState(noteId).listen(
        this, [this, weak, noteId](const std::optional<std::int64_t>& state) {
            const auto entry = weak.lock();
            // A note without a row has no conflict.
            const std::int64_t value = state.value_or(0);
            if (!entry || entry->state == value) {
                return;
            }
            entry->state = value;
            Q_EMIT noteConflictStateChanged(noteId);
        });
    return std::nullopt;
}

QCoro::Task<void> LocalNoteSyncBridge::resolveNoteConflict(QString, NoteConflictResolution)
{
    // Without sync there is no server copy to settle against.
    co_return;
}

QCoro::Task<void> LocalNoteSyncBridge::refreshConflicts()
{
    co_return;
}

const ProviderKey<std::shared_ptr<NoteSyncBridge>> noteSyncBridgeProvider{
    QStringLiteral("noteSyncBridgeProvider"), [](ProviderRef& ref) {
        return std::shared_ptr<NoteSyncBridge>(
            std::make_shared<LocalNoteSyncBridge>(ref.watch(noteRepositoryProvider)));
    }};

} // namespace varnel
