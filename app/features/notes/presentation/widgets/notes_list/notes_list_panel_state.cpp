/*
 * Keeps what the user is doing in the notes list: the cursor, the expanded folders, the rename in
 * progress, the drag target and the flat rows to draw. Taps, keys, menu entries and drops change
 * that state, rebuild or patch m_rows, and emit changed for the views. Lasting changes go to the
 * NotesTreeSession as coroutines, and its signals come back through the connections made in the
 * constructor. The methods here that place the cursor on a note clear the folder cursor, and the
 * other way round. Code that needs members after an await first checks a QPointer to this object,
 * which may be gone by then.
 */
#include "features/notes/presentation/widgets/notes_list/notes_list_panel_state.h"

#include "core/crypto/wiped_bytes.h"
#include "core/theme/app_colors_context.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/editor_timers.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/notes_list/folder_conflict_dialog.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/presentation/providers/share_panel_note.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "infra/pure/timer_source.h"

namespace varnel {

namespace {

// Shown by startRename and again by commitRename, since a conflict can arise while the user is
// typing.
const QString kRenameConflict = QStringLiteral("Resolve the conflict before renaming this note.");
const QString kDeleteConflict = QStringLiteral("Resolve the conflict before deleting this item.");

QString untitled(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled note") : title;
}

} // namespace

// The initializer of m_session dereferences m_timers, so m_timers must stay declared before
// m_session in the class: members are initialized in declaration order, not in the order written
// here.
NotesListPanelState::NotesListPanelState(ProviderContainer& container, NotesListCallbacks callbacks,
                                         QWidget* host)
    : QObject(host), m_container(container), m_callbacks(std::move(callbacks)), m_host(host),
      m_timers(container.read(editorTimerSourceProvider)),
      m_sync(container.read(workspaceSyncBridgeProvider)),
      m_session(new NotesTreeSession(container, *m_timers, this))
{
    connect(m_session, &NotesTreeSession::changed, this, &NotesListPanelState::changed);
    connect(m_session, &NotesTreeSession::rebuilt, this, &NotesListPanelState::updateRows);
    connect(m_session, &NotesTreeSession::noteReordered, this, &NotesListPanelState::moveNoteRow);
    connect(m_session, &NotesTreeSession::failed, this, &NotesListPanelState::showMessage);
    // The callback is optional, so it is tested before the call.
    connect(m_session, &NotesTreeSession::noteDeleted, this, [this](const QString& noteId) {
        if (m_callbacks.onNoteDeleted) {
            m_callbacks.onNoteDeleted(noteId);
        }
    });
    // Started last, so that signals raised while starting already reach the slots connected above.
    m_session->start();
}

NotesListPanelState::~NotesListPanelState()
{
    // The timer source comes from the container and can outlive this object, so a pending timer is
    // withdrawn here.
    cancelAutoExpandTimer();
    wipeLastCopy(m_renameText);
}

// Rebuilds every row from the tree and then announces it. The background hover is an input of the
// rows, so a change of it needs a rebuild too, not just a repaint.
void NotesListPanelState::updateRows()
{
    m_rows = tree().rows(_expanded, m_backgroundHovered);
    Q_EMIT changed();
}

void NotesListPanelState::moveNoteRow(int noteIndex, int from, int to)
{
    // A visible level's notes are one run of rows in the level's order, so the rows between the
    // old and the new place take the level's new order. A collapsed level has no rows.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const TreeRow& r) {
        return r.kind == TreeRow::Kind::note && r.index == noteIndex;
    });
    if (row == m_rows.end()) {
        return;
    }
    // The row still sits at its old place, so taking away `from` gives the first row of the level.
    // Example: notes 3, 7, 9 fill rows 10 to 12 and note 9 moves from 2 to 0. It is found at row
    // 12, start is 10, and rows 10 to 12 take the new order 9, 3, 7.
    const auto start = (row - m_rows.begin()) - from;
    const QString& key = tree().levelKeyOf(noteIndex);
    // An empty key stands for the root level, which notesIn takes as nullopt.
    const auto level = tree().notesIn(key.isEmpty() ? std::nullopt : std::optional(key));
    // Places outside this span keep their note, so only the span is rewritten, whichever way the
    // note moved.
    for (int k = std::min(from, to); k <= std::max(from, to); ++k) {
        m_rows[start + k].index = level[k];
    }
}

void NotesListPanelState::setExpanded(const QString& folderId, bool expanded)
{
    // Recorded even when the folder has no row at present, for example inside a collapsed parent,
    // so that it takes effect at the next rebuild.
    _expanded[folderId] = expanded;
    // Only the folder's own rows change: its subtree goes in below its row, or comes out.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const TreeRow& r) {
        return r.kind == TreeRow::Kind::folder && folders()[std::size_t(r.index)].id == folderId;
    });
    // Without the comparison, expanding a folder that is already open would insert its subtree a
    // second time.
    if (row != m_rows.end() && row->expanded != expanded) {
        row->expanded = expanded;
        const int depth = row->depth;
        const auto below = row + 1;
        // Both the insert and the erase can invalidate `row` and `below`, so neither iterator may
        // be used after this block.
        if (expanded) {
            const std::vector<TreeRow> subtree = tree().rowsBelow(row->index, depth, _expanded);
            m_rows.insert(below, subtree.begin(), subtree.end());
        } else {
            // The subtree is the run of deeper rows directly below. Example: for a folder at depth
            // 1 followed by depths 2, 3, 2, 1, the first three rows go and the last one stays. A
            // divider ends the run whatever its depth.
            const auto end = std::find_if(below, m_rows.end(), [depth](const TreeRow& r) {
                return r.kind == TreeRow::Kind::divider || r.depth <= depth;
            });
            m_rows.erase(below, end);
        }
    }
    Q_EMIT changed();
}

// Built anew from the tree on each call and returned by value, so callers fetch it once and index
// into their own copy.
std::vector<VisibleItem> NotesListPanelState::visibleItems() const
{
    return tree().visibleItems(_expanded);
}

// The open note alone is no cursor; it merely serves moveCursor as a place to start from.
bool NotesListPanelState::hasCursor() const
{
    return _activeFolderId.has_value() || _selectedNoteId.has_value();
}

// Marks the open note without moving the cursor or opening folders; updateActiveFolderForNote does
// that. Setting the same id again emits nothing.
void NotesListPanelState::setActiveNoteId(const std::optional<QString>& noteId)
{
    if (m_activeNoteId != noteId) {
        m_activeNoteId = noteId;
        Q_EMIT changed();
    }
}

// Puts the cursor on a note and brings it into view. An unknown id changes nothing. The folder
// cursor is cleared directly rather than through _setActiveFolder, so the workspace keeps its
// active folder.
void NotesListPanelState::updateActiveFolderForNote(const QString& noteId)
{
    const auto note = findNote(noteId);
    if (!note) {
        return;
    }
    _activeFolderId.reset();
    _selectedNoteId = noteId;
    _expandAncestorFolders(note->folderId);
    // Must precede the scroll: until its ancestors are open and the rows rebuilt, the note may
    // have no row to scroll to.
    updateRows();
    if (scrollToItem) {
        scrollToItem(noteId);
    }
}

// Takes the note by value, because the coroutine still needs it after the refresh, when the
// caller's object may be gone.
QCoro::Task<void> NotesListPanelState::onNoteCreated(NoteEntity note)
{
    QPointer<NotesListPanelState> self(this);
    co_await m_session->refresh();
    if (!self) {
        co_return;
    }
    _expandAncestorFolders(note.folderId);
    // The entity is looked up again so that the rename starts from the loaded title. startRename
    // rebuilds the rows itself once it accepts the item; when the note was not loaded, the rebuild
    // for the opened ancestors happens here.
    if (const auto loaded = findNote(note.id)) {
        _renameNote(*loaded);
    } else {
        updateRows();
    }
}

QCoro::Task<void> NotesListPanelState::createFolder(std::optional<QString> parentId)
{
    QPointer<NotesListPanelState> self(this);
    const auto folder = co_await m_session->createFolder(parentId);
    // No folder came back, so there is nothing to rename.
    if (!self || !folder) {
        co_return;
    }
    // The new folder would have no row inside a collapsed parent. A folder at the root needs no
    // expansion.
    if (parentId) {
        _expandAncestorFolders(parentId);
    }
    _renameFolder(*folder);
}

// Moves the folder cursor and also stores it as the workspace's active folder. Code that should
// leave the workspace alone assigns _activeFolderId directly, as startRename does.
void NotesListPanelState::_setActiveFolder(const std::optional<QString>& folderId)
{
    _activeFolderId = folderId;
    Workspace(m_container).setActiveFolder(folderId);
}

// Marks the given folder and each ancestor as expanded. It does not touch the rows; the callers
// rebuild them.
void NotesListPanelState::_expandAncestorFolders(const std::optional<QString>& folderId)
{
    if (folders().empty() || !folderId) {
        return;
    }
    QString current = *folderId;
    // The step count bounds the walk, so a loop in the parent links cannot hang it: with 3 folders
    // it takes at most 4 steps. An id without a loaded folder is still marked, and the walk ends
    // there.
    for (std::size_t steps = 0; steps <= folders().size(); ++steps) {
        _expanded[current] = true;
        const FolderEntity* folder = findFolder(current);
        if (!folder || !folder->parentId || folder->parentId->isEmpty()) {
            return;
        }
        current = *folder->parentId;
    }
}

// A conflicted note goes only to the conflict callback. If that one is not set nothing opens, and
// the note does not fall through to onNoteSelected.
void NotesListPanelState::openNote(const NoteEntity& note)
{
    if (isNoteConflicted(note.id)) {
        if (m_callbacks.onConflictNoteSelected) {
            m_callbacks.onConflictNoteSelected(note);
        }
    } else if (m_callbacks.onNoteSelected) {
        m_callbacks.onNoteSelected(note);
    }
}

void NotesListPanelState::_handleNoteTap(const NoteEntity& note)
{
    // The selection callback runs unshown work on the owner's side and may destroy this object, so
    // focusTree is reached only through this check.
    QPointer<NotesListPanelState> self(this);
    _activeFolderId.reset();
    _selectedNoteId = note.id;
    _expandAncestorFolders(note.folderId);
    updateRows();
    // The callback gets a copy, which stays valid even if opening the note replaces the data that
    // `note` refers to.
    const NoteEntity chosen = note;
    openNote(chosen);
    if (self && focusTree) {
        focusTree();
    }
}

void NotesListPanelState::_handleFolderTap(const FolderEntity& folder)
{
    _setActiveFolder(folder.id);
    _selectedNoteId.reset();
    // setExpanded emits changed itself. A folder without children skips it, so the other branch
    // has to announce the new cursor.
    if (tree().hasChildren(folder.id)) {
        setExpanded(folder.id, !isExpanded(folder.id));
    } else {
        Q_EMIT changed();
    }
    if (focusTree) {
        focusTree();
    }
}

// Leaves the cursor where it is, unlike a tap on the folder.
void NotesListPanelState::toggleExpanded(const QString& folderId)
{
    setExpanded(folderId, !isExpanded(folderId));
}

void NotesListPanelState::setHoveredFolder(const std::optional<QString>& folderId)
{
    // Pointer moves within one folder repeat the same id; the comparison keeps them from causing a
    // repaint each time. No rows are rebuilt, as the hover is not part of them.
    if (_hoveredFolderId != folderId) {
        _hoveredFolderId = folderId;
        Q_EMIT changed();
    }
}

void NotesListPanelState::showMessage(const QString& text)
{
    if (m_host) {
        showTransientMessage(m_host, text, 4000);
    }
}

// --- Menus -------------------------------------------------------------------------------------

namespace {

// Converts to coordinates of the host's window, not of the host itself. Example: with the window
// at (100, 50), a click at global (340, 250) gives left 240 and top 200. The host must exist,
// which both menu methods check first.
scrivlet::RelativeRect pointIn(QWidget* host, const QPoint& globalPos)
{
    const QPoint local = host->window()->mapFromGlobal(globalPos);
    return {.left = qreal(local.x()), .top = qreal(local.y())};
}

/// One entry of a row menu.
struct RowMenuEntry {
    // Identifies the entry in the menu. showRowMenu ignores the value the menu returns and acts
    // through onTap instead.
    QString value;
    AppIcon icon;
    QString label;
    // Receives the state as an argument, so an entry need not capture a pointer to it that could
    // dangle.
    std::function<void(NotesListPanelState&)> act;
    bool enabled = true;
    std::optional<QColor> color = std::nullopt;
};

/// Opens a row's menu at `globalPos`; an entry acts only while the tree still exists.
void showRowMenu(QPointer<NotesListPanelState> self, QPointer<QWidget> host,
                 const QPoint& globalPos, MenuHeader header, std::vector<RowMenuEntry> entries,
                 const QString& what)
{
    ContextMenuOptions<QString> options;
    options.searchable = false;
    options.entries.push_back(std::move(header));
    for (auto& e : entries) {
        options.entries.push_back(MenuAction<QString>{.value = e.value,
                                                      .icon = e.icon,
                                                      .label = e.label,
                                                      .color = e.color,
                                                      .onTap =
                                                          [self, act = std::move(e.act)] {
                                                              if (self) {
                                                                  act(*self);
                                                              }
                                                          },
                                                      .enabled = e.enabled});
    }
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would live in this temporary closure and be gone
    // once the coroutine resumes.
    runDetached(
        [](QPointer<QWidget> host, scrivlet::RelativeRect at,
           ContextMenuOptions<QString> options) -> QCoro::Task<void> {
            co_await showContextMenu<QString>(host, at, std::move(options));
        }(host, pointIn(host, globalPos), std::move(options)),
        what);
}

} // namespace

void NotesListPanelState::_showNoteMenu(const NoteEntity& note, const QPoint& globalPos)
{
    if (!m_host) {
        return;
    }
    // These flags are fixed when the menu opens. Renaming and deleting test for a conflict again
    // when they run, because one can arise while the menu is up.
    const bool conflicted = isNoteConflicted(note.id);
    // A note that does not open can only be deleted.
    const bool unreadable = isNoteUnreadable(note.id);
    const bool shared = m_container.read(shareMetadataProvider)->state().contains(note.id);
    const auto& colors = AppColorsContext::colors(m_host);
    // The actions run after this method has returned, so they capture a copy and not the
    // reference.
    const NoteEntity n = note;
    showRowMenu(
        this, m_host, globalPos,
        MenuHeader{unreadable ? unreadableNoteMark() : untitled(note.title), AppIcons::description},
        {{.value = QStringLiteral("pin"),
          .icon = AppIcons::pushPin,
          .label = note.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"),
          .act =
              [n](NotesListPanelState& s) {
                  runDetached(s.m_session->togglePinned(n.id), QStringLiteral("Pinning a note"));
              },
          .enabled = !unreadable,
          .color = note.isPinned ? std::optional(colors.primary) : std::nullopt},
         {.value = QStringLiteral("rename"),
          .icon = AppIcons::edit,
          .label = QStringLiteral("Rename"),
          .act = [n](NotesListPanelState& s) { s._renameNote(n); },
          .enabled = !conflicted && !unreadable},
         {.value = QStringLiteral("share"),
          .icon = AppIcons::share,
          .label = shared ? QStringLiteral("Update share") : QStringLiteral("Share note"),
          .act = [n](NotesListPanelState& s) { openSharePanel(s.m_container, n); },
          .enabled = !conflicted && !unreadable},
         {.value = QStringLiteral("delete"),
          .icon = AppIcons::deleteOutline,
          .label = QStringLiteral("Delete"),
          .act =
              [n](NotesListPanelState& s) {
                  // Deletes without asking. The Delete key goes through _deleteNote, which asks
                  // first.
                  runDetached(s.menuDeleteNote(n), QStringLiteral("Deleting a note"));
              },
          .enabled = !conflicted,
          .color = colors.error}},
        QStringLiteral("Note menu"));
}

// New Note and New Subfolder stay enabled for a conflicted or unreadable folder; only Rename and
// Delete are restricted. Delete asks for confirmation here as well as from the keyboard.
void NotesListPanelState::_showFolderMenu(const FolderEntity& folder, const QPoint& globalPos)
{
    if (!m_host) {
        return;
    }
    const bool conflicted = _isFolderConflicted(folder.id);
    const auto& colors = AppColorsContext::colors(m_host);
    const FolderEntity f = folder;
    const bool unreadable = isFolderUnreadable(folder.id);
    showRowMenu(this, m_host, globalPos,
                MenuHeader{unreadable ? unreadableFolderMark() : folder.name, AppIcons::folder},
                {{.value = QStringLiteral("new_note"),
                  .icon = AppIcons::noteAdd,
                  .label = QStringLiteral("New Note"),
                  .act =
                      [f](NotesListPanelState& s) {
                          if (s.m_callbacks.onNewNote) {
                              s.m_callbacks.onNewNote(f.id);
                          }
                      }},
                 {.value = QStringLiteral("new_subfolder"),
                  .icon = AppIcons::createNewFolder,
                  .label = QStringLiteral("New Subfolder"),
                  .act =
                      [f](NotesListPanelState& s) {
                          runDetached(s.createFolder(f.id), QStringLiteral("Creating a folder"));
                      }},
                 {.value = QStringLiteral("rename"),
                  .icon = AppIcons::edit,
                  .label = QStringLiteral("Rename"),
                  .act = [f](NotesListPanelState& s) { s._renameFolder(f); },
                  .enabled = !conflicted && !unreadable},
                 {.value = QStringLiteral("delete"),
                  .icon = AppIcons::folderDelete,
                  .label = QStringLiteral("Delete Folder"),
                  .act =
                      [f](NotesListPanelState& s) {
                          runDetached(s._deleteFolder(f), QStringLiteral("Deleting a folder"));
                      },
                  .enabled = !conflicted,
                  .color = colors.error}},
                QStringLiteral("Folder menu"));
}

// --- Rename ------------------------------------------------------------------------------------

void NotesListPanelState::_renameNote(const NoteEntity& note)
{
    startRename(TreeItem::note(note.id), note.title);
}

void NotesListPanelState::_renameFolder(const FolderEntity& folder)
{
    startRename(TreeItem::folder(folder.id), folder.name);
}

void NotesListPanelState::startRename(const TreeItem& item, const QString& text)
{
    // Both refusals come before any state changes, so a refused rename leaves the cursor and a
    // rename in progress untouched. An unreadable item is refused silently, a conflicted one with
    // a message.
    if (m_session->isUnreadable(item)) {
        return;
    }
    if (m_session->isConflicted(item)) {
        showMessage(kRenameConflict);
        return;
    }
    m_renaming = item;
    // The cursor goes to the item; a folder's is not stored as the workspace's active folder.
    if (item.isFolder()) {
        _activeFolderId = item.id;
        _selectedNoteId.reset();
    } else {
        _selectedNoteId = item.id;
        _activeFolderId.reset();
    }
    // Set before the rows are rebuilt and renameStarted runs, so that whoever reads the text from
    // there finds the new item's.
    m_renameText = text;
    updateRows();
    // Called after updateRows, when rows opened by the caller, such as the parent of a new folder,
    // exist.
    if (renameStarted) {
        renameStarted();
    }
}

// Gives the id only if the item being renamed is of the asked kind. During a note's rename, asking
// for a folder gives nullopt.
std::optional<QString> NotesListPanelState::renamingOf(TreeItem::Kind kind) const
{
    return m_renaming && m_renaming->kind == kind ? std::optional(m_renaming->id) : std::nullopt;
}

void NotesListPanelState::commitRename(const QString& text)
{
    // Clears the rename before anything else runs. If the signal or the focus change below leads
    // to another commit, that call finds no item and returns, so the rename is sent once.
    const auto item = std::exchange(m_renaming, std::nullopt);
    if (!item) {
        return;
    }
    const bool conflicted = m_session->isConflicted(*item);
    Q_EMIT changed();
    if (focusTree) {
        focusTree();
    }
    // The rename has already ended by now, so with a conflict the typed text is dropped and only
    // the message remains.
    if (conflicted) {
        showMessage(kRenameConflict);
        return;
    }
    const QString what =
        item->isFolder() ? QStringLiteral("Renaming a folder") : QStringLiteral("Renaming a note");
    // Surrounding spaces are cut: "  Plan " becomes "Plan". Text made only of spaces reaches the
    // session as an empty string.
    runDetached(m_session->rename(*item, text.trimmed()), what);
}

void NotesListPanelState::cancelRename()
{
    // Without a rename in progress nothing is emitted and the focus stays where it is.
    if (!m_renaming) {
        return;
    }
    m_renaming.reset();
    Q_EMIT changed();
    if (focusTree) {
        focusTree();
    }
}

// --- Delete ------------------------------------------------------------------------------------

QCoro::Task<void> NotesListPanelState::menuDeleteNote(NoteEntity note)
{
    // The menu disabled this entry for a conflicted note, but the conflict may have come up since
    // it opened.
    if (isNoteConflicted(note.id)) {
        showMessage(kDeleteConflict);
        co_return;
    }
    try {
        // No member is used after this await, so unlike confirmDelete this coroutine needs no
        // QPointer to itself.
        co_await m_session->remove(TreeItem::note(note.id));
    } catch (const std::exception& e) {
        // The menu's deletion reports nothing; the log keeps the reason.
        qWarning().noquote() << "Deleting a note failed:" << errorText(e);
    }
}

QCoro::Task<void> NotesListPanelState::_deleteNote(NoteEntity note)
{
    // The question needs something to name: an unreadable note gets its mark, and one with an
    // empty title reads as "Untitled note".
    const QString name = isNoteUnreadable(note.id) ? unreadableNoteMark() : untitled(note.title);
    co_await confirmDelete(
        TreeItem::note(note.id),
        QStringLiteral("Delete \"%1\"?\nThis action cannot be undone.").arg(name),
        AppIcons::deleteOutline, QStringLiteral("Delete Note"),
        QStringLiteral("Error deleting note: "));
}

QCoro::Task<void> NotesListPanelState::_deleteFolder(FolderEntity folder)
{
    co_await confirmDelete(
        TreeItem::folder(folder.id),
        QStringLiteral("This folder will be deleted and its notes moved to root."),
        AppIcons::folderDelete, QStringLiteral("Delete Folder"),
        QStringLiteral("Error deleting folder: "));
}

// The shared path of both confirmed deletions: refuse on conflict, ask, remove, report a failure.
// The arguments are taken by value because they are still used after the awaits.
QCoro::Task<void> NotesListPanelState::confirmDelete(TreeItem item, QString question, AppIcon icon,
                                                     QString confirmLabel, QString failure)
{
    if (m_session->isConflicted(item)) {
        showMessage(kDeleteConflict);
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    auto asking = showConfirmDialog(m_host, QStringLiteral("Delete"), question, icon, confirmLabel);
    const auto confirmed = co_await std::move(asking);
    // Goes on only after an explicit yes; a plain no and a dialog closed without an answer both
    // end here.
    if (!self || confirmed != std::optional<bool>(true)) {
        co_return;
    }
    try {
        co_await m_session->remove(item);
    } catch (const std::exception& e) {
        // Checked a second time, since the object can also go away while the removal is running.
        if (self) {
            showMessage(failure + errorDisplayText(e));
        }
    }
}

// --- Keys --------------------------------------------------------------------------------------

void NotesListPanelState::_selectVisibleItem(const VisibleItem& item)
{
    // A folder also becomes the workspace's active folder. A note clears only the local folder
    // cursor, so the workspace keeps the folder it had.
    if (item.isFolder) {
        _setActiveFolder(item.id);
        _selectedNoteId.reset();
    } else {
        _selectedNoteId = item.id;
        _activeFolderId.reset();
    }
    Q_EMIT changed();
    if (scrollToItem) {
        scrollToItem(item.id);
    }
}

// Moves the cursor one visible row and tells whether the key was used; false means there are no
// rows. The move starts from the cursor, else from the open note, else from outside the list: with
// 5 items, Down then picks index 0 and Up index 4.
bool NotesListPanelState::moveCursor(bool down)
{
    const auto items = visibleItems();
    if (items.empty()) {
        return false;
    }
    const auto indexOf = [&](const std::optional<QString>& id) -> int {
        if (!id) {
            return -1;
        }
        for (int i = 0; i < int(items.size()); ++i) {
            if (items[i].id == *id) {
                return i;
            }
        }
        return -1;
    };
    // An id hidden in a collapsed folder gives -1 like a missing one, so the open note is tried
    // next.
    int current = indexOf(_selectedNoteId ? _selectedNoteId : _activeFolderId);
    if (current < 0) {
        current = indexOf(m_activeNoteId);
    }
    int next;
    if (current < 0) {
        next = down ? 0 : int(items.size()) - 1;
    } else {
        next = down ? current + 1 : current - 1;
        // At either end the key still counts as used, though nothing moves: from index 4 of 5,
        // Down gives 5 and the cursor stays.
        if (next < 0 || next >= int(items.size())) {
            return true;
        }
    }
    _selectVisibleItem(items[next]);
    return true;
}

// The counterpart of moveCursor for search results, without the fallback to the open note. The
// results must not be empty, or Up would index at -1; handleKey checks this before calling.
bool NotesListPanelState::moveSearchCursor(bool down)
{
    const auto& results = searchResults();
    int current = -1;
    for (int i = 0; i < int(results.size()); ++i) {
        if (_selectedNoteId && results[i].id == *_selectedNoteId) {
            current = i;
        }
    }
    int next;
    if (current < 0) {
        next = down ? 0 : int(results.size()) - 1;
    } else {
        next = down ? current + 1 : current - 1;
        if (next < 0 || next >= int(results.size())) {
            return true;
        }
    }
    _selectedNoteId = results[next].id;
    _activeFolderId.reset();
    Q_EMIT changed();
    if (scrollToItem) {
        scrollToItem(results[next].id);
    }
    return true;
}

// Moves the cursor to the top, wherever it was, and returns false if there is nothing to select.
bool NotesListPanelState::selectFirstItem()
{
    if (isSearching()) {
        if (searchResults().empty()) {
            return false;
        }
        // Copied, because the id is still needed after changed has let other code run.
        const QString id = searchResults().front().id;
        _selectedNoteId = id;
        _activeFolderId.reset();
        Q_EMIT changed();
        if (scrollToItem) {
            scrollToItem(id);
        }
        return true;
    }
    const auto items = visibleItems();
    if (items.empty()) {
        return false;
    }
    _selectVisibleItem(items.front());
    return true;
}

bool NotesListPanelState::cursorOnFirstItem() const
{
    // During a search only the note cursor counts, as the results hold no folders.
    if (isSearching()) {
        return !searchResults().empty() && _selectedNoteId &&
               *_selectedNoteId == searchResults().front().id;
    }
    const auto items = visibleItems();
    if (items.empty()) {
        return false;
    }
    // The item the arrows start from: the cursor, else the active note's row.
    const auto shown = [&](const std::optional<QString>& id) {
        return id && std::any_of(items.begin(), items.end(),
                                 [&](const VisibleItem& item) { return item.id == *id; });
    };
    const std::optional<QString> cursor = _selectedNoteId ? _selectedNoteId : _activeFolderId;
    // A cursor without a visible row gives way to the open note, matching moveCursor. If the
    // cursor is inside a collapsed folder and the open note is the first row, the answer is true.
    const std::optional<QString> current =
        shown(cursor) ? cursor : (shown(m_activeNoteId) ? m_activeNoteId : std::nullopt);
    return current && items.front().id == *current;
}

// Returns true if the key was used. A search comes first, then a rename, then the tree, and each
// has its own set of keys. isAutoRepeat matters only for Escape, so holding it down does not
// cancel a rename.
bool NotesListPanelState::handleKey(int key, bool isAutoRepeat)
{
    const bool renaming = m_renaming.has_value();
    if (isSearching()) {
        // With a rename open or no results, the keys are left alone; this is also what lets
        // moveSearchCursor rely on at least one result.
        if (renaming || searchResults().empty()) {
            return false;
        }
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            return moveSearchCursor(key == Qt::Key_Down);
        case Qt::Key_Return:
        case Qt::Key_Space: {
            if (!_selectedNoteId) {
                return false;
            }
            for (const auto& note : searchResults()) {
                if (note.id == *_selectedNoteId) {
                    _activeFolderId.reset();
                    const NoteEntity chosen = entityOf(note);
                    openNote(chosen);
                    // The loop ends right after the callback, which may have replaced the results
                    // it was walking through.
                    break;
                }
            }
            // The key counts as used even if the selected note is not among the results and
            // nothing opened.
            return true;
        }
        default:
            return false;
        }
    }
    if (renaming) {
        if (key == Qt::Key_Escape && !isAutoRepeat) {
            cancelRename();
            return true;
        }
        // Other keys are reported as unused, so that typing a name does not trigger the tree's
        // commands.
        return false;
    }
    // Arrows work without a cursor. The other accepted keys act on the item under it and continue
    // below.
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        return moveCursor(key == Qt::Key_Down);
    case Qt::Key_Return:
    case Qt::Key_Space:
    case Qt::Key_F2:
    case Qt::Key_Delete:
        break;
    default:
        return false;
    }
    // The note cursor is looked at before the folder cursor.
    if (_selectedNoteId) {
        const auto found = findNote(*_selectedNoteId);
        if (key == Qt::Key_Return || key == Qt::Key_Space) {
            _activeFolderId.reset();
            if (found) {
                const NoteEntity chosen = *found;
                openNote(chosen);
            }
            // Return and Space are used up even when the note is no longer found, while F2 and
            // Delete then report the key as unused.
            return true;
        }
        if (!found) {
            return false;
        }
        const NoteEntity note = *found;
        if (key == Qt::Key_F2) {
            _renameNote(note);
        } else {
            runDetached(_deleteNote(note), QStringLiteral("Deleting a note"));
        }
        return true;
    }
    if (_activeFolderId) {
        const FolderEntity* found = findFolder(*_activeFolderId);
        if (!found) {
            return false;
        }
        // findFolder points into the folder list, which an action can cause to change, so the
        // actions work on a copy.
        const FolderEntity folder = *found;
        switch (key) {
        case Qt::Key_F2:
            _renameFolder(folder);
            break;
        case Qt::Key_Delete:
            runDetached(_deleteFolder(folder), QStringLiteral("Deleting a folder"));
            break;
        case Qt::Key_Return:
            toggleExpanded(folder.id);
            break;
        // Space opens or closes the whole subtree, Return just the folder. Example: A holds B and
        // C. If A is closed, all three are marked expanded; if it is open, A is set to false and
        // the entries of B and C are removed.
        case Qt::Key_Space: {
            const bool expand = !isExpanded(folder.id);
            const QStringList descendants = descendantFolderIds(folders(), folder.id);
            _expanded[folder.id] = expand;
            for (const auto& id : descendants) {
                if (expand) {
                    _expanded[id] = true;
                } else {
                    _expanded.remove(id);
                }
            }
            // Several levels can change at once, so one full rebuild replaces a setExpanded call
            // for each folder.
            updateRows();
            break;
        }
        default:
            break;
        }
        return true;
    }
    return false;
}

// --- Drag and drop -----------------------------------------------------------------------------

NotesListPanelState::DropTarget NotesListPanelState::dropTargetAt(int row, const QString& payloadId,
                                                                  bool payloadIsFolder) const
{
    // Search results and an empty tree take no drops.
    if (isSearching() || tree().isEmpty()) {
        return {};
    }
    // The folder nodes around the row, innermost first: a folder row is its own node, a note
    // row lies in its folder's node.
    std::optional<QString> node;
    // A row index outside the list, like a divider, leaves `node` empty, and only the background
    // remains as a possible target.
    if (row >= 0 && row < int(m_rows.size())) {
        const TreeRow& r = m_rows[row];
        if (r.kind == TreeRow::Kind::folder) {
            node = folders()[r.index].id;
        } else if (r.kind == TreeRow::Kind::note) {
            const QString& folderId = m_session->folderIdOf(notes()[r.index]);
            if (!folderId.isEmpty()) {
                node = folderId;
            }
        }
    }
    // Climbs until a folder accepts the payload. A note is accepted at once; a folder may not go
    // into itself or its own descendants. Example: A holds B, B holds C, and B is dragged over C:
    // C and B refuse, A accepts. The step count ends the climb even if parent links form a loop.
    for (std::size_t steps = 0; node && steps <= folders().size(); ++steps) {
        const bool accepts = !payloadIsFolder || !isFolderOrDescendant(folders(), *node, payloadId);
        if (accepts) {
            return {DropTarget::Kind::folder, *node};
        }
        const FolderEntity* folder = findFolder(*node);
        if (!folder || !folder->parentId || folder->parentId->isEmpty()) {
            node.reset();
        } else {
            node = *folder->parentId;
        }
    }
    // The background takes only what is not at the root already.
    if (payloadIsFolder) {
        const FolderEntity* folder = findFolder(payloadId);
        if (folder && folder->parentId && !folder->parentId->isEmpty()) {
            return {DropTarget::Kind::background, {}};
        }
    } else {
        const TreeNote* note = findTreeNote(payloadId);
        if (note && !m_session->folderIdOf(*note).isEmpty()) {
            return {DropTarget::Kind::background, {}};
        }
    }
    return {};
}

void NotesListPanelState::hoverDrop(const DropTarget& target)
{
    const std::optional<QString> folder = target.kind == DropTarget::Kind::folder
                                              ? std::optional<QString>(target.folderId)
                                              : std::nullopt;
    const bool background = target.kind == DropTarget::Kind::background;
    // A drag reports the same target many times over; returning here avoids a rebuild for each
    // report.
    if (folder == _dropTargetFolderId && background == m_backgroundHovered) {
        return;
    }
    // The timer restarts only when the folder changes, so moving about within one folder does not
    // delay its opening.
    if (folder != _dropTargetFolderId) {
        cancelAutoExpandTimer();
        if (folder) {
            _startAutoExpandTimer(*folder);
        }
    }
    _dropTargetFolderId = folder;
    m_backgroundHovered = background;
    updateRows();
}

void NotesListPanelState::endDrag()
{
    cancelAutoExpandTimer();
    // The rows are rebuilt only if a highlight has to go, so calling this without a target costs
    // nothing more.
    if (_dropTargetFolderId || m_backgroundHovered) {
        _dropTargetFolderId.reset();
        m_backgroundHovered = false;
        updateRows();
    }
}

void NotesListPanelState::drop(const DropTarget& target, const QString& payloadId,
                               bool payloadIsFolder)
{
    // Comes before every exit, so the highlight and the timer are cleared even when the drop has
    // no target.
    endDrag();
    if (target.kind == DropTarget::Kind::none) {
        return;
    }
    // Dropping on the background means moving to the root, expressed as nullopt.
    const std::optional<QString> destination = target.kind == DropTarget::Kind::folder
                                                   ? std::optional<QString>(target.folderId)
                                                   : std::nullopt;
    if (payloadIsFolder) {
        const FolderEntity* folder = findFolder(payloadId);
        if (!folder) {
            return;
        }
        // An empty parent id and none both mean the root. Turning the first into nullopt makes the
        // comparison below treat them alike, so a root folder dropped at the root starts no move.
        const auto parent =
            folder->parentId && !folder->parentId->isEmpty() ? folder->parentId : std::nullopt;
        if (parent != destination) {
            runDetached(m_session->move(TreeItem::folder(payloadId), destination),
                        QStringLiteral("Moving a folder"));
        }
    } else {
        const TreeNote* note = findTreeNote(payloadId);
        if (!note) {
            return;
        }
        const QString& folderId = m_session->folderIdOf(*note);
        const auto folder = folderId.isEmpty() ? std::nullopt : std::optional(folderId);
        // A note dropped on the folder it is already in starts no move either.
        if (folder != destination) {
            runDetached(m_session->move(TreeItem::note(payloadId), destination),
                        QStringLiteral("Moving a note"));
        }
    }
}

// Opens a folder once the drag has rested on it for the delay. One timer is pending at a time, so
// an earlier one is cancelled first. The callback holds its own copy of the id and a guarded
// pointer, as it runs after this method has returned.
void NotesListPanelState::_startAutoExpandTimer(const QString& folderId)
{
    cancelAutoExpandTimer();
    QPointer<NotesListPanelState> self(this);
    _autoExpandTimer = m_timers->startTimer(2000, [self, folderId] {
        if (!self) {
            return;
        }
        // The timer has fired, so its id is dropped first; otherwise a later cancelAutoExpandTimer
        // would cancel an id that is no longer pending.
        self->_autoExpandTimer = 0;
        self->setExpanded(folderId, true);
    });
}

void NotesListPanelState::cancelAutoExpandTimer()
{
    // Zero stands for no pending timer, which makes repeated calls harmless to the timer source.
    if (_autoExpandTimer != 0) {
        m_timers->cancelTimer(_autoExpandTimer);
        _autoExpandTimer = 0;
    }
}

// --- Folder conflicts --------------------------------------------------------------------------

QString NotesListPanelState::_folderParentLabel(const std::optional<QString>& parentId) const
{
    // A missing and an empty parent id both read "Root". An id that matches no loaded folder reads
    // "Unknown folder".
    if (!parentId || parentId->isEmpty()) {
        return QStringLiteral("Root");
    }
    const FolderEntity* folder = findFolder(*parentId);
    return folder ? folder->name : QStringLiteral("Unknown folder");
}

// Fetches the server's copy behind a modal spinner, shows both versions, and passes the choice to
// the session. The folder is taken by value because it is used after each await.
QCoro::Task<void> NotesListPanelState::_showFolderConflictDialog(FolderEntity folder)
{
    if (!m_host) {
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    QPointer<QWidget> progress = showFolderConflictProgress(m_host);
    try {
        // Copied into the coroutine's frame, so the fetch does not reach through this object while
        // it is suspended.
        const auto sync = m_sync;
        auto server = co_await sync->fetchServerFolderForConflict(folder.id);
        // Done before the check of `self`: the spinner must close even if the list has gone away
        // during the fetch.
        if (progress) {
            closeFolderConflictProgress(progress);
        }
        if (!self || !m_host) {
            co_return;
        }
        FolderConflictSides sides{.local = folder,
                                  .server = server,
                                  .localParentLabel = _folderParentLabel(folder.parentId),
                                  .serverParentLabel = server
                                                           ? _folderParentLabel(server->parentId)
                                                           : _folderParentLabel(folder.parentId)};
        const auto choice = co_await showFolderConflictDialog(m_host, sides);
        // No choice means the dialog was cancelled, and the conflict stays as it is.
        if (!self || !choice) {
            co_return;
        }
        // The flag is true for the local version and false for the server's.
        co_await m_session->_resolveFolderConflict(folder,
                                                   *choice == FolderConflictChoice::keepLocal);
    } catch (const std::exception& e) {
        // If the fetch threw, the spinner is still open and would go on blocking the window. After
        // a later failure it was already closed above.
        if (progress) {
            closeFolderConflictProgress(progress);
        }
        if (self) {
            showMessage(QStringLiteral("Failed to load folder conflict: ") + errorDisplayText(e));
        }
    }
}

} // namespace varnel
