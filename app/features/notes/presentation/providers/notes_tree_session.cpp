/*
 * Keeps the rows behind the notes tree in step with the store, the workspace and the editor. Store
 * reads fill the note and folder lists, `rebuild` sorts them into a `NotesTree` of indexes, and
 * signals tell the view to redraw. Pulled changes go through a full load or a row-by-row refresh;
 * saves and typed titles patch one row in place. The work is done in coroutines that the session
 * may not outlive, so each keeps a `QPointer` to it and tests that after waiting, before touching
 * members. Searches share one running stamp, and only the newest may show its hits.
 */
#include "features/notes/presentation/providers/notes_tree_session.h"

#include "core/app_state.h"
#include "core/crypto/wiped_bytes.h"
#include "core/utils/attempt.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/timer_wait.h"
#include "features/notes/presentation/providers/note_save_events.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/sync/data/workspace_sync_bridge.h"
#include "infra/pure/timer_source.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace varnel {

namespace {

// `failure` must hold an exception: rethrowing a null pointer is undefined. Rethrowing is the way
// to learn the type behind an `exception_ptr`.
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

} // namespace

NotesTreeSession::NotesTreeSession(ProviderContainer& container, scrivlet::TimerSource& timers,
                                   QObject* parent)
    : QObject(parent), m_container(container), m_timers(timers),
      m_sync(container.read(workspaceSyncBridgeProvider)),
      m_tree(std::make_unique<NotesTree>(_notes, _folders, m_folderIds))
{
    // State and query are taken before the subscription, so the first notification has something
    // to be compared with. A query already present counts as asked for, and `start` runs it.
    m_lastWorkspace = container.read(workspaceProvider);
    m_requestedQuery = m_lastWorkspace.searchQuery;
    m_workspaceWatch = ProviderSubscription(&container.get(workspaceProvider), this,
                                            [this] { onWorkspaceChanged(); });
    connect(container.read(noteSaveEventsProvider).get(), &NoteSaveEvents::noteSaved, this,
            &NotesTreeSession::onNoteSaved);
}

NotesTreeSession::~NotesTreeSession()
{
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
}

void NotesTreeSession::start()
{
    // Load and search run side by side. A load that ends during the search's pause starts that
    // search itself, and the paused one then finds its stamp outdated.
    runDetached(_loadData(), QStringLiteral("Loading the notes tree"));
    if (!m_requestedQuery.isEmpty()) {
        runDetached(performSearch(m_requestedQuery), QStringLiteral("Searching notes"));
    }
}

std::shared_ptr<NoteRepository> NotesTreeSession::repository() const
{
    // Callers keep the returned pointer in their coroutine frame, so the repository lives through
    // their waits even when the session does not.
    return m_container.read(noteRepositoryProvider);
}

// The tree stores positions in `_notes` and `_folders`, not ids. It must be built anew whenever
// rows are added, removed or replaced as a whole, or a note changes folder, and before control
// returns to the event loop.
void NotesTreeSession::rebuild()
{
    m_tree = std::make_unique<NotesTree>(_notes, _folders, m_folderIds);
    ++m_treeBuilds;
    Q_EMIT rebuilt();
}

bool NotesTreeSession::isConflicted(const TreeItem& item) const
{
    return item.isFolder() ? _conflictedFolderIds.contains(item.id)
                           : _conflictedNoteIds.contains(item.id);
}

bool NotesTreeSession::isUnreadable(const TreeItem& item) const
{
    return item.isFolder() ? m_unreadableFolders.contains(item.id)
                           : m_unreadableNotes.contains(item.id);
}

int NotesTreeSession::indexOfNote(const QString& id) const
{
    // The position found is also the note's index in `m_tree`, since both count through the same
    // vector; `patchNote` relies on this.
    const auto it =
        std::find_if(_notes.begin(), _notes.end(), [&](const TreeNote& n) { return n.id == id; });
    return it == _notes.end() ? -1 : int(it - _notes.begin());
}

const TreeNote* NotesTreeSession::findTreeNote(const QString& id) const
{
    const int at = indexOfNote(id);
    // The pointer goes into `_notes` and dangles once a load replaces or resizes that list, so it
    // must not be held across a `co_await`.
    return at < 0 ? nullptr : &_notes[std::size_t(at)];
}

std::optional<NoteEntity> NotesTreeSession::findNote(const QString& id) const
{
    const TreeNote* note = findTreeNote(id);
    return note ? std::optional(entityOf(*note)) : std::nullopt;
}

bool NotesTreeSession::liesIn(const TreeNote* note, const QString& folderId) const
{
    // A note at the root has folder -1 and lies in no folder, so it is refused before any id is
    // compared; a null note gives false too.
    return note && note->folder >= 0 && folderIdOf(*note) == folderId;
}

const FolderEntity* NotesTreeSession::findFolder(const QString& id) const
{
    const auto it = std::find_if(_folders.begin(), _folders.end(),
                                 [&](const FolderEntity& f) { return f.id == id; });
    return it == _folders.end() ? nullptr : &*it;
}

std::vector<TreeNote> NotesTreeSession::treeNotes(std::vector<NoteEntity> notes)
{
    std::vector<TreeNote> rows;
    rows.reserve(notes.size());
    for (auto& note : notes) {
        // Tree rows and search hits take their folder indexes from the same table. It only grows,
        // so replacing one list leaves the indexes in the other good.
        rows.push_back(TreeNote::of(std::move(note), m_folderIds));
    }
    return rows;
}

std::vector<TreeNote> NotesTreeSession::treeNotes(std::vector<NoteListing::Item> notes)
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
        // Gives -1 for a note without a folder, which places the row at the root.
        row.folder = m_folderIds.intern(note.folderId);
        row.isPinned = note.isPinned;
        rows.push_back(std::move(row));
    }
    return rows;
}

void NotesTreeSession::onWorkspaceChanged()
{
    // A copy, because `m_lastWorkspace` is overwritten two lines on. Storing the new state before
    // any work starts means that a nested call compares with the current state and does not start
    // the same work twice.
    const WorkspaceData previous = m_lastWorkspace;
    const WorkspaceData& now = m_container.read(workspaceProvider);
    m_lastWorkspace = now;
    // The counter says that something must be read again, the scope says how much: with a scope
    // only the rows it names, without one everything.
    if (now.refreshCounter != previous.refreshCounter) {
        if (now.refreshScope) {
            runDetached(refreshRows(*now.refreshScope), QStringLiteral("Refreshing pulled rows"));
        } else {
            runDetached(_loadData(), QStringLiteral("Reloading the notes tree"));
        }
    }
    // A title typed in the editor reaches the tree without a reload.
    for (const auto& open : now.openNotes) {
        // Only a note open both before and now can have a typed title. A tab that was just opened
        // has no earlier title to compare with and is passed over.
        const auto before = std::find_if(previous.openNotes.begin(), previous.openNotes.end(),
                                         [&](const NoteEntity& n) { return n.id == open.id; });
        if (before != previous.openNotes.end() && before->title != open.title) {
            // The tree keeps no note body.
            patchNote(open.copyWith({.contentJson = QString()}));
        }
    }
    // Compared with the query asked for, not the one shown: a query typed back to the shown one
    // while a newer one waits must still replace it.
    if (now.searchQuery != m_requestedQuery) {
        m_requestedQuery = now.searchQuery;
        QPointer<NotesTreeSession> self(this);
        const QString query = now.searchQuery;
        // An empty query makes `performSearch` emit `changed` at once, so the call waits for the
        // next turn of the event loop, outside the workspace's notification. The query is captured
        // by value because the workspace may have moved on by then.
        QTimer::singleShot(0, this, [self, query] {
            if (self) {
                runDetached(self->performSearch(query), QStringLiteral("Searching notes"));
            }
        });
    }
}

QCoro::Task<void> NotesTreeSession::refresh()
{
    co_await _loadData();
}

QCoro::Task<void> NotesTreeSession::_loadData()
{
    QPointer<NotesTreeSession> self(this);
    // The loading state is shown only while there is nothing to draw; a reload keeps the present
    // rows on screen until the new ones are in.
    if (_notes.empty() && _folders.empty() && !_isLoading) {
        _isLoading = true;
        Q_EMIT changed();
    }
    ++m_fullLoads;
    // Run through `attempt`, so a failure comes back as a value and can be handled with a
    // `co_await`, which C++ does not allow inside a catch block. The lambda captures by reference,
    // which holds because this coroutine awaits it to its end.
    const auto load = [&]() -> QCoro::Task<void> {
        // What the rows show, never a note's body: a vault of long notes loads as fast as one
        // of titles, and a row that does not open is listed by itself instead of failing all.
        const auto repo = repository();
        // Both reads are asked for before either is awaited, so they can overlap.
        auto notesTask = repo->getNoteListing();
        auto foldersTask = repo->getFolderSummaries();
        auto notes = co_await std::move(notesTask);
        auto folders = co_await std::move(foldersTask);
        // The tree may have gone with its window (a lock) while the store answered.
        if (!self) {
            co_return;
        }
        // The marks are gathered in locals: if the second read fails after the first succeeded,
        // both sets are cleared and no half set of marks is shown.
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
        // From here to `rebuild` there is no `co_await`, so no other coroutine runs while the
        // lists are new and the tree still indexes the old ones.
        _notes = treeNotes(std::move(notes.notes));
        m_unreadableNotes = std::move(notes.unreadable);
        _folders = std::move(folders.folders);
        m_unreadableFolders = std::move(folders.unreadable);
        storeTitles();
        _conflictedNoteIds = std::move(noteConflicts);
        _conflictedFolderIds = std::move(folderConflicts);
        _isLoading = false;
        // From now on `refreshRows` may patch single rows; before a first full load it has no
        // complete list to patch.
        m_loaded = true;
        rebuild();
    };
    const auto loaded = co_await attempt(load);
    if (!loaded.failed() && self) {
        // The hits are rows of their own, not references into `_notes`, so a reload does not
        // update them.
        co_await refreshSearchResults();
        co_return;
    }
    if (!loaded.failed() || !self) {
        // The tree went while loading and there is nothing left to show it.
        co_return;
    }
    co_await handleLoadFailure(loaded.failure(), "Loading the notes tree failed:");
}

// Must run after `m_unreadableNotes` is set, as notes listed there are left out of the cache. It
// also runs before `rebuild`, so a slot on `rebuilt` finds the new titles.
void NotesTreeSession::storeTitles()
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

QCoro::Task<void> NotesTreeSession::handleLoadFailure(std::exception_ptr failure, const char* what)
{
    QPointer<NotesTreeSession> self(this);
    if (isDatabaseClosed(failure)) {
        // The vault was locked under the load: the lock screen follows, no message.
        const auto appState = m_container.read(appStateProvider);
        // The loading flag stays as it is on this path, since the tree is about to go.
        co_await appState->lock();
        co_return;
    }
    qWarning().noquote() << what << errorText(failure);
    if (self) {
        // Cleared on failure too, or a first load that failed would show as loading for ever.
        _isLoading = false;
        Q_EMIT changed();
    }
}

// Reads everything it needs first and changes the rows only after the last wait. A failed read
// therefore leaves the tree as it was.
QCoro::Task<void> NotesTreeSession::refreshRows(RefreshScope scope)
{
    QPointer<NotesTreeSession> self(this);
    QStringList noteIds = scope.noteIds;
    // Done before the count is compared: 250 ids that name 150 notes are still read one by one,
    // while 201 different ones lead to a full load.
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
            // A folder the tree has but the store no longer lists was removed. Notes outside the
            // scope may have lain in it, and only a full load reads those again.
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
        // One test after the loop is enough, because the loop touches only locals.
        if (!self) {
            co_return;
        }
        if (folders) {
            _folders = std::move(folders->folders);
            m_unreadableFolders = std::move(folders->unreadable);
        }
        for (auto& [id, summary] : read) {
            // Captured by name: clang before 16 (the fuzz build's) cannot capture a binding.
            const auto at = std::find_if(_notes.begin(), _notes.end(),
                                         [&id = id](const TreeNote& n) { return n.id == id; });
            // The old mark is dropped first and set again below only if this read reports it, so a
            // note that opens now loses its mark.
            m_unreadableNotes.remove(id);
            // The store no longer has the note, so its row goes.
            if (summary.notes.empty()) {
                if (at != _notes.end()) {
                    _notes.erase(at);
                }
                continue;
            }
            m_unreadableNotes.unite(summary.unreadable);
            TreeNote row = TreeNote::of(std::move(summary.notes.front()), m_folderIds);
            // A known note keeps its position and a new one goes to the end; this loaded order
            // decides between notes with equal pin and time.
            if (at != _notes.end()) {
                *at = std::move(row);
            } else {
                _notes.push_back(std::move(row));
            }
        }
        storeTitles();
        rebuild();
    } catch (...) {
        // Kept for after the block, since a handler may not contain the `co_await` that
        // `handleLoadFailure` needs.
        failure = std::current_exception();
    }
    if (failure && self) {
        co_await handleLoadFailure(failure, "Refreshing the pulled rows failed:");
    } else if (self) {
        co_await refreshSearchResults();
    }
}

QCoro::Task<void> NotesTreeSession::performSearch(QString query)
{
    QPointer<NotesTreeSession> self(this);
    // The stamp tells a search whether it is still the newest. If "a" takes stamp 5 and "ab" takes
    // 6 after 100 ms, the first wakes at 300 ms, sees 6 and stops; the second runs at 400 ms.
    const quint64 stamp = ++_lastSearchTime;
    // Clearing the field needs no pause. The stamp was raised already, so a search still under way
    // cannot bring its hits back.
    if (query.isEmpty()) {
        _searchQuery.clear();
        _searchResults.clear();
        Q_EMIT changed();
        co_return;
    }
    co_await waitOn(m_timers, 300);
    // `self` is tested first, because reading `_lastSearchTime` needs a living session.
    if (!self || stamp != _lastSearchTime) {
        co_return;
    }
    co_await searchNow(query, stamp);
}

QCoro::Task<void> NotesTreeSession::refreshSearchResults()
{
    // The rows changed under a search: its hits are read again, at once. The query asked for
    // is read, not the one shown: this search supersedes one still in its pause, which would
    // otherwise be dropped and leave the hits of an older query under the field for good.
    if (m_requestedQuery.isEmpty()) {
        co_return;
    }
    const quint64 stamp = ++_lastSearchTime;
    co_await searchNow(m_requestedQuery, stamp);
}

QCoro::Task<void> NotesTreeSession::searchNow(QString query, quint64 stamp)
{
    QPointer<NotesTreeSession> self(this);
    try {
        ++m_searchCount;
        const auto repo = repository();
        // The hits come from the index: no body is decrypted for them.
        auto searching = repo->searchNoteSummaries(query);
        auto results = co_await std::move(searching);
        // Tested again after the read: a newer search may have begun while the store answered, and
        // its hits must not be replaced by older ones.
        if (!self || stamp != _lastSearchTime) {
            co_return;
        }
        // Query and hits change together, so the query shown is the one the hits belong to, even
        // while a newer one waits.
        _searchQuery = query;
        _searchResults = treeNotes(std::move(results.notes));
        m_unreadableNotes.unite(results.unreadable);
        Q_EMIT changed();
    } catch (const std::exception& e) {
        // The previous results, or the tree, stay.
        qWarning().noquote() << "Searching notes failed:" << errorText(e);
    }
}

QCoro::Task<void> NotesTreeSession::updateSingleNote(QString noteId)
{
    // Calls are not queued: one that comes while another is waiting for the store is dropped,
    // whichever note it names.
    if (_isUpdatingNote) {
        co_return;
    }
    QPointer<NotesTreeSession> self(this);
    _isUpdatingNote = true;
    try {
        const auto repo = repository();
        auto reading = repo->getNoteSummaryById(noteId);
        const auto summary = co_await std::move(reading);
        const NoteEntity* note = summary.notes.empty() ? nullptr : &summary.notes.front();
        // A note that did not open is left alone, so its row and cached title keep what they had.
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
    // Reached after success and failure alike; without the reset no later call would get past the
    // guard.
    if (self) {
        _isUpdatingNote = false;
    }
}

void NotesTreeSession::onNoteSaved(const NoteEntity& note)
{
    // A note the tree does not hold yet is not added here; its row comes with a load or a row
    // refresh.
    if (indexOfNote(note.id) < 0) {
        return;
    }
    NoteTitleCache titles(m_container);
    // `contains` is asked as well because `value` gives a default title for an unknown id, which
    // would make an uncached note with an empty title look cached.
    if (!titles.state().contains(note.id) || titles.state().value(note.id) != note.title) {
        titles.set(note.id, note.title);
    }
    // The tree keeps no note body.
    patchNote(note.copyWith({.contentJson = QString()}));
}

// Does the least that keeps the tree right: a new folder needs a rebuild, a new pin or time a move
// within the level, and a mere title change only a redraw.
void NotesTreeSession::patchNote(const NoteEntity& note)
{
    const int at = indexOfNote(note.id);
    if (at < 0) {
        return;
    }
    TreeNote& row = _notes[std::size_t(at)];
    // The new row is in place before `reorderNote` runs, because the tree reads pin and time
    // through its reference to `_notes`. The old row is kept to see what changed.
    const TreeNote before = std::exchange(row, TreeNote::of(note, m_folderIds));
    if (before.folder != row.folder) {
        // Levels and subtree counts change: only a rebuild has them right.
        rebuild();
        return;
    }
    if (before.isPinned != row.isPinned || before.updatedMs != row.updatedMs) {
        const auto [from, to] = m_tree->reorderNote(at);
        // An unpinned note third in a level without pins that is now the newest gives 2 and 0, and
        // the view is told of the move. One that was first already gives 0 and 0, and a redraw is
        // enough.
        if (from != to) {
            Q_EMIT noteReordered(at, from, to);
        }
    }
    Q_EMIT changed();
}

// --- Store operations --------------------------------------------------------------------------

QCoro::Task<std::optional<FolderEntity>>
NotesTreeSession::createFolder(std::optional<QString> parentId)
{
    QPointer<NotesTreeSession> self(this);
    try {
        const auto repo = repository();
        const auto folder = co_await repo->createFolder(parentId);
        // The folder exists in the store by now, but there is no tree left to show it in, so the
        // caller gets none.
        if (!self) {
            co_return std::nullopt;
        }
        // Awaited before the folder is returned, so that its row can be there when the caller acts
        // on it. A failed load is dealt with inside and does not undo the result.
        co_await _loadData();
        co_return folder;
    } catch (const std::exception& e) {
        if (self) {
            Q_EMIT failed(QStringLiteral("Error creating folder: ") + errorDisplayText(e));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> NotesTreeSession::rename(TreeItem item, QString text)
{
    QPointer<NotesTreeSession> self(this);
    if (item.isFolder()) {
        const FolderEntity* current = findFolder(item.id);
        // Empty or unchanged text ends the rename without a write. `current` points into
        // `_folders` and is used only here, before the first wait.
        if (!current || text.isEmpty() || text == current->name) {
            co_return;
        }
        try {
            const auto repo = repository();
            co_await repo->renameFolder(item.id, text);
            if (self) {
                co_await _loadData();
            }
        } catch (const std::exception& e) {
            if (self) {
                Q_EMIT failed(QStringLiteral("Error renaming folder: ") + errorDisplayText(e));
            }
        }
        co_return;
    }
    const auto current = findNote(item.id);
    if (!current || text.isEmpty() || text == current->title) {
        co_return;
    }
    // The title cache and the open tabs outlive the tree: they take the new title even when the
    // tree went while the store wrote it.
    const QPointer<ProviderContainer> container(&m_container);
    // A copy, which stays good when a reload replaces `_notes` during the write.
    const NoteEntity note = *current;
    try {
        const auto repo = repository();
        auto renaming = repo->renameNote(note, text);
        const auto renamed = co_await std::move(renaming);
        // The container is guarded apart from the session, since either may be gone after the
        // wait.
        if (container) {
            NoteTitleCache(*container).set(renamed.id, renamed.title);
            Workspace(*container).updateOpenNote(renamed);
        }
        if (self) {
            for (auto& n : _notes) {
                if (n.id == renamed.id) {
                    // The row is made from the note the store returned, not from the typed text,
                    // so whatever else the rename changed arrives with it. The rebuild then puts
                    // it in its place.
                    n = TreeNote::of(renamed, m_folderIds);
                }
            }
            rebuild();
        }
    } catch (const std::exception& e) {
        if (self) {
            Q_EMIT failed(QStringLiteral("Error renaming note: ") + errorDisplayText(e));
        }
    }
}

// Catches nothing around the delete, unlike the other store operations: a failure reaches the
// caller, and neither the signal nor the reload follows.
QCoro::Task<void> NotesTreeSession::remove(TreeItem item)
{
    QPointer<NotesTreeSession> self(this);
    const auto repo = repository();
    if (item.isFolder()) {
        co_await repo->deleteFolder(item.id);
    } else {
        co_await repo->deleteNote(item.id);
    }
    if (!self) {
        co_return;
    }
    if (!item.isFolder()) {
        Q_EMIT noteDeleted(item.id);
    }
    // Tested again because a slot on `noteDeleted` may have destroyed the session.
    if (self) {
        co_await _loadData();
    }
}

QCoro::Task<void> NotesTreeSession::move(TreeItem item, std::optional<QString> folderId)
{
    QPointer<NotesTreeSession> self(this);
    try {
        const auto repo = repository();
        if (item.isFolder()) {
            co_await repo->moveFolder(item.id, folderId);
        } else {
            co_await repo->moveNoteToFolder(item.id, folderId);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << (item.isFolder() ? "Moving a folder failed:"
                                                 : "Moving a note failed:")
                             << errorText(e);
        // The rows were not touched before the store answered, so after a failure they still show
        // the old place and no reload is needed.
        co_return;
    }
    if (self) {
        co_await _loadData();
    }
}

QCoro::Task<void> NotesTreeSession::togglePinned(QString noteId)
{
    QPointer<NotesTreeSession> self(this);
    try {
        // The row holds no body: the pin is stored on the note as the store has it.
        const auto repo = repository();
        auto reading = repo->getNoteById(noteId);
        const auto stored = co_await std::move(reading);
        // The note may have been deleted since its row was drawn; then there is nothing to pin.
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

QCoro::Task<void> NotesTreeSession::_resolveFolderConflict(FolderEntity folder, bool keepLocal)
{
    QPointer<NotesTreeSession> self(this);
    // A local copy, so that the calls after a wait do not go through a member of a session that
    // may be gone.
    const auto sync = m_sync;
    try {
        co_await sync->resolveFolderConflict(folder.id, keepLocal);
        if (!self) {
            co_return;
        }
        // Must come before the load, which asks the same bridge for the conflict marks.
        co_await sync->refreshConflicts();
        if (!self) {
            co_return;
        }
        Workspace(m_container).signalRefresh();
        // Signalling the refresh can run other code that watches the workspace, so the session is
        // tested once more.
        if (self) {
            co_await _loadData();
        }
    } catch (const std::exception& e) {
        if (self) {
            Q_EMIT failed(QStringLiteral("Failed to resolve folder conflict: ") +
                          errorDisplayText(e));
        }
    }
}

} // namespace varnel
