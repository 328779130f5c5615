#pragma once

#include "core/providers/future_value.h"
#include "core/providers/provider_container.h"
#include "features/notes/domain/conflict_state.h"
#include "features/notes/domain/note_entity.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace varnel {

class NoteConflictStateStream;
class SyncService;

/// How a note conflict is settled.
enum class NoteConflictResolution { keepLocal, keepServer, keepBoth };

/// The server's copy of a note in conflict, as the editor pane shows it.
struct ServerConflictNote {
    bool isLoading = false;
    /// None while loading, and when the server copy cannot be fetched (sync off, no network).
    std::optional<NoteEntity> note;

    bool operator==(const ServerConflictNote&) const = default;
};

/// What the note editor pane asks of sync: a push after each save, a note's conflict state and
/// server copy, and the resolutions.
class NoteSyncBridge : public QObject
{
    Q_OBJECT
public:
    /// Asks for a push pass; nothing while sync is off. Never fails.
    virtual void triggerPush() = 0;
    /// `SyncState.isEnabled`; false without the engine. Changes come through
    /// `syncEnabledChanged`.
    virtual bool isSyncEnabled() const { return false; }
    /// The note's conflict state; none until it is known. Watches the note from the first call
    /// on.
    virtual std::optional<ConflictState> noteConflictState(const QString& noteId) = 0;
    /// The server copy of a note in conflict; starts fetching it on the first call.
    virtual ServerConflictNote serverConflictNote(const QString& noteId) = 0;
    /// Forgets the server copy; the next call fetches it again.
    virtual void invalidateServerConflictNote(const QString& noteId) = 0;
    virtual QCoro::Task<void> resolveNoteConflict(QString noteId,
                                                  NoteConflictResolution resolution) = 0;
    /// Counts the conflicts again (the sync state and the tree follow).
    virtual QCoro::Task<void> refreshConflicts() = 0;
    /// A save put a note into conflict: the count, the conflict marks and the views follow at
    /// once, as after a pass that raised one. Never fails.
    virtual void reportConflictRaised() {}

Q_SIGNALS:
    void noteConflictStateChanged(const QString& noteId);
    void serverConflictNoteChanged(const QString& noteId);
    void syncEnabledChanged();
};

/// Without a sync engine (a store on its own): conflict states come from the note store through
/// `noteConflictStateProvider`, there is no server copy, and pushes and resolutions do nothing.
class LocalNoteSyncBridge : public NoteSyncBridge
{
    Q_OBJECT
public:
    explicit LocalNoteSyncBridge(ProviderContainer& container);

    void triggerPush() override {}
    std::optional<ConflictState> noteConflictState(const QString& noteId) override;
    ServerConflictNote serverConflictNote(const QString&) override { return {}; }
    void invalidateServerConflictNote(const QString&) override {}
    QCoro::Task<void> resolveNoteConflict(QString noteId,
                                          NoteConflictResolution resolution) override;
    QCoro::Task<void> refreshConflicts() override;

protected:
    ProviderContainer& m_container;

private:
    struct Watched {
        std::shared_ptr<NoteConflictStateStream> stream;
        std::optional<std::int64_t> reported;
    };
    QHash<QString, Watched> m_watched;
};

/// The unlocked vault's bridge: conflict states as without an engine, and the push, the server
/// copy (`serverConflictNoteProvider`), the resolutions and the recount through the engine and
/// the sync state. While sync is off the engine answers none and does nothing.
class EngineNoteSyncBridge : public LocalNoteSyncBridge
{
    Q_OBJECT
public:
    EngineNoteSyncBridge(ProviderContainer& container, std::shared_ptr<SyncService> engine);

    void triggerPush() override;
    ServerConflictNote serverConflictNote(const QString& noteId) override;
    void invalidateServerConflictNote(const QString& noteId) override;
    QCoro::Task<void> resolveNoteConflict(QString noteId,
                                          NoteConflictResolution resolution) override;
    QCoro::Task<void> refreshConflicts() override;
    void reportConflictRaised() override;
    bool isSyncEnabled() const override;

private:
    using ServerCopy = std::shared_ptr<FutureValue<std::optional<NoteEntity>>>;

    std::shared_ptr<SyncService> m_engine;
    /// The switch as last told, so that only a change is signalled.
    bool m_syncEnabled = false;
    /// The copy each note's signal is connected to; a new one after an invalidation.
    QHash<QString, ServerCopy> m_serverCopies;
};

/// The pane's view of sync; rebuilt with the engine of each unlock.
extern const ProviderKey<std::shared_ptr<NoteSyncBridge>> noteSyncBridgeProvider;

} // namespace varnel
