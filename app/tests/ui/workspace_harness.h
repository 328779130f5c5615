#pragma once

#include "core/utils/time_functions.h"
#include "features/notes/presentation/screens/notes_list_screen.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "note_pane_harness.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPoint;

namespace varnel {
class ConfirmDialog;
}

namespace varnel::test {

/// Sync as the workspace window sees it: a state the test sets, conflict ids from the store, a
/// server copy per folder and recorded resolutions, with failure knobs.
class FakeWorkspaceSync : public WorkspaceSyncBridge
{
public:
    explicit FakeWorkspaceSync(std::shared_ptr<NoteRepository> repository)
        : m_repository(std::move(repository))
    {}

    SyncState state() const override { return current; }
    QCoro::Task<void> syncNow() override;
    QCoro::Task<QStringList> conflictedNoteIds() override;
    QCoro::Task<QStringList> conflictedFolderIds() override;
    QCoro::Task<std::optional<FolderEntity>> fetchServerFolderForConflict(QString id) override;
    QCoro::Task<void> resolveFolderConflict(QString folderId, bool keepLocal) override;
    QCoro::Task<void> refreshConflicts() override;

    void set(SyncState next);

    SyncState current;
    int syncs = 0;
    int refreshes = 0;
    QHash<QString, FolderEntity> serverFolders;
    std::vector<std::pair<QString, bool>> resolutions;
    std::optional<QString> fetchError;
    std::optional<QString> resolveError;

private:
    std::shared_ptr<NoteRepository> m_repository;
};

/// The workspace window on a real temporary note store in a themed window, with the editor's
/// manual clock, a fixed wall clock, fake sync and (unless `fakeShares` is false) a fake share
/// updater.
class WorkspaceHarness : public StoreWindowHarness
{
public:
    explicit WorkspaceHarness(double storedPanelWidth = 400, bool fakeShares = true);
    ~WorkspaceHarness();

    /// Mounts the screen in a window of that size and waits for the tree's first load.
    NotesListScreen& mount(int width = 1000, int height = 700);

    NoteEntity note(const QString& title, const std::optional<QString>& folderId = std::nullopt,
                    qint64 minutesAgo = 0);
    FolderEntity folder(const QString& name, const std::optional<QString>& parentId = std::nullopt);

    NotesListPanelState& tree();
    NotesTreeList& list();
    /// The titles and names of the rows on screen, folders as "[name]", indented by depth.
    QStringList rows();
    /// Reloads the tree and waits until it has.
    void reload();
    void clickRow(const QString& id, Qt::MouseButton button = Qt::LeftButton);
    void pressKey(int key);
    /// Presses `from`, holds 300 ms, moves onto `to` and releases.
    void dragRow(const QString& id, const QPoint& to);
    /// The labels of the open menu's selectable rows; empty when none is open.
    QStringList menuLabels();
    bool menuEntryEnabled(const QString& label);
    void chooseMenu(const QString& label);
    /// The confirmation waiting for an answer, or null.
    ConfirmDialog* confirmDialog();
    /// The text of the newest transient message, or "".
    QString lastMessage();
    void shoot(const QString& name);

    ScopedNowMsClock clock;
    std::shared_ptr<FakeNoteSync> noteSync;
    std::shared_ptr<FakeShareUpdater> share;
    std::shared_ptr<FakeWorkspaceSync> sync;
    NotesListScreen* screen = nullptr;
};

} // namespace varnel::test
