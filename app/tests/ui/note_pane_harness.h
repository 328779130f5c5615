#pragma once

#include "core/app_state.h"
#include "core/utils/exceptions.h"
#include "fake_timer_source.h"
#include "features/notes/presentation/providers/save_status_provider.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/share/data/note_share_updater.h"
#include "features/sync/data/note_sync_bridge.h"
#include "note_store_fixture.h"
#include "vault_fixture.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnel::test {

/// Sync as the pane sees it, with the conflict states of the real store: counts pushes and
/// conflict refreshes, serves a server copy set by the test and records resolutions.
class FakeNoteSync : public LocalNoteSyncBridge
{
public:
    using LocalNoteSyncBridge::LocalNoteSyncBridge;

    void triggerPush() override { ++pushes; }
    bool isSyncEnabled() const override { return syncEnabled; }
    void setSyncEnabled(bool enabled)
    {
        syncEnabled = enabled;
        Q_EMIT syncEnabledChanged();
    }
    ServerConflictNote serverConflictNote(const QString& noteId) override
    {
        return servers.value(noteId);
    }
    void invalidateServerConflictNote(const QString& noteId) override { invalidated << noteId; }
    QCoro::Task<void> resolveNoteConflict(QString noteId,
                                          NoteConflictResolution resolution) override;
    QCoro::Task<void> refreshConflicts() override;

    void setServer(const QString& noteId, ServerConflictNote server);

    int pushes = 0;
    int refreshes = 0;
    bool syncEnabled = false;
    QHash<QString, ServerConflictNote> servers;
    QStringList invalidated;
    std::vector<std::pair<QString, NoteConflictResolution>> resolutions;
    /// When set, resolutions fail with this server error.
    std::optional<QString> resolutionError;
    /// When set, a resolution also does this to the store (as the engine would).
    std::function<QCoro::Task<void>(QString, NoteConflictResolution)> resolver;
};

/// Records every automatic share update; while `blocking`, each one waits for `release`.
class FakeShareUpdater : public NoteShareUpdater
{
public:
    QCoro::Task<void> autoUpdateShare(NoteEntity note) override;
    void release();

    bool blocking = false;
    std::vector<NoteEntity> runs;
    bool waiting() const { return m_gate != nullptr; }

private:
    std::shared_ptr<QPromise<void>> m_gate;
};

/// Collects the warnings logged while it lives.
class WarningCapture
{
public:
    WarningCapture();
    ~WarningCapture();
    static bool contains(const QString& text);

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message);
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

/// A vault's container over a real temporary note store, the editor's manual clock and a themed
/// window: what the pane and workspace harnesses stand on. The owner puts its fakes in the
/// container, then calls `start`.
class StoreWindowHarness
{
public:
    ProviderContainer& container() { return vault.container(); }
    /// Lets queued work, zero-length timers and database work run until `condition` holds.
    bool settle(const std::function<bool()>& condition);
    /// Lets what a key, click or paste posted run (queued calls, zero-length timers, deferred
    /// deletes), without waiting for anything else: work that takes another thread waits on its
    /// condition through `settle`.
    void runPending();
    /// Runs the editor's clock forward by `ms`, then lets what that started run.
    void advance(int ms);
    /// Applies another theme to the window.
    void setDark(bool dark);

    VaultFixture vault;
    NoteStoreFixture store;
    scrivlet::test::FakeTimerSource timers;
    std::unique_ptr<QWidget> window;

protected:
    StoreWindowHarness();
    ~StoreWindowHarness();
    /// Serves `sync` as the notes' sync and, when given, `share` as the share updater.
    void useFakes(std::shared_ptr<NoteSyncBridge> sync,
                  std::shared_ptr<NoteShareUpdater> share = nullptr);
    /// Waits for the app state and the stored editor settings, then themes the window and gives
    /// it a layout.
    void start();
    /// Saves the window in the dark and the light theme; `beforeShot` runs before each.
    void shootThemes(const QString& name, const std::function<void()>& beforeShot = {});
};

/// One note editor pane in a themed window over a real temporary note store, with the editor's
/// manual clock, fake sync and share services and the real status machine (to count locks).
class PaneHarness : public StoreWindowHarness
{
public:
    PaneHarness();
    ~PaneHarness();

    NoteEntity createNote(const QString& title, const QStringList& paragraphs);
    /// A note holding `document` ({"document": page}).
    NoteEntity createNote(const QString& title, const scrivlet::Json& document);
    /// Mounts a pane on `noteId` and, unless told not to, runs the load wait and waits until the
    /// first load has ended.
    NoteEditorPanel& open(const std::optional<QString>& noteId, bool compact = false,
                          bool waitForLoad = true);
    /// Deletes the pane (its disposal runs) and lets what it started finish.
    void closePane();
    std::optional<SaveStatus> status(const QString& noteId);
    NoteEntity stored(const QString& noteId);
    /// The plain text of the pane's top-level blocks, joined by "\n".
    QString text() const;
    void caretAt(const scrivlet::Path& path, int offset);
    void type(const QString& text);
    void shoot(const QString& name);

    std::shared_ptr<FakeNoteSync> sync;
    std::shared_ptr<FakeShareUpdater> share;
    NoteEditorPanel* pane = nullptr;
    int locks = 0;
    /// Every status of `saveStatusProvider` as it was set, "id:status".
    QStringList statusLog;
    int savedCallbacks = 0;

private:
    ProviderSubscription m_statusWatch;
};

} // namespace varnel::test
