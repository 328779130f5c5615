/*
 * Builds an ordered tree from the flat lists of notes and folders and flattens it into rows for
 * the screen and the keyboard cursor. The constructor settles each folder's parent, sorts items
 * into levels and orders them; the queries then walk those levels. Levels hold indices into the
 * caller's lists, which are kept by reference, so both lists must outlive the tree and keep their
 * order. After a note's pin or time changes, reorderNote() must run before the order is right
 * again. The free functions at the end work on a plain folder list and need no tree.
 */
#include "features/notes/presentation/widgets/notes_list/notes_tree_rows.h"

#include <algorithm>

namespace varnel {

namespace {

// Lookups return references, so a miss needs an empty vector that outlives the call.
const std::vector<int> kNoRows;

// The smallest possible number stands for a missing time, which puts such a note after the dated
// ones of the same pin state.
qint64 sortTime(const NoteEntity& note)
{
    return note.updatedAt ? note.updatedAt->toMSecsSinceEpoch()
                          : std::numeric_limits<qint64>::min();
}

} // namespace

NotesTree::NotesTree(const std::vector<NoteEntity>& notes, const std::vector<FolderEntity>& folders)
    : m_notes(notes), m_folders(folders)
{
    // A local date-time converts to milliseconds through the C library's time-zone code on every
    // call: the sort reads each note's time once.
    m_sortTimes.reserve(notes.size());
    for (const auto& note : notes) {
        m_sortTimes.push_back(sortTime(note));
    }
    QHash<QString, int> folderIndex;
    folderIndex.reserve(qsizetype(folders.size()));
    // If two folders share an id, the later index replaces the earlier one, and children and notes
    // resolve to that later folder.
    for (int i = 0; i < int(folders.size()); ++i) {
        folderIndex.insert(folders[i].id, i);
    }
    // Each folder's parent as drawn: none when it is not loaded; a parent chain that loops is
    // cut where the walk along it began, so that the loop hangs from that folder at the root.
    std::vector<int> parentOf(folders.size(), -1);
    for (int i = 0; i < int(folders.size()); ++i) {
        const auto& parentId = folders[i].parentId;
        if (parentId && !parentId->isEmpty()) {
            parentOf[i] = folderIndex.value(*parentId, -1);
        }
    }
    enum class Mark : char { unseen, onPath, done };
    std::vector<Mark> marks(folders.size(), Mark::unseen);
    // With folder 0 under 1 and 1 under 0, the walk from 0 marks 0 and 1, meets 0 again while it
    // is still onPath, and cuts its parent: 0 becomes a root folder and 1 stays its child. Meeting
    // a done folder cuts nothing, since its chain was settled by an earlier walk. Each folder is
    // marked onPath once, so all walks together take linear time.
    for (int start = 0; start < int(folders.size()); ++start) {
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
    m_noteFolders.reserve(notes.size());
    for (int i = 0; i < int(notes.size()); ++i) {
        const auto& folderId = notes[i].folderId;
        const int folder =
            folderId && !folderId->isEmpty() ? folderIndex.value(*folderId, -1) : -1;
        // The level and the entry in m_noteFolders must agree, because levelOf() later uses that
        // entry to find the vector holding the note.
        if (folder >= 0) {
            m_notesByFolder[*folderId].push_back(i);
        } else {
            m_rootNotes.push_back(i);
        }
        m_noteFolders.push_back(folder);
    }
    for (int i = 0; i < int(folders.size()); ++i) {
        if (parentOf[i] >= 0) {
            m_foldersByParent[folders[parentOf[i]].id].push_back(i);
        } else {
            m_rootFolders.push_back(i);
        }
    }
    // A plain sort is enough here because notePrecedes() ends by comparing indices and never
    // leaves two notes equal. Folders compare by sortOrder alone, so they need the stable sort to
    // keep the loaded order on a tie.
    const auto byNote = [&](std::vector<int>& level) {
        std::sort(level.begin(), level.end(), [&](int a, int b) { return notePrecedes(a, b); });
    };
    const auto byFolder = [&](std::vector<int>& level) {
        std::stable_sort(level.begin(), level.end(),
                         [&](int a, int b) { return folders[a].sortOrder < folders[b].sortOrder; });
    };
    byNote(m_rootNotes);
    for (auto& level : m_notesByFolder) {
        byNote(level);
    }
    byFolder(m_rootFolders);
    for (auto& level : m_foldersByParent) {
        byFolder(level);
    }
}

// The pin outranks the time: a pinned note without a time still comes before the newest unpinned
// one. Times come from m_sortTimes, so a change in m_notes has no effect on the order until that
// entry is refreshed.
bool NotesTree::notePrecedes(int a, int b) const
{
    const auto& na = m_notes[a];
    const auto& nb = m_notes[b];
    if (na.isPinned != nb.isPinned) {
        return na.isPinned;
    }
    const qint64 ta = m_sortTimes[a];
    const qint64 tb = m_sortTimes[b];
    // Equal notes keep the loaded order, so that a level reads the same after every load.
    return ta != tb ? ta > tb : a < b;
}

const QString& NotesTree::levelKeyOf(int noteIndex) const
{
    // Static because the function returns a reference, which must not point to a local.
    static const QString root;
    const int folder = m_noteFolders[noteIndex];
    return folder < 0 ? root : m_folders[folder].id;
}

// The operator[] would add a missing key, but the constructor has already created the level of
// each folder recorded in m_noteFolders.
std::vector<int>& NotesTree::levelOf(int noteIndex)
{
    const QString& key = levelKeyOf(noteIndex);
    return key.isEmpty() ? m_rootNotes : m_notesByFolder[key];
}

// Takes the note out, then finds its place by binary search, which needs the rest of the level to
// be in order already. If note 2 in the level 4, 7, 2 becomes the newest, the level turns into 2,
// 4, 7 and the result is {2, 0}. A note not found in its level gives {-1, -1}.
std::pair<int, int> NotesTree::reorderNote(int noteIndex)
{
    auto& level = levelOf(noteIndex);
    const auto at = std::find(level.begin(), level.end(), noteIndex);
    if (at == level.end()) {
        return {-1, -1};
    }
    const int from = int(at - level.begin());
    // Must come before the search, which compares this stored time.
    m_sortTimes[noteIndex] = sortTime(m_notes[noteIndex]);
    level.erase(at);
    const auto place = std::lower_bound(level.begin(), level.end(), noteIndex,
                                        [&](int a, int b) { return notePrecedes(a, b); });
    const int to = int(place - level.begin());
    level.insert(place, noteIndex);
    return {from, to};
}

const std::vector<int>& NotesTree::notesIn(const std::optional<QString>& folderId) const
{
    if (!folderId || folderId->isEmpty()) {
        return m_rootNotes;
    }
    const auto it = m_notesByFolder.constFind(*folderId);
    return it == m_notesByFolder.cend() ? kNoRows : *it;
}

const std::vector<int>& NotesTree::foldersIn(const std::optional<QString>& parentId) const
{
    if (!parentId) {
        return m_rootFolders;
    }
    const auto it = m_foldersByParent.constFind(*parentId);
    return it == m_foldersByParent.cend() ? kNoRows : *it;
}

int NotesTree::countNotesInFolder(const QString& folderId) const
{
    QSet<QString> seen;
    return count(folderId, seen);
}

// Results are kept in m_counts and stay valid because reorderNote() moves a note only within its
// level. A folder with 2 notes of its own and a sub-folder with 3 gives 5, and both totals are
// stored.
int NotesTree::count(const QString& folderId, QSet<QString>& seen) const
{
    if (const auto it = m_counts.constFind(folderId); it != m_counts.cend()) {
        return *it;
    }
    // A parent cycle (possible only in a damaged store) must not recurse forever.
    if (seen.contains(folderId)) {
        return 0;
    }
    seen.insert(folderId);
    int total = int(notesIn(folderId).size());
    for (int child : foldersIn(folderId)) {
        total += count(m_folders[child].id, seen);
    }
    m_counts.insert(folderId, total);
    return total;
}

bool NotesTree::hasChildren(const QString& folderId) const
{
    return !notesIn(folderId).empty() || !foldersIn(folderId).empty();
}

bool NotesTree::isEmpty() const
{
    return m_rootFolders.empty() && m_rootNotes.empty();
}

// Writes the folder's row first, then its sub-folders with their own contents, then its notes one
// level deeper. An id absent from the map counts as collapsed; its row still carries the full
// count and the hasChildren flag.
void NotesTree::appendFolder(std::vector<TreeRow>& out, int folderIndex, int depth,
                             const QMap<QString, bool>& expanded) const
{
    const QString& id = m_folders[folderIndex].id;
    TreeRow row{.kind = TreeRow::Kind::folder,
                .depth = depth,
                .index = folderIndex,
                .hasChildren = hasChildren(id),
                .expanded = expanded.value(id, false),
                .count = countNotesInFolder(id)};
    out.push_back(row);
    // Depth bounds a parent cycle of a damaged store.
    if (!row.expanded || depth > 256) {
        return;
    }
    for (int child : foldersIn(id)) {
        appendFolder(out, child, depth + 1, expanded);
    }
    for (int note : notesIn(id)) {
        out.push_back({.kind = TreeRow::Kind::note, .depth = depth + 1, .index = note});
    }
}

std::vector<TreeRow> NotesTree::rows(const QMap<QString, bool>& expanded, bool showDivider) const
{
    std::vector<TreeRow> out;
    // Enough for a fully collapsed tree with its heading; expanded folders make the vector grow.
    out.reserve(m_rootFolders.size() + m_rootNotes.size() + 1);
    for (int folder : m_rootFolders) {
        appendFolder(out, folder, 0, expanded);
    }
    if (showDivider) {
        out.push_back({.kind = TreeRow::Kind::divider});
    }
    for (int note : m_rootNotes) {
        out.push_back({.kind = TreeRow::Kind::note, .depth = 0, .index = note});
    }
    return out;
}

std::vector<VisibleItem> NotesTree::visibleItems(const QMap<QString, bool>& expanded) const
{
    std::vector<VisibleItem> items;
    // Asking for no divider matters: its index is -1, and the else branch below would use it to
    // read m_notes.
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
    // Elapsed time decides, not the calendar date: a note from 23 hours ago shows its clock time
    // even if that was yesterday, and one from 30 hours ago shows "1d ago".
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

// The pointer leads into the caller's vector and is valid only while that vector is unchanged.
const FolderEntity* findFolder(const std::vector<FolderEntity>& folders, const QString& id)
{
    const auto it = std::find_if(folders.begin(), folders.end(),
                                 [&](const FolderEntity& f) { return f.id == id; });
    return it == folders.end() ? nullptr : &*it;
}

} // namespace

bool isFolderOrDescendant(const std::vector<FolderEntity>& folders, const QString& folderId,
                          const QString& ancestorId)
{
    QString current = folderId;
    // A chain without a loop visits each folder at most once and may end on one parent that is not
    // loaded, hence one pass more than there are folders. A looping chain runs out of passes and
    // gives false.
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

// Goes breadth first and scans the whole list for each folder found. It follows the stored parent
// ids, not the tree's cut ones; seen starts with the folder itself, so in a loop of A and B,
// asking for A gives just B.
QStringList descendantFolderIds(const std::vector<FolderEntity>& folders, const QString& folderId)
{
    QStringList out;
    QStringList pending{folderId};
    QSet<QString> seen{folderId};
    while (!pending.isEmpty()) {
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
