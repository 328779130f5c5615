// Search and the search-index rebuild of the note repository against the bare libraries doing the
// same work, in the same run: a search of 10,000 notes (the hits read and decrypted whole), the
// tree's search of 50,000 notes (the hits' titles), and the rebuild of a 10,000-note index
// against raw full-text inserts of the same plain text.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_notes.h"
#include "bench_smoke.h"
#include "core/crypto/crypto_service.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/note_search_text.h"
#include "core/storage/search_cache_database.h"
#include "core/utils/async.h"
#include "core/utils/uuid.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/data/vault_maintenance.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <memory>

using namespace varnel;

namespace {

using bench::filler;
using bench::open;
using bench::seal;

const int smallVault = bench::sized(10000, 100);
const int largeVault = bench::sized(50000, 200);
constexpr int contentBytes = 1024;
// One note in a hundred holds the search word.
constexpr int searchHitEvery = 100;
const char* const needle = "%needle%";

/// A heading and a paragraph with a bold run: the index holds their text, not this JSON.
QString document(int i, const QString& text)
{
    return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"heading","data":)"
                          R"({"level":2,"delta":[{"insert":"Section %1"}]}},{"type":"paragraph",)"
                          R"("data":{"delta":[{"insert":"%2"},{"insert":"marked",)"
                          R"("attributes":{"bold":true}}]}}]}})")
        .arg(i)
        .arg(text);
}

QByteArray columnBlob(sqlite3_stmt* stmt, int column)
{
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                      sqlite3_column_bytes(stmt, column));
}

/// A vault of `count` notes, every one indexed. The databases keep one live instance each, so
/// one vault is open at a time.
struct Vault {
    QTemporaryDir dir;
    DatabaseOptions options;
    std::shared_ptr<CryptoService> crypto;
    SecureKey key;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SearchCacheDatabase> search;
    std::shared_ptr<ImageRepository> images;
    std::shared_ptr<NoteRepository> repo;
    std::shared_ptr<VaultMaintenance> maintenance;
    /// Every note's id, title and the plain text the index holds of it.
    struct PlainRow {
        QString id;
        QString title;
        QByteArray text;
    };
    std::vector<PlainRow> plainRows;

    explicit Vault(int count)
    {
        crypto = std::make_shared<CryptoService>(initSodium());
        options.dataRoot = QDir(dir.path()).filePath(QStringLiteral("varnel"));
        key = crypto->generateRandomKey();
        db = blockingWait(AppDatabase::initialize(key.read(), options));
        search = blockingWait(SearchCacheDatabase::initialize(key.read(), options));
        MasterKeyGetter getter = [this]() -> const SecureKey& { return key; };
        images = std::make_shared<ImageRepository>(crypto, db, getter, options.dataRoot);
        repo = std::make_shared<NoteRepository>(db, search, crypto, images, getter);
        maintenance = std::make_shared<VaultMaintenance>(repo, db, search, images);
        populate(count);
    }

    ~Vault()
    {
        blockingWait(AppDatabase::closeConnection(options));
        blockingWait(SearchCacheDatabase::closeConnection(options));
    }

    void populate(int count)
    {
        struct Row {
            QString id;
            QString title;
            QString content;
            QByteArray encTitle;
            QByteArray encContent;
        };
        std::vector<Row> rows;
        rows.reserve(std::size_t(count));
        const WipedBytes keyBytes = key.read();
        for (int i = 0; i < count; ++i) {
            Row r;
            r.id = newUuidV4();
            r.title = QStringLiteral("Note %1").arg(i);
            QString text = filler(contentBytes - 220, i);
            if (i % searchHitEvery == 0) {
                text += QStringLiteral(" needle");
            }
            r.content = document(i, text);
            r.encTitle = seal(r.title.toUtf8(), keyBytes, r.id.toUtf8());
            r.encContent = seal(r.content.toUtf8(), keyBytes, r.id.toUtf8());
            rows.push_back(std::move(r));
        }
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        blockingWait(db->connection()->run([&rows, now](Database& raw) {
            raw.execute(QStringLiteral("BEGIN"));
            for (const Row& r : rows) {
                raw.execute(QStringLiteral("INSERT INTO notes (id, encrypted_title, "
                                           "encrypted_content, is_pinned, created_at, updated_at, "
                                           "sync_status) VALUES (?, ?, ?, 0, ?, ?, 'pending')"),
                            {r.id, r.encTitle, r.encContent, now, now});
            }
            raw.execute(QStringLiteral("COMMIT"));
        }));
        std::vector<SearchCacheDatabase::IndexedNote> indexed;
        indexed.reserve(rows.size());
        for (const Row& r : rows) {
            indexed.push_back({r.id, r.title, r.content, {}});
            plainRows.push_back(
                {r.id, r.title, noteSearchText(QByteArrayView(r.content.toUtf8()))});
        }
        blockingWait(search->indexNotes(std::move(indexed)));
    }

    /// Empties the search index as a lost or new cache is: a fresh full-text table.
    void dropIndex()
    {
        blockingWait(search->connection()->run([](Database& raw) {
            raw.execute(QStringLiteral("DROP TABLE note_search"));
            raw.execute(QStringLiteral("CREATE VIRTUAL TABLE note_search USING fts5(title, "
                                       "content, doc_id UNINDEXED)"));
            raw.execute(QStringLiteral("DELETE FROM note_search_rowids"));
            raw.execute(QStringLiteral("DELETE FROM note_links"));
        }));
    }
};

std::unique_ptr<Vault>& currentVault()
{
    static std::unique_ptr<Vault> current;
    return current;
}

/// The vault of `count` notes, made when first asked for; the vault of another size closes
/// first. The benchmarks of one size run one after another.
Vault& vault(int count)
{
    static int currentCount = -1;
    auto& current = currentVault();
    if (!current || currentCount != count) {
        current.reset();
        current = std::make_unique<Vault>(count);
        currentCount = count;
    }
    return *current;
}

/// A SQLCipher connection of its own to one of the vault's files, read-only.
sqlite3* openRaw(const QString& path, const WipedBytes& keyBytes)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_key(db, keyBytes.data(), int(keyBytes.size()));
    return db;
}

/// The bare libraries' search: the index's query (with the page cache the application gives
/// the index) and, for each hit, a read of its row from the notes file by `readSql`, which
/// `hit` decrypts with libsodium.
template <typename Hit>
void rawSearch(benchmark::State& state, Vault& v, const char* readSql, Hit hit)
{
    const WipedBytes keyBytes = v.key.read();
    sqlite3* notes = openRaw(AppDatabase::filePath(v.options), keyBytes);
    sqlite3* search = openRaw(SearchCacheDatabase::filePath(v.options), keyBytes);
    sqlite3_exec(search, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(search,
                       "SELECT doc_id FROM note_search WHERE title LIKE ?1 OR content LIKE ?1", -1,
                       &find, nullptr);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(notes, readSql, -1, &read, nullptr);
    for (auto _ : state) {
        std::vector<QString> found;
        sqlite3_bind_text(find, 1, needle, -1, SQLITE_STATIC);
        while (sqlite3_step(find) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(find, 0));
            const int idBytes = sqlite3_column_bytes(find, 0);
            sqlite3_bind_text(read, 1, id, idBytes, SQLITE_TRANSIENT);
            if (sqlite3_step(read) == SQLITE_ROW) {
                hit(read, QByteArray(id, idBytes), keyBytes, found);
            }
            sqlite3_reset(read);
        }
        sqlite3_reset(find);
        if (found.empty()) {
            state.SkipWithError("the raw search found nothing");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(find);
    sqlite3_close(notes);
    sqlite3_close(search);
}

void BM_Search10k_Repository(benchmark::State& state)
{
    auto& v = vault(smallVault);
    for (auto _ : state) {
        auto notes = blockingWait(v.repo->searchNotes(QStringLiteral("needle")));
        if (notes.empty()) {
            state.SkipWithError("the search found nothing");
            break;
        }
        benchmark::DoNotOptimize(notes);
    }
}

void BM_Search10k_RawSqlcipher(benchmark::State& state)
{
    auto& v = vault(smallVault);
    rawSearch(state, v, "SELECT encrypted_title, encrypted_content FROM notes WHERE id = ?",
              [](sqlite3_stmt* row, const QByteArray& aad, const WipedBytes& keyBytes,
                 std::vector<QString>& found) {
                  found.push_back(open(columnBlob(row, 0), keyBytes, aad));
                  found.push_back(open(columnBlob(row, 1), keyBytes, aad));
              });
}

/// The rebuild after a lost cache: every note read, decrypted and indexed with its links.
void BM_Rebuild10k_Maintenance(benchmark::State& state)
{
    auto& v = vault(smallVault);
    int reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v.dropIndex();
        state.ResumeTiming();
        blockingWait(v.maintenance->rebuildSearchCache([&](int, int) { ++reports; }));
    }
    state.counters["progressReports"] = reports;
}

/// The floor: the same plain text inserted straight into a fresh full-text table of its own
/// file, in one transaction.
void BM_Rebuild10k_RawFts5Inserts(benchmark::State& state)
{
    auto& v = vault(smallVault);
    const QByteArray key = v.key.read().toByteArray();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open_v2(QDir(dir.path()).filePath(QStringLiteral("raw.db")).toUtf8().constData(),
                        &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_key(db, key.constData(), int(key.size()));
        sqlite3_exec(db,
                     "CREATE VIRTUAL TABLE note_search USING fts5(title, content, doc_id "
                     "UNINDEXED)",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO note_search (doc_id, title, content) VALUES (?, ?, ?)",
                           -1, &insert, nullptr);
        for (const auto& row : v.plainRows) {
            const QByteArray id = row.id.toUtf8();
            const QByteArray title = row.title.toUtf8();
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, row.text.constData(), int(row.text.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

/// What the tree asks for at a search: the hits' summaries, titles decrypted, no body read.
void BM_Search50k_Repository(benchmark::State& state)
{
    auto& v = vault(largeVault);
    for (auto _ : state) {
        auto summaries = blockingWait(v.repo->searchNoteSummaries(QStringLiteral("needle")));
        if (summaries.notes.empty()) {
            state.SkipWithError("the search found nothing");
            break;
        }
        benchmark::DoNotOptimize(summaries);
    }
}

void BM_Search50k_RawSqlcipher(benchmark::State& state)
{
    auto& v = vault(largeVault);
    rawSearch(state, v,
              "SELECT id, encrypted_title, folder_id, is_pinned, created_at, updated_at FROM "
              "notes WHERE id = ?",
              [](sqlite3_stmt* row, const QByteArray& aad, const WipedBytes& keyBytes,
                 std::vector<QString>& found) {
                  found.push_back(open(columnBlob(row, 1), keyBytes, aad));
              });
}

} // namespace

// One size after the other: the vault of each is made once.
BENCHMARK(BM_Search10k_Repository)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Search10k_RawSqlcipher)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Rebuild10k_Maintenance)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::sized(3, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Rebuild10k_RawFts5Inserts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::sized(3, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Search50k_Repository)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Search50k_RawSqlcipher)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_Search10k_Repository", "BM_Search10k_RawSqlcipher").atMost(1.1),
    ratio("BM_Rebuild10k_Maintenance", "BM_Rebuild10k_RawFts5Inserts").atMost(2.0),
    ratio("BM_Search50k_Repository", "BM_Search50k_RawSqlcipher").atMost(1.2),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed while the application object still runs the databases' wake-ups.
    currentVault().reset();
    return 0;
}
