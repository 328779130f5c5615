#pragma once

#include "features/notes/domain/conflict_state.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/domain/optional_change.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

QString conflictSideName(ConflictSide side);

/// The rows a reload signal is about: the notes and folders that a pull stored, marked or
/// deleted. A view that shows none of them has nothing to reload.
struct RefreshScope {
    QStringList noteIds;
    QStringList folderIds;
    bool operator==(const RefreshScope&) const = default;
};

/// What the unlocked workspace window shows: open tabs, active note and folder, search text,
/// the conflict side and the reload counter.
struct WorkspaceData {
    /// The open tabs, left to right; at most one per note id.
    QList<NoteEntity> openNotes;
    std::optional<QString> activeNoteId;
    std::optional<QString> activeFolderId;
    /// No operation sets it.
    QMap<QString, bool> expandedFolders;
    /// Raised by one on every reload signal.
    int refreshCounter = 0;
    /// What the newest reload signal is about; none: everything.
    std::optional<RefreshScope> refreshScope;
    QString searchQuery;
    ConflictSide activeConflictSide = ConflictSide::local;

    struct Changes {
        std::optional<QList<NoteEntity>> openNotes;
        OptionalChange<QString> activeNoteId;
        OptionalChange<QString> activeFolderId;
        std::optional<QMap<QString, bool>> expandedFolders;
        std::optional<int> refreshCounter;
        OptionalChange<RefreshScope> refreshScope;
        std::optional<QString> searchQuery;
        std::optional<ConflictSide> activeConflictSide;
    };
    [[nodiscard]] WorkspaceData copyWith(const Changes& changes) const;

    bool operator==(const WorkspaceData&) const = default;

    /// "WorkspaceData(openNotes: […], activeNoteId: …, …)", for diagnostics.
    QString toString() const;
};

size_t qHash(const WorkspaceData& data, size_t seed = 0);

} // namespace varnel
