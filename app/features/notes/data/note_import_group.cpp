#include "features/notes/data/note_import_group.h"

#include "core/storage/app_database.h"
#include "core/storage/sql/database_connection.h"
#include "core/storage/sql/select_rows.h"
#include "core/storage/sql/sql_transaction.h"

#include <QDateTime>

namespace varnel {

/// Shared by the group, the jobs it sends and the two closes' flushes; each database's worker
/// takes its part under the lock and writes it outside.
struct NoteImportGroup::State {
    mutable std::mutex mutex;
    std::vector<Note> notes;
    std::vector<SearchCacheDatabase::IndexedUtf8Note> index;
    std::exception_ptr failure;

    bool hasFailure() const
    {
        const std::lock_guard lock(mutex);
        return failure != nullptr;
    }

    /// Raises the failure of a row that could not be stored, once.
    void raiseFailure()
    {
        std::exception_ptr taken;
        {
            const std::lock_guard lock(mutex);
            taken = std::exchange(failure, nullptr);
        }
        if (taken) {
            std::rethrow_exception(taken);
        }
    }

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
        // In UTC: a local time would look up the time zone again for every link row.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SqlTransaction transaction(db);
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

QCoro::Task<void> NoteImportGroup::store()
{
    const auto state = m_state;
    const auto notes = m_notes;
    const auto search = m_search;
    auto writingNotes = notes->run([state](Database& db) { state->writeNotes(db); },
                                   writesTo(QStringLiteral("notes")));
    co_await std::move(writingNotes);
    // Queued behind the index rows of the store before, which were written beside these notes.
    auto previous =
        std::exchange(m_indexing, search->run([state](Database& db) { state->writeIndex(db); },
                                              writesTo(QStringLiteral("note_links"))));
    if (previous) {
        co_await std::move(*previous);
    }
    if (state->hasFailure()) {
        // The notes stored before the failing row are indexed before it is raised.
        auto indexing = *std::exchange(m_indexing, std::nullopt);
        co_await std::move(indexing);
        state->raiseFailure();
    }
}

QCoro::Task<void> NoteImportGroup::commit()
{
    const auto state = m_state;
    auto storing = store();
    co_await std::move(storing);
    if (m_indexing) {
        auto indexing = *std::exchange(m_indexing, std::nullopt);
        co_await std::move(indexing);
    }
    state->raiseFailure();
}

} // namespace varnel
