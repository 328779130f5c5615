#pragma once

#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace varnel {

/// The folder ids the tree's notes lie in, each kept once: a note keeps an index into it. Nothing
/// is taken out, so an index stays good for as long as the table lives.
class NoteFolderIds
{
public:
    /// The index of `folderId` (added when new); -1 for none.
    int intern(const std::optional<QString>& folderId);
    /// The id at `index`; none for -1.
    std::optional<QString> at(int index) const;
    /// The id at `index`; empty for -1.
    const QString& idAt(int index) const;
    std::size_t size() const { return m_ids.size(); }

private:
    std::vector<QString> m_ids;
    QHash<QString, int> m_indexes;
};

/// What the tree keeps of a note: what its row shows and what the levels order by, never its
/// body nor its creation time. A vault's every note is held for as long as the tree is open, so
/// it is kept small; a `NoteEntity` is made from it where one is handed on, and whoever needs
/// the rest reads the note from the store.
struct TreeNote {
    /// The update time of a note without one: it orders as the earliest.
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

    QString id;
    /// May be empty; the row shows its own fall-back.
    QString title;
    /// Milliseconds since the epoch, or `kNoTime`. Kept as a number because a local date-time
    /// converts through the C library's time-zone code on every read.
    qint64 updatedMs = kNoTime;
    /// Index into the tree's `NoteFolderIds`; -1: the note lies at the root.
    int folder = -1;
    bool isPinned = false;
    bool updatedIsUtc = false;

    /// Moves what the tree keeps out of `note` (its body is dropped).
    static TreeNote of(NoteEntity note, NoteFolderIds& folderIds);
    /// The note as the rest of the app takes it, without a body or a creation time.
    NoteEntity entity(const NoteFolderIds& folderIds) const;
    std::optional<QDateTime> updatedAt() const;
};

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
    NotesTree(const std::vector<TreeNote>& notes, const std::vector<FolderEntity>& folders,
              const NoteFolderIds& folderIds);

    /// Notes of one level (none: the root): pinned first, then newest first; a note without an
    /// update time counts as the earliest; equal notes keep the loaded order.
    std::span<const int> notesIn(const std::optional<QString>& folderId) const;
    /// Folders of one level by sort order, stable.
    std::span<const int> foldersIn(const std::optional<QString>& parentId) const;
    /// Notes directly in the folder plus those of all its sub-folders.
    int countNotesInFolder(const QString& folderId) const;
    bool hasChildren(const QString& folderId) const;
    /// Moves the note at `noteIndex` to its place in its level after its pin or update time
    /// changed (its folder must be the same). Gives its position in the level before and after.
    std::pair<int, int> reorderNote(int noteIndex);

    /// The rows on screen: root folders with their expanded subtrees, the heading (only when
    /// `showDivider`), then the root notes.
    std::vector<TreeRow> rows(const QMap<QString, bool>& expanded, bool showDivider) const;
    /// The rows an expanded folder row of `depth` has below it: its sub-folders with their
    /// expanded subtrees, then its notes.
    std::vector<TreeRow> rowsBelow(int folderIndex, int depth,
                                   const QMap<QString, bool>& expanded) const;
    /// The cursor's order: the rows without the heading.
    std::vector<VisibleItem> visibleItems(const QMap<QString, bool>& expanded) const;

    bool isEmpty() const;
    /// The level the note is drawn in: its folder, or the root ("") when that is not loaded.
    const QString& levelKeyOf(int noteIndex) const;

private:
    /// Levels are kept by slot: 0 for the root, 1 + p for the folder at position p.
    static constexpr int kRootSlot = 0;
    /// The slot of a folder id's level; -1 when no loaded folder has that id.
    int slotOf(const QString& folderId) const;
    std::span<const int> notesOfSlot(int slot) const;
    std::span<const int> foldersOfSlot(int slot) const;
    void appendFolder(std::vector<TreeRow>& out, int folderIndex, int depth,
                      const QMap<QString, bool>& expanded) const;
    void appendBelow(std::vector<TreeRow>& out, int slot, int depth,
                     const QMap<QString, bool>& expanded) const;
    int countOfSlot(int slot) const;
    /// The order of a level: pinned first, newest first, then the loaded order.
    bool notePrecedes(int a, int b) const;
    /// The slot of the level a note is drawn in.
    int noteSlot(int noteIndex) const;

    const std::vector<TreeNote>& m_notes;
    const std::vector<FolderEntity>& m_folders;
    /// Each folder id's position in the folders (the last, should two folders share one).
    QHash<QString, int> m_folderIndex;
    /// The slot of each folder id of the notes: the root's when that folder is not loaded.
    std::vector<int> m_slotOfFolderId;
    /// Every note index, level after level; a level's run starts at `m_noteStarts[slot]`.
    std::vector<int> m_levelNotes;
    std::vector<int> m_noteStarts;
    /// Every folder index below its parent's slot, in the same way.
    std::vector<int> m_levelFolders;
    std::vector<int> m_folderStarts;
    /// Subtree counts by slot, made when first asked for (-1: not yet).
    mutable std::vector<int> m_counts;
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
