#pragma once

#include "core/storage/search_cache_database.h"
#include "core/storage/sql/table_info.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace varnel {

class Database;
class DatabaseConnection;

/// Notes an import has read and sealed but not yet stored, written as one transaction of each
/// database: the notes first, then their search index rows and links. Both databases' closes
/// write what is still waiting before the files close, so a lock never drops notes the import
/// has already reported as read. Made by `NoteRepository::startImportGroup`.
class NoteImportGroup
{
public:
    struct Note {
        /// The "notes" row, sealed, checked against the table.
        ColumnValues row;
        SearchCacheDatabase::IndexedUtf8Note index;
        /// What the note weighs in memory, for the caller's bound on a group.
        std::size_t bytes = 0;
    };

    NoteImportGroup(std::shared_ptr<DatabaseConnection> notes,
                    std::shared_ptr<DatabaseConnection> search);
    /// Leaves the closes' flushes in place while something is still waiting (a write that met
    /// a closing database): the close still stores it.
    ~NoteImportGroup();
    NoteImportGroup(const NoteImportGroup&) = delete;
    NoteImportGroup& operator=(const NoteImportGroup&) = delete;

    void add(Note note);
    /// Notes added and not yet written to the notes database.
    std::size_t waiting() const;
    /// Writes the waiting notes to the notes database and queues their index rows and links on
    /// the search database's worker, without waiting for them: they are written beside the next
    /// group's notes. Waits for the index rows queued by the store before. Raises the failure of
    /// a row that could not be stored (once the rows before it are stored and indexed) or of a
    /// database that closed first (what was waiting is then stored by the close). The group
    /// must outlive the task.
    QCoro::Task<void> store();
    /// `store`, then waits for the index rows too: everything added is then in both databases.
    QCoro::Task<void> commit();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::shared_ptr<DatabaseConnection> m_notes;
    std::shared_ptr<DatabaseConnection> m_search;
    std::uint64_t m_notesFlush = 0;
    std::uint64_t m_searchFlush = 0;
    /// The index write the last `store` queued, while nobody has waited for it.
    std::optional<QCoro::Task<void>> m_indexing;
};

} // namespace varnel
