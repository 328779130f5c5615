/*
 * Changes the open tabs, the active ids, the search text and the reload signals of one shared
 * state value. Each operation reads the state, builds a changed copy with `copyWith` and hands it
 * to `set`, so fields that belong together change in one step. `closeNote`, `updateOpenNote` and
 * `replaceOpenNote` find the tab by note id and leave the state alone when it is not open.
 */
#include "features/notes/presentation/providers/workspace.h"

#include <algorithm>

namespace varnel {

namespace {

int indexOf(const QList<NoteEntity>& notes, const QString& id)
{
    const auto it = std::find_if(notes.cbegin(), notes.cend(),
                                 [&id](const NoteEntity& n) { return n.id == id; });
    return it == notes.cend() ? -1 : int(it - notes.cbegin());
}

} // namespace

Workspace::Workspace(ProviderContainer& container) : m_container(container) {}

const WorkspaceData& Workspace::state() const
{
    return m_container.read(workspaceProvider);
}

void Workspace::set(WorkspaceData next)
{
    m_container.get(workspaceProvider).set(std::move(next));
}

QList<NoteEntity> Workspace::withTab(const QList<NoteEntity>& notes, const NoteEntity& note)
{
    // An open note keeps the entity its tab already has; `updateOpenNote` is the way to replace
    // it.
    if (indexOf(notes, note.id) >= 0) {
        return notes;
    }
    QList<NoteEntity> next = notes;
    next.append(note);
    return next;
}

void Workspace::openNote(const NoteEntity& note)
{
    set(state().copyWith({.openNotes = withTab(state().openNotes, note), .activeNoteId = note.id}));
}

void Workspace::openConflictNote(const NoteEntity& note, ConflictSide side)
{
    set(state().copyWith({.openNotes = withTab(state().openNotes, note),
                          .activeNoteId = note.id,
                          .activeConflictSide = side}));
}

void Workspace::closeNote(const QString& noteId)
{
    const WorkspaceData& current = state();
    const int position = indexOf(current.openNotes, noteId);
    if (position < 0) {
        return;
    }
    QList<NoteEntity> notes = current.openNotes;
    notes.removeAt(position);
    std::optional<QString> active = current.activeNoteId;
    if (current.activeNoteId == noteId) {
        if (notes.isEmpty()) {
            active = std::nullopt;
        } else {
            // The closed tab has already left the list: closing C at place 2 of A, B, C activates
            // B at place 1, and closing A at place 0 activates B, now at place 0.
            active = notes.at(position >= 1 ? position - 1 : 0).id;
        }
    }
    set(current.copyWith({.openNotes = notes, .activeNoteId = active}));
}

void Workspace::updateOpenNote(const NoteEntity& note)
{
    const WorkspaceData& current = state();
    const int position = indexOf(current.openNotes, note.id);
    if (position < 0) {
        return;
    }
    QList<NoteEntity> notes = current.openNotes;
    notes[position] = note;
    set(current.copyWith({.openNotes = notes}));
}

void Workspace::replaceOpenNote(const QString& oldId, const NoteEntity& note)
{
    const WorkspaceData& current = state();
    const int position = indexOf(current.openNotes, oldId);
    if (position < 0) {
        return;
    }
    QList<NoteEntity> notes = current.openNotes;
    notes[position] = note;
    // The note may have had a tab of its own already: one tab per note.
    for (qsizetype i = notes.size() - 1; i >= 0; --i) {
        // Going from the end keeps the lower indices valid. Removing a tab below `position` shifts
        // the replaced tab down by one, but the indices still to come are lower still, so it is
        // not met again.
        if (i != position && notes[i].id == note.id) {
            notes.removeAt(i);
        }
    }
    const std::optional<QString> active =
        current.activeNoteId == oldId ? std::optional(note.id) : current.activeNoteId;
    set(current.copyWith({.openNotes = notes, .activeNoteId = active}));
}

void Workspace::reorderTabs(int oldIndex, int newIndex)
{
    const WorkspaceData& current = state();
    QList<NoteEntity> notes = current.openNotes;
    // Indices outside the list are a caller's mistake: ignore them rather than fail.
    if (oldIndex < 0 || oldIndex >= notes.size() || newIndex < 0 || newIndex > notes.size()) {
        return;
    }
    const NoteEntity moved = notes.takeAt(oldIndex);
    // `newIndex` counts gaps before the take, so a move to the right loses one: in A, B, C, moving
    // place 0 to gap 2 inserts at 1 and gives B, A, C.
    notes.insert(oldIndex < newIndex ? newIndex - 1 : newIndex, moved);
    set(current.copyWith({.openNotes = notes}));
}

void Workspace::setActiveNote(const std::optional<QString>& noteId)
{
    set(state().copyWith({.activeNoteId = noteId}));
}

void Workspace::setActiveFolder(const std::optional<QString>& folderId)
{
    set(state().copyWith({.activeFolderId = folderId}));
}

void Workspace::setSearchQuery(const QString& query)
{
    set(state().copyWith({.searchQuery = query}));
}

void Workspace::clearSearch()
{
    set(state().copyWith({.searchQuery = QString()}));
}

// The provider notifies on a changed value, so the raised counter is what makes two equal reload
// requests reach the watchers. The scope is cleared, or that of an earlier pull would narrow this
// reload.
void Workspace::signalRefresh()
{
    set(state().copyWith(
        {.refreshCounter = state().refreshCounter + 1, .refreshScope = std::nullopt}));
}

void Workspace::signalRowsChanged(RefreshScope scope)
{
    set(state().copyWith(
        {.refreshCounter = state().refreshCounter + 1, .refreshScope = std::move(scope)}));
}

void Workspace::signalNoteCreated(const NoteEntity& note)
{
    openNote(note);
    signalRefresh();
}

// The tab goes first, so by the time the counter rises the deleted note is no longer among the
// open ones.
void Workspace::signalNoteDeleted(const QString& noteId)
{
    closeNote(noteId);
    signalRefresh();
}

void Workspace::setConflictSide(ConflictSide side)
{
    set(state().copyWith({.activeConflictSide = side}));
}

void Workspace::closeConflictNote()
{
    set(state().copyWith({.activeConflictSide = ConflictSide::local}));
}

const ProviderKey<WorkspaceData> workspaceProvider{QStringLiteral("workspaceProvider"),
                                                   [](ProviderRef&) { return WorkspaceData{}; },
                                                   /*alwaysNotify=*/false, /*autoDispose=*/true};

} // namespace varnel
