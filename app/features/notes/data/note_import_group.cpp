#include "features/notes/data/note_import_group.h"

#include "core/storage/app_database.h"
#include "core/storage/sql/database_connection.h"
#include "core/storage/sql/select_rows.h"
#include "core/storage/sql/transaction.h"

#include <QDateTime>

namespace varnel {

/// Shared by the group, the jobs it sends and the two closes' flushes; each database's worker
/// takes its part under the lock and writes it outside.
struct NoteImportGroup::State {
    mutable std::mutex mutex;
    std::vector<Note> notes;
    std::vector<SearchCacheDatabase::IndexedUtf8Note> index;
    std::exception_ptr failure;

    bool empty() const
    {
        const std::lock_guard lock(mutex);
        return notes.empty() && index.empty();
    }

    void writeNotes(Database& db)
    {
        std::vector<Note> taken;
        {
            const std::lock_guard lock(mutex);
            taken.swap(notes);
        }
        if (taken.empty()) {
            return;
        }
        std::vector<ColumnValues> rows;
        rows.reserve(taken.size());
        for (Note& note : taken) {
            rows.push_back(std::move(note.row));
        }
        const BatchWriteResult written = AppDatabase::writeNotesInOrder(db, rows);
        // The sealed rows go now: only the plain text for the index stays.
        rows.clear();
        const std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < written.stored; ++i) {
            index.push_back(std::move(taken[i].index));
        }
        if (written.failure && !failure) {
            failure = written.failure;
        }
    }

    void writeIndex(Database& db)
    {
        std::vector<SearchCacheDatabase::IndexedUtf8Note> taken;
        {
            const std::lock_guard lock(mutex);
            taken.swap(index);
        }
        if (taken.empty()) {
            return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        Transaction transaction(db);
        for (const auto& note : taken) {
            SearchCacheDatabase::writeIndexedUtf8(db, note, now);
        }
        transaction.commit();
    }
};

NoteImportGroup::NoteImportGroup(std::shared_ptr<DatabaseConnection> notes,
                                 std::shared_ptr<DatabaseConnection> search)
    : m_state(std::make_shared<State>()), m_notes(std::move(notes)), m_search(std::move(search))
{
    const auto state = m_state;
    m_notesFlush = m_notes->addCloseFlush([state](Database& db) { state->writeNotes(db); });
    m_searchFlush = m_search->addCloseFlush([state](Database& db) { state->writeIndex(db); });
}

NoteImportGroup::~NoteImportGroup()
{
    if (m_state->empty()) {
        m_notes->removeCloseFlush(m_notesFlush);
        m_search->removeCloseFlush(m_searchFlush);
    }
}

void NoteImportGroup::add(Note note)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->notes.push_back(std::move(note));
}

std::size_t NoteImportGroup::waiting() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->notes.size();
}

QCoro::Task<void> NoteImportGroup::commit()
{
    const auto state = m_state;
    const auto notes = m_notes;
    const auto search = m_search;
    auto writingNotes = notes->run([state](Database& db) { state->writeNotes(db); },
                                   writesTo(QStringLiteral("notes")));
    co_await std::move(writingNotes);
    auto writingIndex = search->run([state](Database& db) { state->writeIndex(db); },
                                    writesTo(QStringLiteral("note_links")));
    co_await std::move(writingIndex);
    std::exception_ptr failure;
    {
        const std::lock_guard lock(state->mutex);
        failure = std::exchange(state->failure, nullptr);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace varnel
