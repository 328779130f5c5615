#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/presentation/providers/workspace_data.h"

namespace varnel {

/// The operations on `workspaceProvider`. Each one builds a new `WorkspaceData` and replaces the
/// state with it; watchers hear of it only when the value changed.
class Workspace
{
public:
    explicit Workspace(ProviderContainer& container);

    const WorkspaceData& state() const;

    /// Appends a tab unless the note is open already (its tab and entity then stay), and
    /// makes the note active.
    void openNote(const NoteEntity& note);
    /// As `openNote`, also showing `side`, in one change.
    void openConflictNote(const NoteEntity& note, ConflictSide side);
    /// Removes the tab; when it was active, the tab left of it (or the new first tab) becomes
    /// active.
    void closeNote(const QString& noteId);
    /// Replaces the entity of the open tab with the same id, keeping its place.
    void updateOpenNote(const NoteEntity& note);
    /// The tab of `oldId` shows `note` (another note) in its place, and stays active when it
    /// was; nothing when `oldId` is not open.
    void replaceOpenNote(const QString& oldId, const NoteEntity& note);
    /// Moves the tab at `oldIndex` to the gap `newIndex` (0 to the number of tabs) counted
    /// before the move.
    void reorderTabs(int oldIndex, int newIndex);
    void setActiveNote(const std::optional<QString>& noteId);
    void setActiveFolder(const std::optional<QString>& folderId);
    void setSearchQuery(const QString& query);
    void clearSearch();
    /// Tells every view to reload notes and folders.
    void signalRefresh();
    /// Tells every view that only these rows changed (a pull's writes).
    void signalRowsChanged(RefreshScope scope);
    void signalNoteCreated(const NoteEntity& note);
    void signalNoteDeleted(const QString& noteId);
    void setConflictSide(ConflictSide side);
    void closeConflictNote();

private:
    void set(WorkspaceData next);
    static QList<NoteEntity> withTab(const QList<NoteEntity>& notes, const NoteEntity& note);

    ProviderContainer& m_container;
};

/// The workspace state; dropped when nothing watches it (so no tab survives a lock).
extern const ProviderKey<WorkspaceData> workspaceProvider;

} // namespace varnel
