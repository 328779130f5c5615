/*
 * Copies, prints and hashes the workspace state. `copyWith` starts from the current value and lays
 * the given changes over it, which is how each workspace operation makes its next state.
 */
#include "features/notes/presentation/providers/workspace_data.h"

#include <QStringList>

namespace varnel {

namespace {
QString show(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}
} // namespace

QString conflictSideName(ConflictSide side)
{
    return side == ConflictSide::server ? QStringLiteral("server") : QStringLiteral("local");
}

WorkspaceData WorkspaceData::copyWith(const Changes& c) const
{
    WorkspaceData copy = *this;
    copy.openNotes = c.openNotes.value_or(openNotes);
    // Here none is a value of its own, so a change has to tell "set to none" from "leave as it
    // is"; `value_or` could not.
    copy.activeNoteId = c.activeNoteId.applyTo(activeNoteId);
    copy.activeFolderId = c.activeFolderId.applyTo(activeFolderId);
    copy.expandedFolders = c.expandedFolders.value_or(expandedFolders);
    copy.refreshCounter = c.refreshCounter.value_or(refreshCounter);
    copy.refreshScope = c.refreshScope.applyTo(refreshScope);
    copy.searchQuery = c.searchQuery.value_or(searchQuery);
    copy.activeConflictSide = c.activeConflictSide.value_or(activeConflictSide);
    return copy;
}

QString WorkspaceData::toString() const
{
    QStringList notes;
    for (const auto& note : openNotes) {
        notes.append(note.toString());
    }
    QStringList folders;
    for (auto it = expandedFolders.cbegin(); it != expandedFolders.cend(); ++it) {
        folders.append(it.key() + QStringLiteral(": ") +
                       (it.value() ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // A single `arg` call with all the texts fills the places in one pass, so a "%1" typed into
    // the search is printed as it stands.
    return QStringLiteral("WorkspaceData(openNotes: [%1], activeNoteId: %2, activeFolderId: %3, "
                          "expandedFolders: {%4}, refreshCounter: %5, searchQuery: %6, "
                          "activeConflictSide: ConflictSide.%7)")
        .arg(notes.join(QStringLiteral(", ")), show(activeNoteId), show(activeFolderId),
             folders.join(QStringLiteral(", ")), QString::number(refreshCounter), searchQuery,
             conflictSideName(activeConflictSide));
}

size_t qHash(const WorkspaceData& d, size_t seed)
{
    for (const auto& note : d.openNotes) {
        seed = qHash(note, seed);
    }
    for (auto it = d.expandedFolders.cbegin(); it != d.expandedFolders.cend(); ++it) {
        seed = qHashMulti(seed, it.key(), it.value());
    }
    // `has_value` goes in beside the text because `value_or` makes none and an empty id look
    // alike. The refresh scope is left out although `==` compares it; equal values still hash
    // equally, and two that differ only there collide.
    return qHashMulti(seed, d.activeNoteId.value_or(QString()), d.activeNoteId.has_value(),
                      d.activeFolderId.value_or(QString()), d.activeFolderId.has_value(),
                      d.refreshCounter, d.searchQuery, int(d.activeConflictSide));
}

} // namespace varnel
