// The database layer against raw SQLCipher calls doing the same statements, in the same run.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_smoke.h"
#include "core/storage/app_database.h"
#include "core/storage/search_cache_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlcipher/sqlite3.h>

#include <random>

using namespace varnel;

namespace {

// Set during static initialization, before main. The loops, the item counts and the registrations
// below all follow this one value.
const int noteCount = bench::sized(10000, 20);
// Applies to the title as well as the content, so a row carries 20 KiB of blobs and 10,000 rows
// about 205 MB.
constexpr int blobSize = 10 * 1024;

// The key is the same on every call, which lets openRaw() open a file that the database layer
// encrypted. The bytes run 1, 8, 15 up to 31 * 7 + 1 = 218, so none overflows.
WipedBytes benchKey()
{
    WipedBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = std::uint8_t(i * 7 + 1);
    }
    return key;
}

// The same seed gives the same bytes in every run. Each byte is the low eight bits of one
// generator output.
QByteArray blob(int seed)
{
    QByteArray data(blobSize, Qt::Uninitialized);
    std::mt19937 rng(seed);
    for (auto& c : data) {
        c = char(rng());
    }
    return data;
}

// Zero-padded to six digits, so 7 gives note-000007 and text order equals number order up to
// 999,999.
QString noteId(int i)
{
    return QStringLiteral("note-%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Runs a nested Qt event loop until the task finishes, so a QCoreApplication must exist by then.
template <typename T> T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
// For a task without a result, overload resolution prefers this plain function to the template
// above.
inline void wait(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

// Built once and reused for every row, which keeps the making of random data out of the timed
// loops.
const QByteArray title = blob(1);
const QByteArray content = blob(2);

void BM_UpsertNotes_Layer(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new directory per iteration means an empty database, so each upsert inserts and none
        // updates. It is declared before `db` and therefore destroyed after it.
        QTemporaryDir dir;
        DatabaseOptions options{dir.path(), {}};
        auto db = wait(AppDatabase::initialize(benchKey(), options));
        state.ResumeTiming();
        for (int i = 0; i < noteCount; ++i) {
            // Sets the same six columns with the same values as the raw statement; a column added
            // to one side belongs in the other too.
            NotesCompanion row;
            row.id = noteId(i);
            row.encryptedTitle = title;
            row.encryptedContent = content;
            row.createdAt = QDateTime::fromSecsSinceEpoch(1000);
            row.updatedAt = QDateTime::fromSecsSinceEpoch(1000 + i);
            row.syncStatus = QStringLiteral("pending");
            // Each write is awaited before the next starts, as the raw loop steps one row at a
            // time.
            wait(db->upsertNote(row));
        }
        state.PauseTiming();
        // Closed while the clock is stopped and while the directory still exists.
        wait(AppDatabase::closeConnection(options));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * noteCount);
}

// The key has to be set straight after opening, before any statement touches the encrypted file.
// The caller owns the handle and closes it with sqlite3_close.
sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    const auto key = benchKey();
    sqlite3_key(db, key.data(), int(key.size()));
    return db;
}

void BM_UpsertNotes_Raw(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = openRaw(dir.filePath(QStringLiteral("notes.db")));
        // The table comes from the layer's own definition, so both benchmarks write to the same
        // columns. The temporary strings live until the call returns.
        sqlite3_exec(db, NotesTable::info().createSql().toUtf8().constData(), nullptr, nullptr,
                     nullptr);
        state.ResumeTiming();
        // The ids are distinct and the table starts empty, so the conflict branch is compiled but
        // not taken.
        const char* sql =
            "INSERT INTO notes (id, encrypted_title, encrypted_content, created_at, updated_at, "
            "sync_status) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET id = "
            "excluded.id, "
            "encrypted_title = excluded.encrypted_title, encrypted_content = "
            "excluded.encrypted_content, created_at = excluded.created_at, updated_at = "
            "excluded.updated_at, sync_status = excluded.sync_status";
        sqlite3_stmt* stmt = nullptr;
        // Prepared once and rebound for each row, so parsing the SQL is paid once per iteration.
        // With no BEGIN, each step commits by itself.
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        for (int i = 0; i < noteCount; ++i) {
            const QByteArray id = noteId(i).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which `id` needs because it dies at
            // the end of each turn. The literal "pending" outlives the statement, so SQLITE_STATIC
            // suffices there.
            sqlite3_bind_text(stmt, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(stmt, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(stmt, 3, content.constData(), int(content.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 4, 1000);
            sqlite3_bind_int64(stmt, 5, 1000 + i);
            sqlite3_bind_text(stmt, 6, "pending", 7, SQLITE_STATIC);
            sqlite3_step(stmt);
            // A stepped statement must be reset before it accepts new bindings.
            sqlite3_reset(stmt);
        }
        // Finalize comes before close: sqlite3_close refuses with SQLITE_BUSY while a statement is
        // open.
        sqlite3_finalize(stmt);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * noteCount);
}

/// A notes database with 10,000 rows, shared by the read benchmarks.
struct Filled {
    // Declared first so that it is destroyed last, after this object has let go of the database.
    QTemporaryDir dir;
    DatabaseOptions options;
    std::shared_ptr<AppDatabase> db;
    // Fills the table through plain SQL in one transaction, so that 10,000 rows cost one commit
    // rather than one each. updated_at rises with i, so a newest-first read returns the highest
    // number first.
    Filled()
    {
        options.dataRoot = dir.path();
        db = wait(AppDatabase::initialize(benchKey(), options));
        auto conn = db->connection();
        wait(conn->run([](Database& raw) {
            raw.execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < noteCount; ++i) {
                raw.execute(QStringLiteral("INSERT INTO notes (id, encrypted_title, "
                                           "encrypted_content, created_at, updated_at) VALUES (?, "
                                           "?, ?, 1000, ?)"),
                            {noteId(i), title, content, std::int64_t(1000 + i)});
            }
            raw.execute(QStringLiteral("COMMIT"));
        }));
    }
    QString path() const { return AppDatabase::filePath(options); }
};

// Filled on the first call and then shared. Callers fetch it before their timed loop, which keeps
// the filling out of the measurement.
Filled& filled()
{
    static Filled f;
    return f;
}

void BM_GetAllNotes_Layer(benchmark::State& state)
{
    auto db = filled().db;
    for (auto _ : state) {
        auto notes = wait(db->getAllNotes());
        benchmark::DoNotOptimize(notes.data());
    }
}

void BM_GetAllNotes_Raw(benchmark::State& state)
{
    // A second connection of our own to the same file, reading into the same row type.
    sqlite3* db = openRaw(filled().path());
    sqlite3_stmt* stmt = nullptr;
    // The reads below go by position, so they depend on the table's column order: a column added
    // in the middle shifts every index after it.
    sqlite3_prepare_v2(db, "SELECT * FROM notes ORDER BY is_pinned DESC, updated_at DESC", -1,
                       &stmt, nullptr);
    for (auto _ : state) {
        std::vector<Note> notes;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Note n;
            n.id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                     sqlite3_column_bytes(stmt, 0));
            // The copy is needed because SQLite's pointer is valid only until the next step or
            // reset.
            n.encryptedTitle = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                                          sqlite3_column_bytes(stmt, 1));
            n.encryptedContent = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 2)),
                                            sqlite3_column_bytes(stmt, 2));
            if (sqlite3_column_type(stmt, 3) != SQLITE_NULL) {
                n.folderId =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
            }
            n.isPinned = sqlite3_column_int64(stmt, 4) != 0;
            n.createdAt = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(stmt, 5));
            n.updatedAt = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(stmt, 6));
            n.syncStatus =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 7)));
            // sqlite3_column_int64 turns NULL into 0, so the type is checked first to tell an
            // absent value from a stored 0.
            if (sqlite3_column_type(stmt, 8) != SQLITE_NULL) {
                n.lastSyncedServerUpdatedAt = sqlite3_column_int64(stmt, 8);
            }
            n.conflictState = sqlite3_column_int64(stmt, 9);
            notes.push_back(std::move(n));
        }
        // Rewinds the statement, so the next iteration reads again from the first row.
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(notes.data());
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

struct Indexed {
    QTemporaryDir dir;
    DatabaseOptions options;
    std::shared_ptr<SearchCacheDatabase> db;
    // Each body is a small stored document whose number appears in its text: note-000017 reads
    // "Some text about topic 17 and more words". All notes go to the index in one call.
    Indexed()
    {
        options.dataRoot = dir.path();
        db = wait(SearchCacheDatabase::initialize(benchKey(), options));
        std::vector<SearchCacheDatabase::IndexedNote> notes;
        notes.reserve(noteCount);
        for (int i = 0; i < noteCount; ++i) {
            notes.push_back(
                {noteId(i),
                 QStringLiteral("Meeting notes %1").arg(i),
                 QStringLiteral(R"({"document":{"type":"page","children":[{"type":)"
                                R"("paragraph","data":{"delta":[{"insert":"Some text about )"
                                R"(topic %1 and more words to search through"}]}}]}})")
                     .arg(i),
                 {}});
        }
        wait(db->indexNotes(std::move(notes)));
    }
};

Indexed& indexed()
{
    static Indexed f;
    return f;
}

void BM_SearchNoteIds(benchmark::State& state)
{
    auto db = indexed().db;
    for (auto _ : state) {
        // With 10,000 notes the body of note-004242 holds this phrase; with 20 the topics end at
        // 19.
        auto ids = wait(db->searchNoteIds(QStringLiteral("topic 4242")));
        benchmark::DoNotOptimize(ids.size());
    }
}

/// One note saved into a 10,000-note index while a link list is watched (an open note's
/// backlinks): the write must find the note's row without reading the others.
void BM_IndexNoteWithLiveLinkWatch(benchmark::State& state)
{
    auto db = indexed().db;
    // Captured by reference in the listener, so it is declared before `sub` and outlives it.
    int deliveries = 0;
    auto sub = db->watchBacklinks(QStringLiteral("note-000001")).listen(nullptr, [&](const auto&) {
        ++deliveries;
    });
    int i = 0;
    for (auto _ : state) {
        // The changing title makes each save differ from the last. The index is shared, so
        // note-000007 keeps its edited title and empty body afterwards; a later benchmark should
        // not search for its old text.
        wait(db->indexNote(noteId(7), QStringLiteral("Edited %1").arg(i++), QStringLiteral("{}")));
    }
    state.counters["watchRuns"] = deliveries;
}

} // namespace

// One iteration writes the whole set, so three iterations mean 30,000 upserts.
BENCHMARK(BM_UpsertNotes_Layer)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(3, 1));
BENCHMARK(BM_UpsertNotes_Raw)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(3, 1));
BENCHMARK(BM_GetAllNotes_Layer)->Unit(benchmark::kMillisecond)->MinTime(bench::sized(2.0, 1e-6));
BENCHMARK(BM_GetAllNotes_Raw)->Unit(benchmark::kMillisecond)->MinTime(bench::sized(2.0, 1e-6));
// Reports the statistics over the repetitions, such as mean and median, in place of each run.
BENCHMARK(BM_SearchNoteIds)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_IndexNoteWithLiveLinkWatch)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(bench::sized(3, 1))
    ->ReportAggregatesOnly(true);

using namespace varnel::bench;
// The first two goals compare with raw SQLCipher. Search and indexing have no raw counterpart
// here, so they are held to absolute times.
const Goals goals{
    ratio("BM_UpsertNotes_Layer", "BM_UpsertNotes_Raw").atMost(1.3),
    ratio("BM_GetAllNotes_Layer", "BM_GetAllNotes_Raw").atMost(1.3),
    realTime("BM_SearchNoteIds").atMost(std::chrono::milliseconds(50)),
    realTime("BM_IndexNoteWithLiveLinkWatch").atMost(std::chrono::milliseconds(2)),
};

int main(int argc, char** argv)
{
    // Created before any benchmark runs, since wait() needs it for its event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
