#pragma once

#include "core/providers/provider_container.h"
#include "core/theme/app_icon.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/notes_tree_rows.h"
#include "features/notes/presentation/providers/notes_tree_session.h"

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class WorkspaceSyncBridge;

/// What the notes tree reports to the window.
struct NotesListCallbacks {
    std::function<void(const NoteEntity&)> onNoteSelected;
    std::function<void(const NoteEntity&)> onConflictNoteSelected;
    std::function<void(const std::optional<QString>& folderId)> onNewNote;
    /// Told after the tree deleted a note; none in the narrow layout.
    std::function<void(const QString& noteId)> onNoteDeleted;
};

/// The view state of the notes tree over its session (`NotesTreeSession`, which holds what is
/// loaded and runs the store operations): the single cursor (a folder or a note), expansion and
/// the flat rows it gives, hover, the inline rename, the drop target, the keys, the row menus
/// and the dialogs. Its view repaints on `changed`.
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

    NotesTreeSession& session() const { return *m_session; }

    // Operations the window calls.
    QCoro::Task<void> refresh() { return m_session->refresh(); }
    QCoro::Task<void> performSearch(QString query) { return m_session->performSearch(query); }
    QCoro::Task<void> refreshSearchResults() { return m_session->refreshSearchResults(); }
    QCoro::Task<void> updateSingleNote(QString id) { return m_session->updateSingleNote(id); }
    void updateActiveFolderForNote(const QString& noteId);
    QCoro::Task<void> onNoteCreated(NoteEntity note);
    QCoro::Task<void> createFolder(std::optional<QString> parentId);

    void setActiveNoteId(const std::optional<QString>& noteId);
    const std::optional<QString>& activeNoteId() const { return m_activeNoteId; }

    // What the view draws: the session's rows and marks...
    const std::vector<TreeNote>& notes() const { return m_session->notes(); }
    const std::vector<FolderEntity>& folders() const { return m_session->folders(); }
    const NotesTree& tree() const { return m_session->tree(); }
    bool isLoading() const { return m_session->isLoading(); }
    bool hasLoaded() const { return m_session->hasLoaded(); }
    const QString& searchQuery() const { return m_session->searchQuery(); }
    const std::vector<TreeNote>& searchResults() const { return m_session->searchResults(); }
    bool isSearching() const { return m_session->isSearching(); }
    bool isNoteConflicted(const QString& id) const
    {
        return m_session->isConflicted(TreeItem::note(id));
    }
    bool _isFolderConflicted(const QString& id) const
    {
        return m_session->isConflicted(TreeItem::folder(id));
    }
    bool isNoteUnreadable(const QString& id) const
    {
        return m_session->isUnreadable(TreeItem::note(id));
    }
    bool isFolderUnreadable(const QString& id) const
    {
        return m_session->isUnreadable(TreeItem::folder(id));
    }
    std::optional<NoteEntity> findNote(const QString& id) const { return m_session->findNote(id); }
    const TreeNote* findTreeNote(const QString& id) const { return m_session->findTreeNote(id); }
    const FolderEntity* findFolder(const QString& id) const { return m_session->findFolder(id); }
    bool liesIn(const TreeNote* note, const QString& folderId) const
    {
        return m_session->liesIn(note, folderId);
    }
    NoteEntity entityOf(const TreeNote& note) const { return m_session->entityOf(note); }
    int searchCount() const { return m_session->searchCount(); }
    int treeBuildCount() const { return m_session->treeBuildCount(); }
    int fullLoadCount() const { return m_session->fullLoadCount(); }

    // ...and its own.
    /// The rows of the tree as on screen (the heading included while it shows).
    const std::vector<TreeRow>& rows() const { return m_rows; }
    std::vector<VisibleItem> visibleItems() const;
    bool isExpanded(const QString& folderId) const { return _expanded.value(folderId, false); }
    const std::optional<QString>& activeFolderId() const { return _activeFolderId; }
    const std::optional<QString>& selectedNoteId() const { return _selectedNoteId; }
    bool hasCursor() const;
    std::optional<QString> renamingNoteId() const { return renamingOf(TreeItem::Kind::note); }
    std::optional<QString> renamingFolderId() const { return renamingOf(TreeItem::Kind::folder); }
    const std::optional<QString>& dropTargetFolderId() const { return _dropTargetFolderId; }
    const std::optional<QString>& hoveredFolderId() const { return _hoveredFolderId; }
    bool noFolderHeadingVisible() const { return m_backgroundHovered; }
    /// The text a rename starts with (the item's title or name).
    const QString& renameText() const { return m_renameText; }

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
    std::optional<QString> renamingOf(TreeItem::Kind kind) const;
    /// Starts the inline rename of a note or a folder with `text` in the field.
    void startRename(const TreeItem& item, const QString& text);
    /// Asks, then deletes a note or a folder (a folder's notes go to the root).
    QCoro::Task<void> confirmDelete(TreeItem item, QString question, AppIcon icon,
                                    QString confirmLabel, QString failure);
    QCoro::Task<void> _deleteNote(NoteEntity note);
    QCoro::Task<void> menuDeleteNote(NoteEntity note);
    QCoro::Task<void> _deleteFolder(FolderEntity folder);
    /// The rows again from the tree as it is, after the expansion, the cursor or the heading
    /// changed.
    void updateRows();
    /// The rows after the session moved one note within its level.
    void moveNoteRow(int noteIndex, int from, int to);
    /// Expands or collapses one folder, changing only the rows below it.
    void setExpanded(const QString& folderId, bool expanded);
    void _setActiveFolder(const std::optional<QString>& folderId);
    void _expandAncestorFolders(const std::optional<QString>& folderId);
    void _selectVisibleItem(const VisibleItem& item);
    bool moveCursor(bool down);
    bool moveSearchCursor(bool down);
    void openNote(const NoteEntity& note);
    void _startAutoExpandTimer(const QString& folderId);
    void cancelAutoExpandTimer();
    void showMessage(const QString& text);

    ProviderContainer& m_container;
    NotesListCallbacks m_callbacks;
    QPointer<QWidget> m_host;
    scrivlet::TimerSource* m_timers;
    std::shared_ptr<WorkspaceSyncBridge> m_sync;
    NotesTreeSession* m_session;

    std::optional<QString> m_activeNoteId;
    QMap<QString, bool> _expanded;
    std::optional<QString> _activeFolderId;
    std::optional<QString> _selectedNoteId;
    std::optional<TreeItem> m_renaming;
    std::optional<QString> _dropTargetFolderId;
    std::optional<QString> _hoveredFolderId;
    bool m_backgroundHovered = false;
    quint64 _autoExpandTimer = 0;
    QString m_renameText;

    std::vector<TreeRow> m_rows;
};

} // namespace varnel
