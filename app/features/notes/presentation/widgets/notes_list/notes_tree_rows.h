#pragma once

#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace varnel {

/// One row of the notes tree's flat list: a folder, a note, or the "NO FOLDER" heading.
struct TreeRow {
    enum class Kind { folder, note, divider };
    Kind kind = Kind::note;
    int depth = 0;
    /// Index into the folders or notes the rows were built from (-1 for the heading).
    int index = -1;
    /// Folder rows: whether it has sub-folders or notes, its expansion and its subtree count.
    bool hasChildren = false;
    bool expanded = false;
    int count = 0;

    bool operator==(const TreeRow&) const = default;
};

/// An item the keyboard cursor can move to, in screen order.
struct VisibleItem {
    QString id;
    bool isFolder = false;
    bool operator==(const VisibleItem&) const = default;
};

/// The ordered tree of every loaded folder and note, rebuilt from the lists as they were loaded.
/// A folder whose parent is not loaded, or whose parent chain loops, stands at the root (a loop
/// is cut at the folder where the walk along it began), and so does a note whose folder is not
/// loaded: every folder and note is drawn, whatever moves on other devices left behind.
class NotesTree
{
public:
    NotesTree(const std::vector<NoteEntity>& notes, const std::vector<FolderEntity>& folders);

    /// Notes of one level (none: the root): pinned first, then newest first; a note without an
    /// update time counts as the earliest; equal notes keep the loaded order.
    const std::vector<int>& notesIn(const std::optional<QString>& folderId) const;
    /// Folders of one level by sort order, stable.
    const std::vector<int>& foldersIn(const std::optional<QString>& parentId) const;
    /// Notes directly in the folder plus those of all its sub-folders.
    int countNotesInFolder(const QString& folderId) const;
    bool hasChildren(const QString& folderId) const;
    /// Moves the note at `noteIndex` to its place in its level after its pin or update time
    /// changed (its folder must be the same). Gives its position in the level before and after.
    std::pair<int, int> reorderNote(int noteIndex);

    /// The rows on screen: root folders with their expanded subtrees, the heading (only when
    /// `showDivider`), then the root notes.
    std::vector<TreeRow> rows(const QMap<QString, bool>& expanded, bool showDivider) const;
    /// The cursor's order: the rows without the heading.
    std::vector<VisibleItem> visibleItems(const QMap<QString, bool>& expanded) const;

    bool isEmpty() const;
    /// The level the note is drawn in: its folder, or the root ("") when that is not loaded.
    const QString& levelKeyOf(int noteIndex) const;

private:
    void appendFolder(std::vector<TreeRow>& out, int folderIndex, int depth,
                      const QMap<QString, bool>& expanded) const;
    int count(const QString& folderId, QSet<QString>& seen) const;
    std::vector<int>& levelOf(int noteIndex);
    /// The order of a level: pinned first, newest first, then the loaded order.
    bool notePrecedes(int a, int b) const;

    const std::vector<NoteEntity>& m_notes;
    const std::vector<FolderEntity>& m_folders;
    /// Each note's update time in milliseconds, by note index: what the level order compares.
    std::vector<qint64> m_sortTimes;
    /// Each note's level, by note index: the index of its folder, or -1 for the root.
    std::vector<int> m_noteFolders;
    QHash<QString, std::vector<int>> m_notesByFolder;
    QHash<QString, std::vector<int>> m_foldersByParent;
    std::vector<int> m_rootNotes;
    std::vector<int> m_rootFolders;
    mutable QHash<QString, int> m_counts;
};

/// The mark of a note row whose note did not open.
QString unreadableNoteMark();
/// The mark of a folder row whose name did not open.
QString unreadableFolderMark();

/// The note row's date: "" without a time, the clock time on the same day count, "Nd ago" up
/// to six days, else day/month unpadded.
QString formatTreeDate(const std::optional<QDateTime>& updatedAt, const QDateTime& now);

/// Whether `folderId` is `ancestorId` or lies below it, walking parents through `folders`; the
/// walk ends at a folder without a parent or at a parent that is not loaded.
bool isFolderOrDescendant(const std::vector<FolderEntity>& folders, const QString& folderId,
                          const QString& ancestorId);

/// Every folder below `folderId`.
QStringList descendantFolderIds(const std::vector<FolderEntity>& folders, const QString& folderId);

} // namespace varnel
