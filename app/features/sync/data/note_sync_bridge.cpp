/*
 * Answers what the note editor asks of sync by reading the provider container, and passes its
 * commands on to the engine or the sync state. Questions return at once with what is known; when
 * more arrives, a signal with the note id tells the caller to ask again. The hashes remember which
 * stream or copy a note's signal is connected to, so asking again adds no second connection. The
 * engine's bridge takes the conflict states over from the local one and gives the other calls an
 * effect.
 */
#include "features/sync/data/note_sync_bridge.h"

#include "core/utils/detached_task.h"
#include "features/sync/data/sync_conflict_providers.h"
#include "features/sync/data/sync_log.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"

namespace varnel {

LocalNoteSyncBridge::LocalNoteSyncBridge(ProviderContainer& container) : m_container(container) {}

std::optional<ConflictState> LocalNoteSyncBridge::noteConflictState(const QString& noteId)
{
    // The store's number becomes a state here, and only here.
    const auto stateOf = [](const std::optional<std::int64_t>& stored) {
        return stored ? std::optional(conflictStateFromStored(*stored)) : std::nullopt;
    };
    if (const auto it = m_watched.constFind(noteId); it != m_watched.constEnd()) {
        return stateOf(it->reported);
    }
    // Held here: the stream lives as long as this bridge watches the note. A stream that was
    // already read elsewhere knows its state; a new one reports it once the database answers.
    const auto stream = m_container.read(noteConflictStateProvider, noteId);
    // Stored before the signal is connected, because the handler looks the note up here and drops
    // a report for a note it does not find.
    m_watched.insert(noteId, Watched{stream, stream->latest()});
    connect(stream.get(), &NoteConflictStateStream::stateChanged, this,
            [this, noteId](std::int64_t state) {
                // Looked up on each report, since later insertions may move the hash's entries. A
                // reported value of none equals no number, so the first report signals even when
                // it is 0.
                const auto it = m_watched.find(noteId);
                if (it == m_watched.end() || it->reported == state) {
                    return;
                }
                it->reported = state;
                Q_EMIT noteConflictStateChanged(noteId);
            });
    return stateOf(stream->latest());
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

EngineNoteSyncBridge::EngineNoteSyncBridge(ProviderContainer& container,
                                           std::shared_ptr<SyncService> engine)
    : LocalNoteSyncBridge(container), m_engine(std::move(engine))
{
    const auto notifier = m_container.read(syncStateProvider);
    m_syncEnabled = notifier->state().isEnabled;
    connect(notifier.get(), &SyncNotifier::changed, this,
            [this, weak = std::weak_ptr<SyncNotifier>(notifier)] {
                // The weak pointer keeps the connection from holding alive the notifier it belongs
                // to. With the notifier gone, sync counts as off.
                const auto live = weak.lock();
                const bool enabled = live && live->state().isEnabled;
                if (enabled != m_syncEnabled) {
                    m_syncEnabled = enabled;
                    Q_EMIT syncEnabledChanged();
                }
            });
}

bool EngineNoteSyncBridge::isSyncEnabled() const
{
    return m_syncEnabled;
}

void EngineNoteSyncBridge::triggerPush()
{
    runDetached(m_engine->triggerPush(), QStringLiteral("push after a save"));
}

ServerConflictNote EngineNoteSyncBridge::serverConflictNote(const QString& noteId)
{
    const ServerCopy copy = m_container.read(serverConflictNoteProvider, noteId);
    // The pointers differ on the first call and when the container gives a new copy after an
    // invalidation; just then is a connection made.
    if (m_serverCopies.value(noteId) != copy) {
        m_serverCopies.insert(noteId, copy);
        const std::weak_ptr<FutureValue<std::optional<NoteEntity>>> weak = copy;
        connect(copy.get(), &FutureValueBase::settled, this, [this, noteId, weak] {
            const auto settled = weak.lock();
            // A fetch forgotten by an invalidation may still settle. It is no longer the copy held
            // for the note, so it signals nothing.
            if (!settled || m_serverCopies.value(noteId) != settled) {
                return;
            }
            if (settled->errorText()) {
                // The pane shows the copy as missing; the reason goes to the log only.
                qCWarning(lcSync).noquote()
                    << QStringLiteral("server copy of a conflicted note unavailable: ") +
                           *settled->errorText();
            }
            Q_EMIT serverConflictNoteChanged(noteId);
        });
    }
    if (copy->isLoading()) {
        return ServerConflictNote{.isLoading = true, .note = std::nullopt};
    }
    // The value is an optional within an optional: "no value", as after a failed fetch, and
    // "fetched, but no note" both become none here.
    return ServerConflictNote{.isLoading = false,
                              .note = copy->value().value_or(std::optional<NoteEntity>{})};
}

void EngineNoteSyncBridge::invalidateServerConflictNote(const QString& noteId)
{
    // Removed first, so that a late settling of the old copy fails the handler's comparison.
    m_serverCopies.remove(noteId);
    m_container.invalidate(serverConflictNoteProvider, noteId);
}

QCoro::Task<void> EngineNoteSyncBridge::resolveNoteConflict(QString noteId,
                                                            NoteConflictResolution resolution)
{
    // The coroutine's own reference keeps the engine alive across the awaits, even if this bridge
    // is destroyed meanwhile.
    const auto engine = m_engine;
    switch (resolution) {
    case NoteConflictResolution::keepLocal:
        co_await engine->resolveNoteConflictKeepLocal(noteId);
        break;
    case NoteConflictResolution::keepServer:
        co_await engine->resolveNoteConflictKeepServer(noteId);
        break;
    case NoteConflictResolution::keepBoth:
        co_await engine->resolveNoteConflictKeepBoth(noteId);
        break;
    }
}

QCoro::Task<void> EngineNoteSyncBridge::refreshConflicts()
{
    const auto notifier = m_container.read(syncStateProvider);
    co_await notifier->refreshConflicts();
}

void EngineNoteSyncBridge::reportConflictRaised()
{
    m_container.read(syncStateProvider)->conflictsChanged();
}

const ProviderKey<std::shared_ptr<NoteSyncBridge>> noteSyncBridgeProvider{
    QStringLiteral("noteSyncBridgeProvider"), [](ProviderRef& ref) {
        return std::shared_ptr<NoteSyncBridge>(std::make_shared<EngineNoteSyncBridge>(
            ref.container(), ref.watch(syncServiceProvider)));
    }};

} // namespace varnel
