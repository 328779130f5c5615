/*
 * Turns loaded notes and folders into the rows of a tree view. Notes are first reduced to light
 * rows that name their folder by an interned index. A tree built over them groups notes and
 * folders into sorted levels addressed by slot, and the row lists, counts and child checks read
 * those levels, descending into expanded folders. Slots and interned indexes hold just for the
 * lists and the id table the tree was built from. The remaining functions format dates and follow
 * parent ids directly in a folder list.
 */
#include "features/notes/presentation/providers/notes_tree_rows.h"

#include <algorithm>

namespace varnel {

// Gives equal ids the same index: the first new id gets 0, the next 1. No folder gives -1, while
// an empty id is interned like another and becomes the root when the tree is built.
int NoteFolderIds::intern(const std::optional<QString>& folderId)
{
    if (!folderId) {
        return -1;
    }
    const auto it = m_indexes.constFind(*folderId);
    if (it != m_indexes.cend()) {
        return *it;
    }
    const int index = int(m_ids.size());
    m_ids.push_back(*folderId);
    m_indexes.insert(*folderId, index);
    return index;
}

std::optional<QString> NoteFolderIds::at(int index) const
{
    return index < 0 ? std::nullopt : std::optional(m_ids[std::size_t(index)]);
}

const QString& NoteFolderIds::idAt(int index) const
{
    // The result is a reference, so the empty id for a negative index has to outlive the call.
    static const QString none;
    return index < 0 ? none : m_ids[std::size_t(index)];
}

// Takes the note by value so that its id and title can be moved out. A missing or invalid time
// leaves the row's time at its initial value.
TreeNote TreeNote::of(NoteEntity note, NoteFolderIds& folderIds)
{
    TreeNote row;
    row.id = std::move(note.id);
    row.title = std::move(note.title);
    if (note.updatedAt && note.updatedAt->isValid()) {
        row.updatedMs = note.updatedAt->toMSecsSinceEpoch();
        // Just UTC or not is kept: a time with another offset or zone comes back from updatedAt()
        // as the same instant in local time.
        row.updatedIsUtc = note.updatedAt->timeSpec() == Qt::UTC;
    }
    row.folder = folderIds.intern(note.folderId);
    row.isPinned = note.isPinned;
    return row;
}

std::optional<QDateTime> TreeNote::updatedAt() const
{
    if (updatedMs == kNoTime) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(updatedMs, updatedIsUtc ? Qt::UTC : Qt::LocalTime);
}

// Fills in the five fields a row keeps; the others stay at the entity's defaults, so this is not
// the full note.
NoteEntity TreeNote::entity(const NoteFolderIds& folderIds) const
{
    NoteEntity note;
    note.id = id;
    note.title = title;
    note.updatedAt = updatedAt();
    note.folderId = folderIds.at(folder);
    note.isPinned = isPinned;
    return note;
}

NotesTree::NotesTree(const std::vector<TreeNote>& notes, const std::vector<FolderEntity>& folders,
                     const NoteFolderIds& folderIds)
    : m_notes(notes), m_folders(folders)
{
    const int folderCount = int(folders.size());
    m_folderIndex.reserve(folderCount);
    for (int i = 0; i < folderCount; ++i) {
        // Folder i gets slot i + 1, since the root has a slot of its own. If two folders share an
        // id, the later one is found.
        m_folderIndex.insert(folders[i].id, i);
    }
    // Resolves each interned id once, so that finding a note's level is an array access. A note
    // whose folder is empty or not loaded lands at the root instead of vanishing.
    m_slotOfFolderId.reserve(folderIds.size());
    for (int i = 0; i < int(folderIds.size()); ++i) {
        const QString& id = folderIds.idAt(i);
        const int slot = id.isEmpty() ? -1 : slotOf(id);
        m_slotOfFolderId.push_back(slot < 0 ? kRootSlot : slot);
    }
    // Each folder's parent as drawn: none when it is not loaded; a parent chain that loops is
    // cut where the walk along it began, so that the loop hangs from that folder at the root.
    std::vector<int> parentOf(folders.size(), -1);
    for (int i = 0; i < folderCount; ++i) {
        const auto& parentId = folders[i].parentId;
        if (parentId && !parentId->isEmpty()) {
            parentOf[i] = m_folderIndex.value(*parentId, -1);
        }
    }
    // Suppose C lies in A, A in B and B in A. The walk from C marks C, A and B, then meets A still
    // on the path and cuts A's parent: A hangs at the root with B and C below it. Meeting a folder
    // that is done means joining a chain already checked, so nothing is cut.
    enum class Mark : char { unseen, onPath, done };
    std::vector<Mark> marks(folders.size(), Mark::unseen);
    for (int start = 0; start < folderCount; ++start) {
        std::vector<int> path;
        int at = start;
        while (at >= 0 && marks[at] == Mark::unseen) {
            marks[at] = Mark::onPath;
            path.push_back(at);
            at = parentOf[at];
        }
        if (at >= 0 && marks[at] == Mark::onPath) {
            parentOf[at] = -1;
        }
        for (int folder : path) {
            marks[folder] = Mark::done;
        }
    }
    // Both kinds of level go into one run each, sorted by slot and then in the level's order:
    // the tree stays open beside the vault, so it keeps no list per folder.
    const std::size_t slots = folders.size() + 1;
    // A counting sort. Counts are stored one place up, so that their running sum gives each run's
    // start. With three slots and items in slots 0, 2, 0 the counts 0, 2, 0, 1 become the starts
    // 0, 2, 2, 3 and the items 0, 2, 1; slot 1 is the empty run from 2 to 2.
    const auto group = [&](std::vector<int>& items, std::vector<int>& starts, int count,
                           auto slotOfItem) {
        starts.assign(slots + 1, 0);
        for (int i = 0; i < count; ++i) {
            ++starts[std::size_t(slotOfItem(i)) + 1];
        }
        for (std::size_t s = 1; s <= slots; ++s) {
            starts[s] += starts[s - 1];
        }
        items.resize(std::size_t(count));
        // Write positions move on as items are placed, so they are a copy; the starts must stay as
        // they are for later lookups.
        std::vector<int> next(starts.begin(), starts.end() - 1);
        for (int i = 0; i < count; ++i) {
            items[std::size_t(next[std::size_t(slotOfItem(i))]++)] = i;
        }
    };
    group(m_levelNotes, m_noteStarts, int(notes.size()), [&](int i) { return noteSlot(i); });
    // Uses the parents as cut above, not the stored parent ids; otherwise the folders of a loop
    // would hang from each other and not be reached from the root.
    group(m_levelFolders, m_folderStarts, folderCount, [&](int i) {
        return parentOf[std::size_t(i)] >= 0 ? parentOf[std::size_t(i)] + 1 : kRootSlot;
    });
    // Notes break ties by index, so a plain sort is enough. Folders compare by sort order alone
    // and need the stable sort to keep equal ones in loaded order.
    for (std::size_t s = 0; s < slots; ++s) {
        std::sort(m_levelNotes.begin() + m_noteStarts[s],
                  m_levelNotes.begin() + m_noteStarts[s + 1],
                  [&](int a, int b) { return notePrecedes(a, b); });
        std::stable_sort(m_levelFolders.begin() + m_folderStarts[s],
                         m_levelFolders.begin() + m_folderStarts[s + 1],
                         [&](int a, int b) { return folders[a].sortOrder < folders[b].sortOrder; });
    }
    // -1 stands for not counted yet; countOfSlot fills a count in when it is first asked for.
    m_counts.assign(slots, -1);
}

// Gives -1 for a folder that is not loaded, which the slot readers below answer with an empty run
// or a count of 0.
int NotesTree::slotOf(const QString& folderId) const
{
    const auto it = m_folderIndex.constFind(folderId);
    return it == m_folderIndex.cend() ? -1 : *it + 1;
}

int NotesTree::noteSlot(int noteIndex) const
{
    const int id = m_notes[std::size_t(noteIndex)].folder;
    // An id interned after the tree was built has an index past the end of this table, and its
    // note counts as a root note.
    return id >= 0 && std::size_t(id) < m_slotOfFolderId.size() ? m_slotOfFolderId[std::size_t(id)]
                                                                : kRootSlot;
}

// Pinned notes come first, then the newer ones. The sort and the search in reorderNote share this
// order and must go on doing so.
bool NotesTree::notePrecedes(int a, int b) const
{
    const auto& na = m_notes[a];
    const auto& nb = m_notes[b];
    if (na.isPinned != nb.isPinned) {
        return na.isPinned;
    }
    const qint64 ta = na.updatedMs;
    const qint64 tb = nb.updatedMs;
    // Equal notes keep the loaded order, so that a level reads the same after every load.
    return ta != tb ? ta > tb : a < b;
}

const QString& NotesTree::levelKeyOf(int noteIndex) const
{
    static const QString root;
    const int slot = noteSlot(noteIndex);
    return slot == kRootSlot ? root : m_folders[std::size_t(slot - 1)].id;
}

// Puts one note back in order after its pin or time changed, and gives its old and new place in
// the level. The other notes must still be in order. If 7 becomes first in 4, 7, 2, the level
// turns into 4, 2, 7 and then 7, 4, 2, and the result is 1 and 0. The runs keep their lengths, so
// a note whose folder changed to another level is not found and gives -1 twice.
std::pair<int, int> NotesTree::reorderNote(int noteIndex)
{
    const int slot = noteSlot(noteIndex);
    const auto begin = m_levelNotes.begin() + m_noteStarts[std::size_t(slot)];
    const auto end = m_levelNotes.begin() + m_noteStarts[std::size_t(slot) + 1];
    const auto at = std::find(begin, end, noteIndex);
    if (at == end) {
        return {-1, -1};
    }
    const int from = int(at - begin);
    // Out of its place to the level's end, then into its new place among the others.
    std::rotate(at, at + 1, end);
    // The search leaves out the last place, where the note itself now stands; the rest is sorted,
    // as the binary search requires.
    const auto place = std::lower_bound(begin, end - 1, noteIndex,
                                        [&](int a, int b) { return notePrecedes(a, b); });
    std::rotate(place, end - 1, end);
    return {from, int(place - begin)};
}

namespace {

/// The run of one slot in items grouped by slot, `starts` giving where each slot's run begins.
std::span<const int> runOfSlot(const std::vector<int>& items, const std::vector<int>& starts,
                               int slot)
{
    if (slot < 0) {
        return {};
    }
    const auto begin = std::size_t(starts[std::size_t(slot)]);
    const auto end = std::size_t(starts[std::size_t(slot) + 1]);
    return std::span<const int>(items).subspan(begin, end - begin);
}

} // namespace

std::span<const int> NotesTree::notesOfSlot(int slot) const
{
    return runOfSlot(m_levelNotes, m_noteStarts, slot);
}

std::span<const int> NotesTree::foldersOfSlot(int slot) const
{
    return runOfSlot(m_levelFolders, m_folderStarts, slot);
}

std::span<const int> NotesTree::notesIn(const std::optional<QString>& folderId) const
{
    // An empty id means the root, as in the constructor. The id of a folder that is not loaded
    // gives an empty run, although its notes are drawn at the root.
    if (!folderId || folderId->isEmpty()) {
        return notesOfSlot(kRootSlot);
    }
    return notesOfSlot(slotOf(*folderId));
}

std::span<const int> NotesTree::foldersIn(const std::optional<QString>& parentId) const
{
    if (!parentId) {
        return foldersOfSlot(kRootSlot);
    }
    return foldersOfSlot(slotOf(*parentId));
}

int NotesTree::countNotesInFolder(const QString& folderId) const
{
    return countOfSlot(slotOf(folderId));
}

// Counts the notes of the level and of the folders below it, at whatever depth: two notes beside a
// subfolder with three give 5. The result is kept; reorderNote does not upset it, as it moves a
// note within its level.
int NotesTree::countOfSlot(int slot) const
{
    if (slot < 0) {
        return 0;
    }
    int& known = m_counts[std::size_t(slot)];
    if (known >= 0) {
        return known;
    }
    // Levels form a tree (the constructor cut every parent loop); the mark still stops a walk
    // that came back, whatever the store held.
    constexpr int kCounting = -2;
    if (known == kCounting) {
        return 0;
    }
    known = kCounting;
    int total = int(notesOfSlot(slot).size());
    for (int child : foldersOfSlot(slot)) {
        total += countOfSlot(slotOf(m_folders[std::size_t(child)].id));
    }
    m_counts[std::size_t(slot)] = total;
    return total;
}

// An unknown folder has no children. One that holds just empty subfolders has some, though its
// note count is 0.
bool NotesTree::hasChildren(const QString& folderId) const
{
    const int slot = slotOf(folderId);
    return !notesOfSlot(slot).empty() || !foldersOfSlot(slot).empty();
}

bool NotesTree::isEmpty() const
{
    // Looking at the root is enough: folders and notes without a loaded parent are placed there,
    // and a cut loop hangs from it too.
    return foldersOfSlot(kRootSlot).empty() && notesOfSlot(kRootSlot).empty();
}

void NotesTree::appendFolder(std::vector<TreeRow>& out, int folderIndex, int depth,
                             const QMap<QString, bool>& expanded) const
{
    // The count and the child flag are worked out for a collapsed folder too, since its row
    // carries them. A folder missing from the map counts as collapsed.
    const QString& id = m_folders[std::size_t(folderIndex)].id;
    const int slot = slotOf(id);
    TreeRow row{.kind = TreeRow::Kind::folder,
                .depth = depth,
                .index = folderIndex,
                .hasChildren = !notesOfSlot(slot).empty() || !foldersOfSlot(slot).empty(),
                .expanded = expanded.value(id, false),
                .count = countOfSlot(slot)};
    out.push_back(row);
    if (row.expanded) {
        appendBelow(out, slot, depth, expanded);
    }
}

void NotesTree::appendBelow(std::vector<TreeRow>& out, int slot, int depth,
                            const QMap<QString, bool>& expanded) const
{
    // Depth bounds a parent cycle of a damaged store.
    if (depth > 256) {
        return;
    }
    // Subfolders come before notes, the same order as at the root.
    for (int child : foldersOfSlot(slot)) {
        appendFolder(out, child, depth + 1, expanded);
    }
    for (int note : notesOfSlot(slot)) {
        out.push_back({.kind = TreeRow::Kind::note, .depth = depth + 1, .index = note});
    }
}

// The rows under one folder, whether or not the map has it expanded. The depth passed in is the
// folder's own, so its children start one deeper.
std::vector<TreeRow> NotesTree::rowsBelow(int folderIndex, int depth,
                                          const QMap<QString, bool>& expanded) const
{
    std::vector<TreeRow> out;
    appendBelow(out, slotOf(m_folders[std::size_t(folderIndex)].id), depth, expanded);
    return out;
}

std::vector<TreeRow> NotesTree::rows(const QMap<QString, bool>& expanded, bool showDivider) const
{
    const auto rootFolders = foldersOfSlot(kRootSlot);
    const auto rootNotes = notesOfSlot(kRootSlot);
    std::vector<TreeRow> out;
    // Room for the root level and the divider; expanded folders make the list grow beyond it.
    out.reserve(rootFolders.size() + rootNotes.size() + 1);
    for (int folder : rootFolders) {
        appendFolder(out, folder, 0, expanded);
    }
    if (showDivider) {
        out.push_back({.kind = TreeRow::Kind::divider});
    }
    for (int note : rootNotes) {
        out.push_back({.kind = TreeRow::Kind::note, .depth = 0, .index = note});
    }
    return out;
}

std::vector<VisibleItem> NotesTree::visibleItems(const QMap<QString, bool>& expanded) const
{
    std::vector<VisibleItem> items;
    // No divider may be asked for here: a row that is not a folder is looked up as a note by its
    // index.
    for (const auto& row : rows(expanded, false)) {
        if (row.kind == TreeRow::Kind::folder) {
            items.push_back({m_folders[row.index].id, true});
        } else {
            items.push_back({m_notes[row.index].id, false});
        }
    }
    return items;
}

QString unreadableNoteMark()
{
    return QStringLiteral("This note could not be opened");
}

QString unreadableFolderMark()
{
    return QStringLiteral("This folder could not be opened");
}

QString formatTreeDate(const std::optional<QDateTime>& updatedAt, const QDateTime& now)
{
    if (!updatedAt) {
        return {};
    }
    // Whole days, truncated towards zero (a note from a clock that runs ahead counts negative).
    const qint64 days = updatedAt->msecsTo(now) / (24LL * 60 * 60 * 1000);
    const QDateTime local = updatedAt->toLocalTime();
    // Days are spans of 24 hours, not calendar days: at 01:00 a note from 23:00 the evening before
    // still shows its time. After 6 days and 23 hours it reads "6d ago", from 7 full days on the
    // day and month.
    if (days == 0) {
        return local.toString(QStringLiteral("HH:mm"));
    }
    if (days < 7) {
        return QString::number(days) + QStringLiteral("d ago");
    }
    return QString::number(local.date().day()) + QLatin1Char('/') +
           QString::number(local.date().month());
}

namespace {

const FolderEntity* findFolder(const std::vector<FolderEntity>& folders, const QString& id)
{
    const auto it = std::find_if(folders.begin(), folders.end(),
                                 [&](const FolderEntity& f) { return f.id == id; });
    return it == folders.end() ? nullptr : &*it;
}

} // namespace

// Climbs from the folder through its parents; a folder counts as its own descendant. The step
// limit allows for a chain through all folders plus a last parent id that is not loaded, and ends
// a looping chain with false.
bool isFolderOrDescendant(const std::vector<FolderEntity>& folders, const QString& folderId,
                          const QString& ancestorId)
{
    QString current = folderId;
    for (std::size_t steps = 0; steps <= folders.size(); ++steps) {
        if (current == ancestorId) {
            return true;
        }
        const auto* folder = findFolder(folders, current);
        if (!folder || !folder->parentId || folder->parentId->isEmpty()) {
            return false;
        }
        current = *folder->parentId;
    }
    return false;
}

QStringList descendantFolderIds(const std::vector<FolderEntity>& folders, const QString& folderId)
{
    QStringList out;
    QStringList pending{folderId};
    // Starting with the folder itself keeps it out of the result and, with the ids added later,
    // makes the search end when parents loop.
    QSet<QString> seen{folderId};
    while (!pending.isEmpty()) {
        // Taking from the front goes level by level, so a folder's id is listed before those found
        // beneath it.
        const QString parent = pending.takeFirst();
        for (const auto& f : folders) {
            if (f.parentId && *f.parentId == parent && !seen.contains(f.id)) {
                seen.insert(f.id);
                out << f.id;
                pending << f.id;
            }
        }
    }
    return out;
}

} // namespace varnel
