#pragma once

#include "features/notes/domain/note_entity.h"
#include "features/notes/domain/optional_change.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace varnel {

/// Which version of a conflicted note the editor shows.
enum class ConflictSide { local, server };

QString conflictSideName(ConflictSide side);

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
    QString searchQuery;
    ConflictSide activeConflictSide = ConflictSide::local;

    struct Changes {
        std::optional<QList<NoteEntity>> openNotes;
        OptionalChange<QString> activeNoteId;
        OptionalChange<QString> activeFolderId;
        std::optional<QMap<QString, bool>> expandedFolders;
        std::optional<int> refreshCounter;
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
