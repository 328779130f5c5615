#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/workspace_data.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_rows.h"

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class NoteRepository;
class NotesTreeList;
class SyncStatusFooter;
class WorkspaceSyncBridge;

/// What the notes tree reports to the window.
struct NotesListCallbacks {
    std::function<void(const NoteEntity&)> onNoteSelected;
    std::function<void(const NoteEntity&)> onConflictNoteSelected;
    std::function<void(const std::optional<QString>& folderId)> onNewNote;
    /// Told after the tree deleted a note; none in the narrow layout.
    std::function<void(const QString& noteId)> onNoteDeleted;
};

/// The data and operations of the notes tree: every note and folder as last loaded, the
/// conflict marks, the single cursor (a folder or a note), expansion, the search results, the
/// inline rename and the drop target. Its view repaints on `changed`.
class NotesListPanelState : public QObject
{
    Q_OBJECT
public:
    /// Where a dragged item would land.
    struct DropTarget {
        enum class Kind { none, folder, background };
        Kind kind = Kind::none;
        QString folderId;
        bool operator==(const DropTarget&) const = default;
    };

    NotesListPanelState(ProviderContainer& container, NotesListCallbacks callbacks, QWidget* host);
    ~NotesListPanelState() override;

    // Operations the window calls.
    QCoro::Task<void> refresh();
    QCoro::Task<void> performSearch(QString query);
    /// Reads the hits of the search shown again (after the rows changed); nothing without one.
    QCoro::Task<void> refreshSearchResults();
    QCoro::Task<void> updateSingleNote(QString noteId);
    void updateActiveFolderForNote(const QString& noteId);
    QCoro::Task<void> onNoteCreated(NoteEntity note);
    QCoro::Task<void> createFolder(std::optional<QString> parentId);

    void setActiveNoteId(const std::optional<QString>& noteId);
    const std::optional<QString>& activeNoteId() const { return m_activeNoteId; }

    // What the view draws.
    const std::vector<TreeNote>& notes() const { return _notes; }
    const std::vector<FolderEntity>& folders() const { return _folders; }
    const NotesTree& tree() const { return *m_tree; }
    /// The rows of the tree as on screen (the heading included while it shows).
    const std::vector<TreeRow>& rows() const { return m_rows; }
    std::vector<VisibleItem> visibleItems() const;
    bool isLoading() const { return _isLoading; }
    bool hasLoaded() const { return m_loaded; }
    const QString& searchQuery() const { return _searchQuery; }
    const std::vector<TreeNote>& searchResults() const { return _searchResults; }
    bool isSearching() const { return !_searchQuery.isEmpty(); }
    bool isExpanded(const QString& folderId) const { return _expanded.value(folderId, false); }
    const std::optional<QString>& activeFolderId() const { return _activeFolderId; }
    const std::optional<QString>& selectedNoteId() const { return _selectedNoteId; }
    bool hasCursor() const;
    const std::optional<QString>& renamingNoteId() const { return _renamingNoteId; }
    const std::optional<QString>& renamingFolderId() const { return _renamingFolderId; }
    const std::optional<QString>& dropTargetFolderId() const { return _dropTargetFolderId; }
    const std::optional<QString>& hoveredFolderId() const { return _hoveredFolderId; }
    bool noFolderHeadingVisible() const { return m_backgroundHovered; }
    bool isNoteConflicted(const QString& id) const { return _conflictedNoteIds.contains(id); }
    /// A note whose row did not open: listed with a plain mark, it can only be deleted.
    bool isNoteUnreadable(const QString& id) const { return m_unreadableNotes.contains(id); }
    bool isFolderUnreadable(const QString& id) const { return m_unreadableFolders.contains(id); }
    bool _isFolderConflicted(const QString& id) const { return _conflictedFolderIds.contains(id); }
    /// The loaded note, as the rest of the app takes it (without a body).
    std::optional<NoteEntity> findNote(const QString& id) const;
    /// The loaded note's row; null when it is not loaded.
    const TreeNote* findTreeNote(const QString& id) const;
    /// Whether a row's note lies directly in the folder `folderId` (false for no row).
    bool liesIn(const TreeNote* note, const QString& folderId) const;
    /// A row's note, as the rest of the app takes it (without a body).
    NoteEntity entityOf(const TreeNote& note) const { return note.entity(m_folderIds); }
    /// The id of the folder a row's note lies in; empty at the root.
    const QString& folderIdOf(const TreeNote& note) const { return m_folderIds.idAt(note.folder); }
    const FolderEntity* findFolder(const QString& id) const;
    /// The text a rename starts with (the item's title or name).
    const QString& renameText() const { return m_renameText; }
    /// Number of loads and searches run against the store (for tests of the debounce).
    int searchCount() const { return m_searchCount; }
    /// Number of times the tree was built again from every loaded note and folder (for tests
    /// that a save moves one row instead).
    int treeBuildCount() const { return m_treeBuilds; }
    /// Number of loads of every note and folder (a pull's rows are read one by one instead).
    int fullLoadCount() const { return m_fullLoads; }

    // What the view reports.
    void _handleNoteTap(const NoteEntity& note);
    void _handleFolderTap(const FolderEntity& folder);
    void toggleExpanded(const QString& folderId);
    void setHoveredFolder(const std::optional<QString>& folderId);
    void _showNoteMenu(const NoteEntity& note, const QPoint& globalPos);
    void _showFolderMenu(const FolderEntity& folder, const QPoint& globalPos);
    void _renameNote(const NoteEntity& note);
    void _renameFolder(const FolderEntity& folder);
    /// Ends the open rename with the field's text (Enter, or a press outside the field).
    void commitRename(const QString& text);
    /// Escape: nothing is saved.
    void cancelRename();
    /// Handles a key of the tree or the result list; false lets it through.
    bool handleKey(int key, bool isAutoRepeat);
    /// Puts the cursor on the first item shown (the first result while a search is applied);
    /// false when nothing is shown.
    bool selectFirstItem();
    /// The item the arrow keys move from stands first among those shown, so Up can go no
    /// further.
    bool cursorOnFirstItem() const;
    /// The innermost target under `row` (-1: the list's empty area) that takes the payload.
    DropTarget dropTargetAt(int row, const QString& payloadId, bool payloadIsFolder) const;
    void hoverDrop(const DropTarget& target);
    void drop(const DropTarget& target, const QString& payloadId, bool payloadIsFolder);
    void endDrag();

    // The folder conflict dialog.
    QCoro::Task<void> _showFolderConflictDialog(FolderEntity folder);
    QCoro::Task<void> _resolveFolderConflict(FolderEntity folder, bool keepLocal);
    QString _folderParentLabel(const std::optional<QString>& parentId) const;

    /// `_scrollToItem` asks the view to bring an item's row into view after the frame.
    std::function<void(const QString& id)> scrollToItem;
    /// A rename started: the view shows its field (focused after the frame).
    std::function<void()> renameStarted;
    /// A rename ended: the view hides its field and takes the focus.
    std::function<void()> focusTree;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _loadData();
    /// Reads the hits of `query` for the search numbered `stamp`; a newer search wins.
    QCoro::Task<void> searchNow(QString query, quint64 stamp);
    /// Reads again only the rows a pull wrote, falling back to a whole load when a folder went
    /// (its notes and sub-folders moved with it) or when the pull wrote most of the vault.
    QCoro::Task<void> refreshRows(RefreshScope scope);
    /// After a load failure: lock on a closed database, else log it.
    QCoro::Task<void> handleLoadFailure(std::exception_ptr failure, const char* what);
    void storeTitles();
    /// What the tree keeps of `notes`, moved out of them.
    std::vector<TreeNote> treeNotes(std::vector<NoteEntity> notes);
    /// The same from the store's listing, which makes no date-time per note.
    std::vector<TreeNote> treeNotes(std::vector<NoteListing::Item> notes);
    /// The index of the loaded note `id` in the notes; -1 when it is not loaded.
    int indexOfNote(const QString& id) const;
    /// The tree and its rows again, after the notes or folders changed.
    void rebuild();
    /// The rows again from the tree as it is, after the expansion, the cursor or the heading
    /// changed.
    void updateRows();
    /// Expands or collapses one folder, changing only the rows below it.
    void setExpanded(const QString& folderId, bool expanded);
    /// Takes a newer copy of a loaded note, moving only its row when its place changed.
    void patchNote(const NoteEntity& note);
    void moveNoteRow(int noteIndex);
    void _setActiveFolder(const std::optional<QString>& folderId);
    void _expandAncestorFolders(const std::optional<QString>& folderId);
    void _selectVisibleItem(const VisibleItem& item);
    bool moveCursor(bool down);
    bool moveSearchCursor(bool down);
    void openNote(const NoteEntity& note);
    QCoro::Task<void> commitNoteRename(QString noteId, QString text);
    QCoro::Task<void> commitFolderRename(QString folderId, QString text);
    QCoro::Task<void> _deleteNote(NoteEntity note);
    QCoro::Task<void> menuDeleteNote(NoteEntity note);
    QCoro::Task<void> _deleteFolder(FolderEntity folder);
    QCoro::Task<void> togglePinned(NoteEntity note);
    QCoro::Task<void> moveNote(QString noteId, std::optional<QString> folderId);
    QCoro::Task<void> moveFolderTo(QString folderId, std::optional<QString> parentId);
    void _startAutoExpandTimer(const QString& folderId);
    void cancelAutoExpandTimer();
    void showMessage(const QString& text);
    void onWorkspaceChanged();
    std::shared_ptr<NoteRepository> repository() const;

    ProviderContainer& m_container;
    NotesListCallbacks m_callbacks;
    QPointer<QWidget> m_host;
    scrivlet::TimerSource* m_timers;
    std::shared_ptr<WorkspaceSyncBridge> m_sync;
    ProviderSubscription m_workspaceWatch;
    WorkspaceData m_lastWorkspace;

    std::optional<QString> m_activeNoteId;
    std::vector<TreeNote> _notes;
    std::vector<FolderEntity> _folders;
    /// The folder ids the notes and the search results point into.
    NoteFolderIds m_folderIds;
    QSet<QString> _conflictedNoteIds;
    QSet<QString> _conflictedFolderIds;
    bool _isLoading = true;
    bool m_loaded = false;
    QString _searchQuery;
    std::vector<TreeNote> _searchResults;
    /// The stamp of the newest search: a sequence number, so that two calls within one clock
    /// tick still tell apart.
    quint64 _lastSearchTime = 0;
    int m_searchCount = 0;
    int m_treeBuilds = 0;
    int m_fullLoads = 0;
    QSet<QString> m_unreadableNotes;
    QSet<QString> m_unreadableFolders;
    QMap<QString, bool> _expanded;
    std::optional<QString> _activeFolderId;
    std::optional<QString> _selectedNoteId;
    std::optional<QString> _renamingFolderId;
    std::optional<QString> _renamingNoteId;
    std::optional<QString> _dropTargetFolderId;
    std::optional<QString> _hoveredFolderId;
    bool m_backgroundHovered = false;
    quint64 _autoExpandTimer = 0;
    QString m_renameText;
    bool _isUpdatingNote = false;

    std::unique_ptr<NotesTree> m_tree;
    std::vector<TreeRow> m_rows;
};

/// The left-hand panel of the workspace window: the search banner, the tree or the search
/// results, and the sync status footer.
class NotesListPanel : public QWidget
{
    Q_OBJECT
public:
    NotesListPanel(ProviderContainer& container, std::optional<QString> activeNoteId,
                   NotesListCallbacks callbacks, QWidget* parent = nullptr);
    ~NotesListPanel() override;

    NotesListPanelState* state() const { return m_state; }
    NotesTreeList* list() const { return m_list; }
    QLabel* banner() const { return m_banner; }
    SyncStatusFooter* footer() const { return m_footer; }
    void setActiveNoteId(const std::optional<QString>& noteId);

private:
    void updateBanner();

    NotesListPanelState* m_state;
    QWidget* m_bannerRow;
    QLabel* m_banner;
    NotesTreeList* m_list;
    SyncStatusFooter* m_footer;
};

} // namespace varnel
