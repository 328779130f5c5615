#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"

#include "core/app_state.h"
#include "core/crypto/wiped_bytes.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/themed_widgets.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/notes_list/folder_conflict_dialog.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "features/notes/presentation/widgets/notes_list/sync_status_footer.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/presentation/providers/share_panel_note.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "infra/pure/timer_source.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {

namespace {

const QString kRenameConflict = QStringLiteral("Resolve the conflict before renaming this note.");
const QString kDeleteConflict = QStringLiteral("Resolve the conflict before deleting this item.");

QString untitled(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled note") : title;
}

bool isDatabaseClosed(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseConnectionClosedException&) {
        return true;
    } catch (...) {
        return false;
    }
}

/// The banner above the search results: a filter icon and the count.
class SearchBanner : public QWidget
{
public:
    explicit SearchBanner(QWidget* parent) : QWidget(parent) { setFixedHeight(32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const auto& colors = AppColorsContext::colors(this);
        p.fillRect(rect(), colors.primaryOverlay10());
        AppIcons::filterList.paint(p, QRectF(12, 8, 16, 16), 16, colors.primary);
    }
};

} // namespace

NotesListPanelState::NotesListPanelState(ProviderContainer& container, NotesListCallbacks callbacks,
                                         QWidget* host)
    : QObject(host), m_container(container), m_callbacks(std::move(callbacks)), m_host(host),
      m_timers(container.read(editorTimerSourceProvider)),
      m_sync(container.read(workspaceSyncBridgeProvider)),
      m_tree(std::make_unique<NotesTree>(_notes, _folders, m_folderIds))
{
    m_lastWorkspace = container.read(workspaceProvider);
    m_workspaceWatch = ProviderSubscription(&container.get(workspaceProvider), this,
                                            [this] { onWorkspaceChanged(); });
    runDetached(_loadData(), QStringLiteral("Loading the notes tree"));
    if (!m_lastWorkspace.searchQuery.isEmpty()) {
        runDetached(performSearch(m_lastWorkspace.searchQuery), QStringLiteral("Searching notes"));
    }
}

NotesListPanelState::~NotesListPanelState()
{
    cancelAutoExpandTimer();
    // Decrypted titles and names are zero-filled before they are freed (a lock drops the tree).
    m_tree.reset();
    for (auto* notes : {&_notes, &_searchResults}) {
        for (auto& note : *notes) {
            wipeLastCopy(note.title);
        }
    }
    for (auto& folder : _folders) {
        wipeLastCopy(folder.name);
    }
    wipeLastCopy(m_renameText);
}

std::shared_ptr<NoteRepository> NotesListPanelState::repository() const
{
    return m_container.read(noteRepositoryProvider);
}

void NotesListPanelState::rebuild()
{
    m_tree = std::make_unique<NotesTree>(_notes, _folders, m_folderIds);
    ++m_treeBuilds;
    m_rows = m_tree->rows(_expanded, m_backgroundHovered);
    Q_EMIT changed();
}

void NotesListPanelState::updateRows()
{
    m_rows = m_tree->rows(_expanded, m_backgroundHovered);
    Q_EMIT changed();
}

void NotesListPanelState::setExpanded(const QString& folderId, bool expanded)
{
    _expanded[folderId] = expanded;
    // Only the folder's own rows change: its subtree goes in below its row, or comes out.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const TreeRow& r) {
        return r.kind == TreeRow::Kind::folder && _folders[std::size_t(r.index)].id == folderId;
    });
    if (row != m_rows.end() && row->expanded != expanded) {
        row->expanded = expanded;
        const int depth = row->depth;
        const auto below = row + 1;
        if (expanded) {
            const std::vector<TreeRow> subtree = m_tree->rowsBelow(row->index, depth, _expanded);
            m_rows.insert(below, subtree.begin(), subtree.end());
        } else {
            const auto end = std::find_if(below, m_rows.end(), [depth](const TreeRow& r) {
                return r.kind == TreeRow::Kind::divider || r.depth <= depth;
            });
            m_rows.erase(below, end);
        }
    }
    Q_EMIT changed();
}

std::vector<VisibleItem> NotesListPanelState::visibleItems() const
{
    return m_tree->visibleItems(_expanded);
}

bool NotesListPanelState::hasCursor() const
{
    return _activeFolderId.has_value() || _selectedNoteId.has_value();
}

int NotesListPanelState::indexOfNote(const QString& id) const
{
    const auto it =
        std::find_if(_notes.begin(), _notes.end(), [&](const TreeNote& n) { return n.id == id; });
    return it == _notes.end() ? -1 : int(it - _notes.begin());
}

const TreeNote* NotesListPanelState::findTreeNote(const QString& id) const
{
    const int at = indexOfNote(id);
    return at < 0 ? nullptr : &_notes[std::size_t(at)];
}

std::optional<NoteEntity> NotesListPanelState::findNote(const QString& id) const
{
    const TreeNote* note = findTreeNote(id);
    return note ? std::optional(entityOf(*note)) : std::nullopt;
}

bool NotesListPanelState::liesIn(const TreeNote* note, const QString& folderId) const
{
    return note && note->folder >= 0 && folderIdOf(*note) == folderId;
}

std::vector<TreeNote> NotesListPanelState::treeNotes(std::vector<NoteEntity> notes)
{
    std::vector<TreeNote> rows;
    rows.reserve(notes.size());
    for (auto& note : notes) {
        rows.push_back(TreeNote::of(std::move(note), m_folderIds));
    }
    return rows;
}

std::vector<TreeNote> NotesListPanelState::treeNotes(std::vector<NoteListing::Item> notes)
{
    std::vector<TreeNote> rows;
    rows.reserve(notes.size());
    for (auto& note : notes) {
        TreeNote row;
        row.id = std::move(note.id);
        row.title = std::move(note.title);
        // Stored times read back as local date-times.
        row.updatedMs = note.updatedMs;
        row.updatedIsUtc = false;
        row.folder = m_folderIds.intern(note.folderId);
        row.isPinned = note.isPinned;
        rows.push_back(std::move(row));
    }
    return rows;
}

const FolderEntity* NotesListPanelState::findFolder(const QString& id) const
{
    const auto it = std::find_if(_folders.begin(), _folders.end(),
                                 [&](const FolderEntity& f) { return f.id == id; });
    return it == _folders.end() ? nullptr : &*it;
}

void NotesListPanelState::setActiveNoteId(const std::optional<QString>& noteId)
{
    if (m_activeNoteId != noteId) {
        m_activeNoteId = noteId;
        Q_EMIT changed();
    }
}

void NotesListPanelState::onWorkspaceChanged()
{
    const WorkspaceData previous = m_lastWorkspace;
    const WorkspaceData& now = m_container.read(workspaceProvider);
    m_lastWorkspace = now;
    if (now.refreshCounter != previous.refreshCounter) {
        if (now.refreshScope) {
            runDetached(refreshRows(*now.refreshScope), QStringLiteral("Refreshing pulled rows"));
        } else {
            runDetached(_loadData(), QStringLiteral("Reloading the notes tree"));
        }
    }
    // A title typed in the editor reaches the tree without a reload.
    for (const auto& open : now.openNotes) {
        const auto before = std::find_if(previous.openNotes.begin(), previous.openNotes.end(),
                                         [&](const NoteEntity& n) { return n.id == open.id; });
        if (before != previous.openNotes.end() && before->title != open.title) {
            // The tree keeps no note body.
            patchNote(open.copyWith({.contentJson = QString()}));
        }
    }
    if (now.searchQuery != previous.searchQuery && now.searchQuery != _searchQuery) {
        QPointer<NotesListPanelState> self(this);
        const QString query = now.searchQuery;
        QTimer::singleShot(0, this, [self, query] {
            if (self) {
                runDetached(self->performSearch(query), QStringLiteral("Searching notes"));
            }
        });
    }
}

QCoro::Task<void> NotesListPanelState::refresh()
{
    co_await _loadData();
}

QCoro::Task<void> NotesListPanelState::_loadData()
{
    QPointer<NotesListPanelState> self(this);
    if (_notes.empty() && _folders.empty() && !_isLoading) {
        _isLoading = true;
        Q_EMIT changed();
    }
    ++m_fullLoads;
    std::exception_ptr failure;
    try {
        // What the rows show, never a note's body: a vault of long notes loads as fast as one
        // of titles, and a row that does not open is listed by itself instead of failing all.
        const auto repo = repository();
        auto notesTask = repo->getNoteListing();
        auto foldersTask = repo->getFolderSummaries();
        auto notes = co_await std::move(notesTask);
        auto folders = co_await std::move(foldersTask);
        // The tree may have gone with its window (a lock) while the store answered.
        if (!self) {
            co_return;
        }
        QSet<QString> noteConflicts;
        QSet<QString> folderConflicts;
        try {
            auto noteIdsTask = m_sync->conflictedNoteIds();
            auto folderIdsTask = m_sync->conflictedFolderIds();
            const auto noteIds = co_await std::move(noteIdsTask);
            const auto folderIds = co_await std::move(folderIdsTask);
            noteConflicts = QSet<QString>(noteIds.begin(), noteIds.end());
            folderConflicts = QSet<QString>(folderIds.begin(), folderIds.end());
        } catch (const std::exception& e) {
            // The tree still loads, without conflict marks.
            qWarning().noquote() << "Loading the conflict marks failed:" << errorText(e);
            noteConflicts.clear();
            folderConflicts.clear();
        }
        if (!self) {
            co_return;
        }
        _notes = treeNotes(std::move(notes.notes));
        m_unreadableNotes = std::move(notes.unreadable);
        _folders = std::move(folders.folders);
        m_unreadableFolders = std::move(folders.unreadable);
        storeTitles();
        _conflictedNoteIds = std::move(noteConflicts);
        _conflictedFolderIds = std::move(folderConflicts);
        _isLoading = false;
        m_loaded = true;
        rebuild();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && self) {
        co_await refreshSearchResults();
        co_return;
    }
    if (!failure || !self) {
        // The tree went while loading and there is nothing left to show it.
        co_return;
    }
    co_await handleLoadFailure(failure, "Loading the notes tree failed:");
}

void NotesListPanelState::storeTitles()
{
    NoteTitleMap titles;
    titles.reserve(qsizetype(_notes.size()));
    for (const auto& note : _notes) {
        if (!m_unreadableNotes.contains(note.id)) {
            titles.insert(note.id, note.title);
        }
    }
    NoteTitleCache(m_container).populate(titles);
}

QCoro::Task<void> NotesListPanelState::handleLoadFailure(std::exception_ptr failure,
                                                         const char* what)
{
    QPointer<NotesListPanelState> self(this);
    if (isDatabaseClosed(failure)) {
        // The vault was locked under the load: the lock screen follows, no message.
        const auto appState = m_container.read(appStateProvider);
        co_await appState->lock();
        co_return;
    }
    qWarning().noquote() << what << errorText(failure);
    if (self) {
        _isLoading = false;
        Q_EMIT changed();
    }
}

QCoro::Task<void> NotesListPanelState::refreshRows(RefreshScope scope)
{
    QPointer<NotesListPanelState> self(this);
    QStringList noteIds = scope.noteIds;
    noteIds.removeDuplicates();
    // Row by row costs one read each; past a few hundred one list is cheaper.
    constexpr qsizetype kMostRowsByOne = 200;
    if (!m_loaded || noteIds.size() > kMostRowsByOne) {
        co_await _loadData();
        co_return;
    }
    std::exception_ptr failure;
    try {
        const auto repo = repository();
        std::optional<FolderSummaries> folders;
        if (!scope.folderIds.isEmpty()) {
            auto reading = repo->getFolderSummaries();
            folders = co_await std::move(reading);
            if (!self) {
                co_return;
            }
            QSet<QString> now;
            for (const auto& folder : folders->folders) {
                now.insert(folder.id);
            }
            for (const auto& folder : _folders) {
                if (!now.contains(folder.id)) {
                    co_await _loadData();
                    co_return;
                }
            }
        }
        std::vector<std::pair<QString, NoteSummaries>> read;
        for (const QString& id : noteIds) {
            auto reading = repo->getNoteSummaryById(id);
            auto summary = co_await std::move(reading);
            read.emplace_back(id, std::move(summary));
        }
        if (!self) {
            co_return;
        }
        if (folders) {
            _folders = std::move(folders->folders);
            m_unreadableFolders = std::move(folders->unreadable);
        }
        for (auto& [id, summary] : read) {
            const auto at = std::find_if(_notes.begin(), _notes.end(),
                                         [&](const TreeNote& n) { return n.id == id; });
            m_unreadableNotes.remove(id);
            if (summary.notes.empty()) {
                if (at != _notes.end()) {
                    _notes.erase(at);
                }
                continue;
            }
            m_unreadableNotes.unite(summary.unreadable);
            TreeNote row = TreeNote::of(std::move(summary.notes.front()), m_folderIds);
            if (at != _notes.end()) {
                *at = std::move(row);
            } else {
                _notes.push_back(std::move(row));
            }
        }
        storeTitles();
        rebuild();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        co_await handleLoadFailure(failure, "Refreshing the pulled rows failed:");
    } else if (self) {
        co_await refreshSearchResults();
    }
}

QCoro::Task<void> NotesListPanelState::performSearch(QString query)
{
    QPointer<NotesListPanelState> self(this);
    const quint64 stamp = ++_lastSearchTime;
    if (query.isEmpty()) {
        _searchQuery.clear();
        _searchResults.clear();
        Q_EMIT changed();
        co_return;
    }
    co_await waitOn(*m_timers, 300);
    if (!self || stamp != _lastSearchTime) {
        co_return;
    }
    co_await searchNow(query, stamp);
}

QCoro::Task<void> NotesListPanelState::refreshSearchResults()
{
    // The rows changed under a search shown: its hits are read again, at once.
    if (_searchQuery.isEmpty()) {
        co_return;
    }
    const quint64 stamp = ++_lastSearchTime;
    co_await searchNow(_searchQuery, stamp);
}

QCoro::Task<void> NotesListPanelState::searchNow(QString query, quint64 stamp)
{
    QPointer<NotesListPanelState> self(this);
    try {
        ++m_searchCount;
        const auto repo = repository();
        // The hits come from the index: no body is decrypted for them.
        auto searching = repo->searchNoteSummaries(query);
        auto results = co_await std::move(searching);
        if (!self || stamp != _lastSearchTime) {
            co_return;
        }
        _searchQuery = query;
        _searchResults = treeNotes(std::move(results.notes));
        m_unreadableNotes.unite(results.unreadable);
        Q_EMIT changed();
    } catch (const std::exception& e) {
        // The previous results, or the tree, stay.
        qWarning().noquote() << "Searching notes failed:" << errorText(e);
    }
}

QCoro::Task<void> NotesListPanelState::updateSingleNote(QString noteId)
{
    if (_isUpdatingNote) {
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    _isUpdatingNote = true;
    try {
        const auto repo = repository();
        auto reading = repo->getNoteSummaryById(noteId);
        const auto summary = co_await std::move(reading);
        const NoteEntity* note = summary.notes.empty() ? nullptr : &summary.notes.front();
        if (note && self && summary.unreadable.isEmpty()) {
            NoteTitleCache titles(m_container);
            if (!titles.state().contains(note->id) ||
                titles.state().value(note->id) != note->title) {
                titles.set(note->id, note->title);
            }
            patchNote(*note);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "Refreshing a tree row failed:" << errorText(e);
    }
    if (self) {
        _isUpdatingNote = false;
    }
}

void NotesListPanelState::patchNote(const NoteEntity& note)
{
    const int at = indexOfNote(note.id);
    if (at < 0) {
        return;
    }
    TreeNote& row = _notes[std::size_t(at)];
    const TreeNote before = std::exchange(row, TreeNote::of(note, m_folderIds));
    if (before.folder != row.folder) {
        // Levels and subtree counts change: only a rebuild has them right.
        rebuild();
        return;
    }
    if (before.isPinned != row.isPinned || before.updatedMs != row.updatedMs) {
        moveNoteRow(at);
    }
    Q_EMIT changed();
}

void NotesListPanelState::moveNoteRow(int noteIndex)
{
    const auto [from, to] = m_tree->reorderNote(noteIndex);
    if (from == to) {
        return;
    }
    // A visible level's notes are one run of rows in the level's order, so the rows between the
    // old and the new place take the level's new order. A collapsed level has no rows.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const TreeRow& r) {
        return r.kind == TreeRow::Kind::note && r.index == noteIndex;
    });
    if (row == m_rows.end()) {
        return;
    }
    const auto start = (row - m_rows.begin()) - from;
    const QString& key = m_tree->levelKeyOf(noteIndex);
    const auto level = m_tree->notesIn(key.isEmpty() ? std::nullopt : std::optional(key));
    for (int k = std::min(from, to); k <= std::max(from, to); ++k) {
        m_rows[start + k].index = level[k];
    }
}

void NotesListPanelState::updateActiveFolderForNote(const QString& noteId)
{
    const auto note = findNote(noteId);
    if (!note) {
        return;
    }
    _activeFolderId.reset();
    _selectedNoteId = noteId;
    _expandAncestorFolders(note->folderId);
    updateRows();
    if (scrollToItem) {
        scrollToItem(noteId);
    }
}

QCoro::Task<void> NotesListPanelState::onNoteCreated(NoteEntity note)
{
    QPointer<NotesListPanelState> self(this);
    co_await _loadData();
    if (!self) {
        co_return;
    }
    _expandAncestorFolders(note.folderId);
    if (const auto loaded = findNote(note.id)) {
        _renameNote(*loaded);
    } else {
        updateRows();
    }
}

QCoro::Task<void> NotesListPanelState::createFolder(std::optional<QString> parentId)
{
    QPointer<NotesListPanelState> self(this);
    try {
        const auto repo = repository();
        const auto folder = co_await repo->createFolder(parentId);
        if (!self) {
            co_return;
        }
        co_await _loadData();
        if (!self) {
            co_return;
        }
        if (parentId) {
            _expandAncestorFolders(parentId);
        }
        _renameFolder(folder);
    } catch (const std::exception& e) {
        if (self) {
            showMessage(QStringLiteral("Error creating folder: ") + errorDisplayText(e));
        }
    }
}

void NotesListPanelState::_setActiveFolder(const std::optional<QString>& folderId)
{
    _activeFolderId = folderId;
    Workspace(m_container).setActiveFolder(folderId);
}

void NotesListPanelState::_expandAncestorFolders(const std::optional<QString>& folderId)
{
    if (_folders.empty() || !folderId) {
        return;
    }
    QString current = *folderId;
    for (std::size_t steps = 0; steps <= _folders.size(); ++steps) {
        _expanded[current] = true;
        const FolderEntity* folder = findFolder(current);
        if (!folder || !folder->parentId || folder->parentId->isEmpty()) {
            return;
        }
        current = *folder->parentId;
    }
}

void NotesListPanelState::openNote(const NoteEntity& note)
{
    if (_conflictedNoteIds.contains(note.id)) {
        if (m_callbacks.onConflictNoteSelected) {
            m_callbacks.onConflictNoteSelected(note);
        }
    } else if (m_callbacks.onNoteSelected) {
        m_callbacks.onNoteSelected(note);
    }
}

void NotesListPanelState::_handleNoteTap(const NoteEntity& note)
{
    QPointer<NotesListPanelState> self(this);
    _activeFolderId.reset();
    _selectedNoteId = note.id;
    _expandAncestorFolders(note.folderId);
    updateRows();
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
    if (m_tree->hasChildren(folder.id)) {
        setExpanded(folder.id, !isExpanded(folder.id));
    } else {
        Q_EMIT changed();
    }
    if (focusTree) {
        focusTree();
    }
}

void NotesListPanelState::toggleExpanded(const QString& folderId)
{
    setExpanded(folderId, !isExpanded(folderId));
}

void NotesListPanelState::setHoveredFolder(const std::optional<QString>& folderId)
{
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

scrivlet::RelativeRect pointIn(QWidget* host, const QPoint& globalPos)
{
    const QPoint local = host->window()->mapFromGlobal(globalPos);
    return {.left = qreal(local.x()), .top = qreal(local.y())};
}

/// One entry of a row menu.
struct RowMenuEntry {
    QString value;
    AppIcon icon;
    QString label;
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
    const bool conflicted = _conflictedNoteIds.contains(note.id);
    // A note that does not open can only be deleted.
    const bool unreadable = m_unreadableNotes.contains(note.id);
    const bool shared = m_container.read(shareMetadataProvider)->state().contains(note.id);
    const auto& colors = AppColorsContext::colors(m_host);
    const NoteEntity n = note;
    showRowMenu(
        this, m_host, globalPos,
        MenuHeader{unreadable ? unreadableNoteMark() : untitled(note.title), AppIcons::description},
        {{.value = QStringLiteral("pin"),
          .icon = AppIcons::pushPin,
          .label = note.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"),
          .act =
              [n](NotesListPanelState& s) {
                  runDetached(s.togglePinned(n), QStringLiteral("Pinning a note"));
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
                  runDetached(s.menuDeleteNote(n), QStringLiteral("Deleting a note"));
              },
          .enabled = !conflicted,
          .color = colors.error}},
        QStringLiteral("Note menu"));
}

void NotesListPanelState::_showFolderMenu(const FolderEntity& folder, const QPoint& globalPos)
{
    if (!m_host) {
        return;
    }
    const bool conflicted = _conflictedFolderIds.contains(folder.id);
    const auto& colors = AppColorsContext::colors(m_host);
    const FolderEntity f = folder;
    const bool unreadable = m_unreadableFolders.contains(folder.id);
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

QCoro::Task<void> NotesListPanelState::togglePinned(NoteEntity note)
{
    QPointer<NotesListPanelState> self(this);
    try {
        // The row holds no body: the pin is stored on the note as the store has it.
        const auto repo = repository();
        auto reading = repo->getNoteById(note.id);
        const auto stored = co_await std::move(reading);
        if (!stored) {
            co_return;
        }
        auto pinning = repo->togglePinned(*stored);
        co_await std::move(pinning);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Pinning a note failed:" << errorText(e);
        co_return;
    }
    if (self) {
        co_await refresh();
    }
}

// --- Rename ------------------------------------------------------------------------------------

void NotesListPanelState::_renameNote(const NoteEntity& note)
{
    if (m_unreadableNotes.contains(note.id)) {
        return;
    }
    if (_conflictedNoteIds.contains(note.id)) {
        showMessage(kRenameConflict);
        return;
    }
    _renamingNoteId = note.id;
    _renamingFolderId.reset();
    _selectedNoteId = note.id;
    _activeFolderId.reset();
    m_renameText = note.title;
    updateRows();
    if (renameStarted) {
        renameStarted();
    }
}

void NotesListPanelState::_renameFolder(const FolderEntity& folder)
{
    if (m_unreadableFolders.contains(folder.id)) {
        return;
    }
    if (_conflictedFolderIds.contains(folder.id)) {
        showMessage(kRenameConflict);
        return;
    }
    _renamingFolderId = folder.id;
    _renamingNoteId.reset();
    _activeFolderId = folder.id;
    _selectedNoteId.reset();
    m_renameText = folder.name;
    updateRows();
    if (renameStarted) {
        renameStarted();
    }
}

void NotesListPanelState::commitRename(const QString& text)
{
    const auto noteId = std::exchange(_renamingNoteId, std::nullopt);
    const auto folderId = std::exchange(_renamingFolderId, std::nullopt);
    if (!noteId && !folderId) {
        return;
    }
    const bool conflicted =
        noteId ? _conflictedNoteIds.contains(*noteId) : _conflictedFolderIds.contains(*folderId);
    Q_EMIT changed();
    if (focusTree) {
        focusTree();
    }
    if (conflicted) {
        showMessage(kRenameConflict);
        return;
    }
    const QString trimmed = text.trimmed();
    if (noteId) {
        runDetached(commitNoteRename(*noteId, trimmed), QStringLiteral("Renaming a note"));
    } else {
        runDetached(commitFolderRename(*folderId, trimmed), QStringLiteral("Renaming a folder"));
    }
}

void NotesListPanelState::cancelRename()
{
    if (!_renamingNoteId && !_renamingFolderId) {
        return;
    }
    _renamingNoteId.reset();
    _renamingFolderId.reset();
    Q_EMIT changed();
    if (focusTree) {
        focusTree();
    }
}

QCoro::Task<void> NotesListPanelState::commitNoteRename(QString noteId, QString text)
{
    const auto current = findNote(noteId);
    if (!current || text.isEmpty() || text == current->title) {
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    // The title cache and the open tabs outlive the tree: they take the new title even when the
    // tree went while the store wrote it.
    const QPointer<ProviderContainer> container(&m_container);
    const NoteEntity note = *current;
    try {
        const auto repo = repository();
        auto renaming = repo->renameNote(note, text);
        const auto renamed = co_await std::move(renaming);
        if (container) {
            NoteTitleCache(*container).set(renamed.id, renamed.title);
            Workspace(*container).updateOpenNote(renamed);
        }
        if (self) {
            for (auto& n : _notes) {
                if (n.id == renamed.id) {
                    n = TreeNote::of(renamed, m_folderIds);
                }
            }
            rebuild();
        }
    } catch (const std::exception& e) {
        if (self) {
            showMessage(QStringLiteral("Error renaming note: ") + errorDisplayText(e));
        }
    }
}

QCoro::Task<void> NotesListPanelState::commitFolderRename(QString folderId, QString text)
{
    const FolderEntity* current = findFolder(folderId);
    if (!current || text.isEmpty() || text == current->name) {
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    try {
        const auto repo = repository();
        co_await repo->renameFolder(folderId, text);
        if (self) {
            co_await _loadData();
        }
    } catch (const std::exception& e) {
        if (self) {
            showMessage(QStringLiteral("Error renaming folder: ") + errorDisplayText(e));
        }
    }
}

// --- Delete ------------------------------------------------------------------------------------

QCoro::Task<void> NotesListPanelState::menuDeleteNote(NoteEntity note)
{
    if (_conflictedNoteIds.contains(note.id)) {
        showMessage(kDeleteConflict);
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    try {
        const auto repo = repository();
        co_await repo->deleteNote(note.id);
    } catch (const std::exception& e) {
        // The menu's deletion reports nothing; the log keeps the reason.
        qWarning().noquote() << "Deleting a note failed:" << errorText(e);
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (m_callbacks.onNoteDeleted) {
        m_callbacks.onNoteDeleted(note.id);
    }
    if (self) {
        co_await refresh();
    }
}

QCoro::Task<void> NotesListPanelState::_deleteNote(NoteEntity note)
{
    if (_conflictedNoteIds.contains(note.id)) {
        showMessage(kDeleteConflict);
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    const QString name =
        m_unreadableNotes.contains(note.id) ? unreadableNoteMark() : untitled(note.title);
    const QString question =
        QStringLiteral("Delete \"%1\"?\nThis action cannot be undone.").arg(name);
    auto asking = showConfirmDialog(m_host, QStringLiteral("Delete"), question,
                                    AppIcons::deleteOutline, QStringLiteral("Delete Note"));
    const auto confirmed = co_await std::move(asking);
    if (!self || confirmed != std::optional<bool>(true)) {
        co_return;
    }
    try {
        const auto repo = repository();
        co_await repo->deleteNote(note.id);
        if (!self) {
            co_return;
        }
        if (m_callbacks.onNoteDeleted) {
            m_callbacks.onNoteDeleted(note.id);
        }
        if (self) {
            co_await refresh();
        }
    } catch (const std::exception& e) {
        if (self) {
            showMessage(QStringLiteral("Error deleting note: ") + errorDisplayText(e));
        }
    }
}

QCoro::Task<void> NotesListPanelState::_deleteFolder(FolderEntity folder)
{
    if (_conflictedFolderIds.contains(folder.id)) {
        showMessage(kDeleteConflict);
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    const auto confirmed = co_await showConfirmDialog(
        m_host, QStringLiteral("Delete"),
        QStringLiteral("This folder will be deleted and its notes moved to root."),
        AppIcons::folderDelete, QStringLiteral("Delete Folder"));
    if (!self || confirmed != std::optional<bool>(true)) {
        co_return;
    }
    try {
        const auto repo = repository();
        co_await repo->deleteFolder(folder.id);
        if (self) {
            co_await _loadData();
        }
    } catch (const std::exception& e) {
        if (self) {
            showMessage(QStringLiteral("Error deleting folder: ") + errorDisplayText(e));
        }
    }
}

// --- Keys --------------------------------------------------------------------------------------

void NotesListPanelState::_selectVisibleItem(const VisibleItem& item)
{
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
    int current = indexOf(_selectedNoteId ? _selectedNoteId : _activeFolderId);
    if (current < 0) {
        current = indexOf(m_activeNoteId);
    }
    int next;
    if (current < 0) {
        next = down ? 0 : int(items.size()) - 1;
    } else {
        next = down ? current + 1 : current - 1;
        if (next < 0 || next >= int(items.size())) {
            return true;
        }
    }
    _selectVisibleItem(items[next]);
    return true;
}

bool NotesListPanelState::moveSearchCursor(bool down)
{
    const auto& results = _searchResults;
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

bool NotesListPanelState::selectFirstItem()
{
    if (isSearching()) {
        if (_searchResults.empty()) {
            return false;
        }
        const QString id = _searchResults.front().id;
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
    if (isSearching()) {
        return !_searchResults.empty() && _selectedNoteId &&
               *_selectedNoteId == _searchResults.front().id;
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
    const std::optional<QString> current =
        shown(cursor) ? cursor : (shown(m_activeNoteId) ? m_activeNoteId : std::nullopt);
    return current && items.front().id == *current;
}

bool NotesListPanelState::handleKey(int key, bool isAutoRepeat)
{
    const bool renaming = _renamingNoteId || _renamingFolderId;
    if (isSearching()) {
        if (renaming || _searchResults.empty()) {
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
            for (const auto& note : _searchResults) {
                if (note.id == *_selectedNoteId) {
                    _activeFolderId.reset();
                    const NoteEntity chosen = entityOf(note);
                    openNote(chosen);
                    break;
                }
            }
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
        return false;
    }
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
    if (_selectedNoteId) {
        const auto found = findNote(*_selectedNoteId);
        if (key == Qt::Key_Return || key == Qt::Key_Space) {
            _activeFolderId.reset();
            if (found) {
                const NoteEntity chosen = *found;
                openNote(chosen);
            }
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
        case Qt::Key_Space: {
            const bool expand = !isExpanded(folder.id);
            const QStringList descendants = descendantFolderIds(_folders, folder.id);
            _expanded[folder.id] = expand;
            for (const auto& id : descendants) {
                if (expand) {
                    _expanded[id] = true;
                } else {
                    _expanded.remove(id);
                }
            }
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
    if (isSearching() || m_tree->isEmpty()) {
        return {};
    }
    // The folder nodes around the row, innermost first: a folder row is its own node, a note
    // row lies in its folder's node.
    std::optional<QString> node;
    if (row >= 0 && row < int(m_rows.size())) {
        const TreeRow& r = m_rows[row];
        if (r.kind == TreeRow::Kind::folder) {
            node = _folders[r.index].id;
        } else if (r.kind == TreeRow::Kind::note) {
            const QString& folderId = folderIdOf(_notes[r.index]);
            if (!folderId.isEmpty()) {
                node = folderId;
            }
        }
    }
    for (std::size_t steps = 0; node && steps <= _folders.size(); ++steps) {
        const bool accepts = !payloadIsFolder || !isFolderOrDescendant(_folders, *node, payloadId);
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
        if (note && !folderIdOf(*note).isEmpty()) {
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
    if (folder == _dropTargetFolderId && background == m_backgroundHovered) {
        return;
    }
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
    if (_dropTargetFolderId || m_backgroundHovered) {
        _dropTargetFolderId.reset();
        m_backgroundHovered = false;
        updateRows();
    }
}

void NotesListPanelState::drop(const DropTarget& target, const QString& payloadId,
                               bool payloadIsFolder)
{
    endDrag();
    if (target.kind == DropTarget::Kind::none) {
        return;
    }
    const std::optional<QString> destination = target.kind == DropTarget::Kind::folder
                                                   ? std::optional<QString>(target.folderId)
                                                   : std::nullopt;
    if (payloadIsFolder) {
        const FolderEntity* folder = findFolder(payloadId);
        if (!folder) {
            return;
        }
        const auto parent =
            folder->parentId && !folder->parentId->isEmpty() ? folder->parentId : std::nullopt;
        if (parent != destination) {
            runDetached(moveFolderTo(payloadId, destination), QStringLiteral("Moving a folder"));
        }
    } else {
        const TreeNote* note = findTreeNote(payloadId);
        if (!note) {
            return;
        }
        const QString& folderId = folderIdOf(*note);
        const auto folder = folderId.isEmpty() ? std::nullopt : std::optional(folderId);
        if (folder != destination) {
            runDetached(moveNote(payloadId, destination), QStringLiteral("Moving a note"));
        }
    }
}

QCoro::Task<void> NotesListPanelState::moveNote(QString noteId, std::optional<QString> folderId)
{
    QPointer<NotesListPanelState> self(this);
    try {
        const auto repo = repository();
        co_await repo->moveNoteToFolder(noteId, folderId);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Moving a note failed:" << errorText(e);
        co_return;
    }
    if (self) {
        co_await _loadData();
    }
}

QCoro::Task<void> NotesListPanelState::moveFolderTo(QString folderId,
                                                    std::optional<QString> parentId)
{
    QPointer<NotesListPanelState> self(this);
    try {
        const auto repo = repository();
        co_await repo->moveFolder(folderId, parentId);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Moving a folder failed:" << errorText(e);
        co_return;
    }
    if (self) {
        co_await _loadData();
    }
}

void NotesListPanelState::_startAutoExpandTimer(const QString& folderId)
{
    cancelAutoExpandTimer();
    QPointer<NotesListPanelState> self(this);
    _autoExpandTimer = m_timers->startTimer(2000, [self, folderId] {
        if (!self) {
            return;
        }
        self->_autoExpandTimer = 0;
        self->setExpanded(folderId, true);
    });
}

void NotesListPanelState::cancelAutoExpandTimer()
{
    if (_autoExpandTimer != 0) {
        m_timers->cancelTimer(_autoExpandTimer);
        _autoExpandTimer = 0;
    }
}

// --- Folder conflicts --------------------------------------------------------------------------

QString NotesListPanelState::_folderParentLabel(const std::optional<QString>& parentId) const
{
    if (!parentId || parentId->isEmpty()) {
        return QStringLiteral("Root");
    }
    const FolderEntity* folder = findFolder(*parentId);
    return folder ? folder->name : QStringLiteral("Unknown folder");
}

QCoro::Task<void> NotesListPanelState::_showFolderConflictDialog(FolderEntity folder)
{
    if (!m_host) {
        co_return;
    }
    QPointer<NotesListPanelState> self(this);
    QPointer<QWidget> progress = showFolderConflictProgress(m_host);
    try {
        const auto sync = m_sync;
        auto server = co_await sync->fetchServerFolderForConflict(folder.id);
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
        if (!self || !choice) {
            co_return;
        }
        co_await _resolveFolderConflict(folder, *choice == FolderConflictChoice::keepLocal);
    } catch (const std::exception& e) {
        if (progress) {
            closeFolderConflictProgress(progress);
        }
        if (self) {
            showMessage(QStringLiteral("Failed to load folder conflict: ") + errorDisplayText(e));
        }
    }
}

QCoro::Task<void> NotesListPanelState::_resolveFolderConflict(FolderEntity folder, bool keepLocal)
{
    QPointer<NotesListPanelState> self(this);
    const auto sync = m_sync;
    try {
        co_await sync->resolveFolderConflict(folder.id, keepLocal);
        if (!self) {
            co_return;
        }
        co_await sync->refreshConflicts();
        Workspace(m_container).signalRefresh();
        if (self) {
            co_await _loadData();
        }
    } catch (const std::exception& e) {
        if (self) {
            showMessage(QStringLiteral("Failed to resolve folder conflict: ") +
                        errorDisplayText(e));
        }
    }
}

// --- The panel ---------------------------------------------------------------------------------

NotesListPanel::NotesListPanel(ProviderContainer& container, std::optional<QString> activeNoteId,
                               NotesListCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notesListPanel"));
    m_state = new NotesListPanelState(container, std::move(callbacks), this);
    m_state->setActiveNoteId(activeNoteId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bannerRow = new SearchBanner(this);
    auto* bannerLayout = new QHBoxLayout(m_bannerRow);
    bannerLayout->setContentsMargins(36, 0, 12, 0);
    m_banner = new ThemedLabel(QString(), 12, 600, ColorRoles::primary(), m_bannerRow);
    m_banner->setObjectName(QStringLiteral("searchBanner"));
    bannerLayout->addWidget(m_banner);
    column->addWidget(m_bannerRow);
    m_list = new NotesTreeList(m_state, container, this);
    column->addWidget(m_list, 1);
    m_footer = new SyncStatusFooter(container, this);
    column->addWidget(m_footer);
    connect(m_state, &NotesListPanelState::changed, this, &NotesListPanel::updateBanner);
    updateBanner();
}

NotesListPanel::~NotesListPanel()
{
    // The state is a child too, made first, so QWidget's teardown would delete it before the
    // tree and the footer, whose own teardown still reaches into it: the widgets go first.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
}

void NotesListPanel::setActiveNoteId(const std::optional<QString>& noteId)
{
    m_state->setActiveNoteId(noteId);
}

void NotesListPanel::updateBanner()
{
    const bool searching = m_state->isSearching();
    m_bannerRow->setVisible(searching);
    if (searching) {
        const auto n = m_state->searchResults().size();
        m_banner->setText(QStringLiteral("Found %1 result%2")
                              .arg(n)
                              .arg(n == 1 ? QString() : QStringLiteral("s")));
        m_banner->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(AppColorsContext::colors(this).primary.name(QColor::HexArgb)));
    }
}

} // namespace varnel
