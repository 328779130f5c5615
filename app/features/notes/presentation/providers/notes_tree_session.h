#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/notes_tree_rows.h"
#include "features/notes/presentation/providers/workspace_data.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class WorkspaceSyncBridge;

/// A note or a folder of the tree.
struct TreeItem {
    enum class Kind { note, folder };
    Kind kind = Kind::note;
    QString id;

    static TreeItem note(QString id) { return {Kind::note, std::move(id)}; }
    static TreeItem folder(QString id) { return {Kind::folder, std::move(id)}; }
    bool isFolder() const { return kind == Kind::folder; }
    bool operator==(const TreeItem&) const = default;
};

/// What the notes tree shows, without a widget: every note and folder as last loaded, their
/// conflict and unreadable marks, the search and its debounce, the loads that follow a sync or
/// a save, and the store operations on a row (rename, move, delete, pin, new folder). A load that
/// finds the database closed locks the vault. The tree's widgets keep the cursor, expansion,
/// hover, drop target, the rename field, keys, menus and dialogs.
class NotesTreeSession : public QObject
{
    Q_OBJECT
public:
    NotesTreeSession(ProviderContainer& container, scrivlet::TimerSource& timers,
                     QObject* parent = nullptr);
    ~NotesTreeSession() override;

    /// The first load, and the search the workspace holds; call once its signals are connected.
    void start();

    // Loads.
    QCoro::Task<void> refresh();
    /// Runs `query` 300 ms after the last call; an empty query ends the search at once.
    QCoro::Task<void> performSearch(QString query);
    /// Reads the hits of the search shown again (after the rows changed); nothing without one.
    QCoro::Task<void> refreshSearchResults();
    /// Reads one note's row again from the store (after a save).
    QCoro::Task<void> updateSingleNote(QString noteId);
    /// Reads again only the rows a pull wrote, falling back to a whole load when a folder went
    /// (its notes and sub-folders moved with it) or when the pull wrote most of the vault.
    QCoro::Task<void> refreshRows(RefreshScope scope);
    /// Takes a newer copy of a loaded note, moving only its row when its place changed.
    void patchNote(const NoteEntity& note);

    // Store operations; a failure the person should read is told through `failed`.
    /// Makes a folder and loads the tree again; none when it failed.
    QCoro::Task<std::optional<FolderEntity>> createFolder(std::optional<QString> parentId);
    /// Stores a new title or name; nothing for an empty or unchanged one.
    QCoro::Task<void> rename(TreeItem item, QString text);
    /// Deletes a note or a folder (its notes go to the root), then loads the tree again. Throws
    /// what the store threw.
    QCoro::Task<void> remove(TreeItem item);
    /// Moves a note or a folder into `folderId` (none: the root); a failure is logged.
    QCoro::Task<void> move(TreeItem item, std::optional<QString> folderId);
    /// Pins or unpins a note as the store has it; a failure is logged.
    QCoro::Task<void> togglePinned(QString noteId);
    /// Keep Local or Keep Server for a folder in conflict.
    QCoro::Task<void> _resolveFolderConflict(FolderEntity folder, bool keepLocal);

    // What the tree shows.
    const std::vector<TreeNote>& notes() const { return _notes; }
    const std::vector<FolderEntity>& folders() const { return _folders; }
    const NotesTree& tree() const { return *m_tree; }
    bool isLoading() const { return _isLoading; }
    bool hasLoaded() const { return m_loaded; }
    const QString& searchQuery() const { return _searchQuery; }
    const std::vector<TreeNote>& searchResults() const { return _searchResults; }
    bool isSearching() const { return !_searchQuery.isEmpty(); }
    bool isConflicted(const TreeItem& item) const;
    /// An item whose row did not open: listed with a plain mark, it can only be deleted.
    bool isUnreadable(const TreeItem& item) const;
    /// The loaded note, as the rest of the app takes it (without a body).
    std::optional<NoteEntity> findNote(const QString& id) const;
    /// The loaded note's row; null when it is not loaded.
    const TreeNote* findTreeNote(const QString& id) const;
    const FolderEntity* findFolder(const QString& id) const;
    /// Whether a row's note lies directly in the folder `folderId` (false for no row).
    bool liesIn(const TreeNote* note, const QString& folderId) const;
    /// A row's note, as the rest of the app takes it (without a body).
    NoteEntity entityOf(const TreeNote& note) const { return note.entity(m_folderIds); }
    /// The id of the folder a row's note lies in; empty at the root.
    const QString& folderIdOf(const TreeNote& note) const { return m_folderIds.idAt(note.folder); }
    /// Number of loads and searches run against the store (for tests of the debounce).
    int searchCount() const { return m_searchCount; }
    /// Number of times the tree was built again from every loaded note and folder (for tests
    /// that a save moves one row instead).
    int treeBuildCount() const { return m_treeBuilds; }
    /// Number of loads of every note and folder (a pull's rows are read one by one instead).
    int fullLoadCount() const { return m_fullLoads; }

Q_SIGNALS:
    /// Marks, the loading state, the search or a row's text changed.
    void changed();
    /// The tree was built again: its rows are all new.
    void rebuilt();
    /// The note at `noteIndex` moved within its level from place `from` to place `to`.
    void noteReordered(int noteIndex, int from, int to);
    /// A store operation failed with this message for the person.
    void failed(const QString& message);
    void noteDeleted(const QString& noteId);

private:
    QCoro::Task<void> _loadData();
    /// Reads the hits of `query` for the search numbered `stamp`; a newer search wins.
    QCoro::Task<void> searchNow(QString query, quint64 stamp);
    /// After a load failure: lock on a closed database, else log it.
    QCoro::Task<void> handleLoadFailure(std::exception_ptr failure, const char* what);
    void storeTitles();
    /// What the tree keeps of `notes`, moved out of them.
    std::vector<TreeNote> treeNotes(std::vector<NoteEntity> notes);
    /// The same from the store's listing, which makes no date-time per note.
    std::vector<TreeNote> treeNotes(std::vector<NoteListing::Item> notes);
    /// The index of the loaded note `id` in the notes; -1 when it is not loaded.
    int indexOfNote(const QString& id) const;
    /// The tree again, after the notes or folders changed.
    void rebuild();
    void onWorkspaceChanged();
    /// An editor stored `note`: its row and the title cache follow.
    void onNoteSaved(const NoteEntity& note);
    std::shared_ptr<NoteRepository> repository() const;

    ProviderContainer& m_container;
    scrivlet::TimerSource& m_timers;
    std::shared_ptr<WorkspaceSyncBridge> m_sync;
    ProviderSubscription m_workspaceWatch;
    WorkspaceData m_lastWorkspace;

    std::vector<TreeNote> _notes;
    std::vector<FolderEntity> _folders;
    /// The folder ids the notes and the search results point into.
    NoteFolderIds m_folderIds;
    QSet<QString> _conflictedNoteIds;
    QSet<QString> _conflictedFolderIds;
    QSet<QString> m_unreadableNotes;
    QSet<QString> m_unreadableFolders;
    bool _isLoading = true;
    bool m_loaded = false;
    /// The query whose hits are shown.
    QString _searchQuery;
    std::vector<TreeNote> _searchResults;
    /// The query last asked for (the field's text): the one every later search reads, also
    /// while its pause runs.
    QString m_requestedQuery;
    /// The stamp of the newest search: a sequence number, so that two calls within one clock
    /// tick still tell apart.
    quint64 _lastSearchTime = 0;
    int m_searchCount = 0;
    int m_treeBuilds = 0;
    int m_fullLoads = 0;
    bool _isUpdatingNote = false;

    std::unique_ptr<NotesTree> m_tree;
};

} // namespace varnel
