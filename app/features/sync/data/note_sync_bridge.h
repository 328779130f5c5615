#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/sql/watch_stream.h"
#include "features/notes/domain/note_entity.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace varnel {

class NoteRepository;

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
/// server copy, and the resolutions. The sync engine implements it; until then
/// `LocalNoteSyncBridge` answers as sync switched off does.
class NoteSyncBridge : public QObject
{
    Q_OBJECT
public:
    /// Asks for a push pass; nothing while sync is off. Never fails.
    virtual void triggerPush() = 0;
    /// `SyncState.isEnabled`; false without the engine. Changes come through
    /// `syncEnabledChanged`.
    virtual bool isSyncEnabled() const { return false; }
    /// 0 no conflict, 1 in conflict, 2 deferred; none until it is known. Watches the note from
    /// the first call on.
    virtual std::optional<std::int64_t> noteConflictState(const QString& noteId) = 0;
    /// The server copy of a note in conflict; starts fetching it on the first call.
    virtual ServerConflictNote serverConflictNote(const QString& noteId) = 0;
    /// Forgets the server copy; the next call fetches it again.
    virtual void invalidateServerConflictNote(const QString& noteId) = 0;
    virtual QCoro::Task<void> resolveNoteConflict(QString noteId,
                                                  NoteConflictResolution resolution) = 0;
    /// Counts the conflicts again (the sync state and the tree follow).
    virtual QCoro::Task<void> refreshConflicts() = 0;

Q_SIGNALS:
    void noteConflictStateChanged(const QString& noteId);
    void serverConflictNoteChanged(const QString& noteId);
    void syncEnabledChanged();
};

/// Sync switched off: conflict states come from the note store, there is no server copy, and
/// pushes and resolutions do nothing.
class LocalNoteSyncBridge : public NoteSyncBridge
{
    Q_OBJECT
public:
    explicit LocalNoteSyncBridge(std::shared_ptr<NoteRepository> repository);

    void triggerPush() override {}
    std::optional<std::int64_t> noteConflictState(const QString& noteId) override;
    ServerConflictNote serverConflictNote(const QString&) override { return {}; }
    void invalidateServerConflictNote(const QString&) override {}
    QCoro::Task<void> resolveNoteConflict(QString noteId,
                                          NoteConflictResolution resolution) override;
    QCoro::Task<void> refreshConflicts() override;

private:
    struct Watched {
        std::optional<std::int64_t> state;
        WatchSubscription subscription;
    };

    std::shared_ptr<NoteRepository> m_repository;
    QHash<QString, std::shared_ptr<Watched>> m_watched;
};

/// The pane's view of sync; rebuilt with the repository of each unlock.
extern const ProviderKey<std::shared_ptr<NoteSyncBridge>> noteSyncBridgeProvider;

} // namespace varnel
