// The note repository against the raw database layer plus raw libsodium doing the same work,
// in the same run: create and update of a 10 KB note, listing and searching 10,000 notes (the
// search against the bare SQLCipher and libsodium calls too); and rebuilding a 10,000-note search
// index against raw full-text inserts of the same rows.
#include "bench_goals.h"
#include "bench_smoke.h"
#include "core/crypto/crypto_service.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "core/utils/async.h"
#include "core/utils/uuid.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/data/vault_maintenance.h"
#include "features/notes/domain/note_references.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <memory>

using namespace varnel;

namespace {

const int listedNotes = bench::sized(10000, 100);
constexpr int listedContentBytes = 1024;
constexpr int savedContentBytes = 10 * 1024;
// One note in a hundred holds the search word.
constexpr int searchHitEvery = 100;

QString filler(int bytes, int seed)
{
    QString text;
    text.reserve(bytes);
    static const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "vault", "note"};
    int i = seed;
    while (text.size() < bytes) {
        text += QLatin1String(words[i++ % 7]) + QLatin1Char(' ');
    }
    text.truncate(bytes);
    return text;
}

QString document(const QString& text)
{
    return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                          R"("data":{"delta":[{"insert":"%1"}]}}]}})")
        .arg(text);
}

QByteArray seal(const QByteArray& plain, const SecureKey& key, const QByteArray& aad)
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    const auto keyBytes = key.read();
    QByteArray blob(nonceBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                    Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(out, nonceBytes);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + nonceBytes, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
        plain.size(), reinterpret_cast<const unsigned char*>(aad.constData()), aad.size(), nullptr,
        out, reinterpret_cast<const unsigned char*>(keyBytes.data()));
    return blob;
}

QString open(const QByteArray& blob, const WipedBytes& keyBytes, const QByteArray& aad)
{
    constexpr int nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    QByteArray plain(blob.size() - nonceBytes - crypto_aead_xchacha20poly1305_ietf_ABYTES,
                     Qt::Uninitialized);
    unsigned long long length = 0;
    const auto* c = reinterpret_cast<const unsigned char*>(blob.constData());
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, c + nonceBytes,
            blob.size() - nonceBytes, reinterpret_cast<const unsigned char*>(aad.constData()),
            aad.size(), c, reinterpret_cast<const unsigned char*>(keyBytes.data())) != 0) {
        std::abort();
    }
    return QString::fromUtf8(plain);
}

/// One vault for all benchmarks: 10,000 notes, every one indexed.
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
    QString linkTarget;
    /// Every note's id, plain title and document, as the index holds them.
    struct PlainRow {
        QString id;
        QString title;
        QString content;
    };
    std::vector<PlainRow> plainRows;

    Vault()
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
        populate();
    }

    void populate()
    {
        struct Row {
            QString id;
            QString title;
            QString content;
            QByteArray encTitle;
            QByteArray encContent;
        };
        std::vector<Row> rows;
        rows.reserve(listedNotes);
        for (int i = 0; i < listedNotes; ++i) {
            Row r;
            r.id = newUuidV4();
            r.title = QStringLiteral("Note %1").arg(i);
            QString text = filler(listedContentBytes - 120, i);
            if (i % searchHitEvery == 0) {
                text += QStringLiteral(" needle");
            }
            r.content = document(text);
            r.encTitle = seal(r.title.toUtf8(), key, r.id.toUtf8());
            r.encContent = seal(r.content.toUtf8(), key, r.id.toUtf8());
            rows.push_back(std::move(r));
        }
        linkTarget = rows.front().id;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        blockingWait(db->connection()->run([rows, now](Database& raw) {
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
            plainRows.push_back({r.id, r.title, r.content});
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

    /// What `createNote` does, through the layer and libsodium directly.
    void rawSave(const QString& id, const QString& title, const QString& content)
    {
        const QDateTime now = QDateTime::currentDateTime();
        NotesCompanion row;
        row.id = id;
        row.encryptedTitle = seal(title.toUtf8(), key, id.toUtf8());
        row.encryptedContent = seal(content.toUtf8(), key, id.toUtf8());
        row.folderId = std::optional<QString>();
        row.isPinned = false;
        row.createdAt = now;
        row.updatedAt = now;
        row.syncStatus = QStringLiteral("pending");
        blockingWait(db->upsertNote(row));
        blockingWait(search->indexNote(id, title, content));
        blockingWait(search->updateNoteLinks(id, extractNoteLinks(content)));
    }
};

Vault& vault()
{
    static Vault v;
    return v;
}

QString savedDocument()
{
    static const QString doc =
        document(filler(savedContentBytes - 200, 3) + " varnel://note/" + vault().linkTarget);
    return doc;
}

void BM_CreateNote_Repository(benchmark::State& state)
{
    auto& v = vault();
    const QString doc = savedDocument();
    for (auto _ : state) {
        auto note = blockingWait(v.repo->createNote(QStringLiteral("Created"), doc));
        benchmark::DoNotOptimize(note);
    }
}

void BM_CreateNote_Raw(benchmark::State& state)
{
    auto& v = vault();
    const QString doc = savedDocument();
    for (auto _ : state) {
        v.rawSave(newUuidV4(), QStringLiteral("Created"), doc);
    }
}

void BM_UpdateNote_Repository(benchmark::State& state)
{
    auto& v = vault();
    auto note = blockingWait(v.repo->createNote(QStringLiteral("Updated"), savedDocument()));
    for (auto _ : state) {
        note = blockingWait(v.repo->updateNote(note));
    }
}

void BM_UpdateNote_Raw(benchmark::State& state)
{
    auto& v = vault();
    const QString id = newUuidV4();
    for (auto _ : state) {
        v.rawSave(id, QStringLiteral("Updated"), savedDocument());
    }
}

void BM_ListNotes_Repository(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        auto notes = blockingWait(v.repo->getAllNotes());
        benchmark::DoNotOptimize(notes);
    }
}

void BM_ListNotes_Raw(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        const auto rows = blockingWait(v.db->getAllNotes());
        const WipedBytes keyBytes = v.key.read();
        std::vector<std::pair<QString, QString>> notes;
        notes.reserve(rows.size());
        for (const Note& row : rows) {
            const QByteArray aad = row.id.toUtf8();
            notes.emplace_back(open(row.encryptedTitle, keyBytes, aad),
                               open(row.encryptedContent, keyBytes, aad));
        }
        benchmark::DoNotOptimize(notes);
    }
}

void BM_SearchNotes_Repository(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        auto notes = blockingWait(v.repo->searchNotes(QStringLiteral("needle")));
        benchmark::DoNotOptimize(notes);
    }
}

void BM_SearchNotes_Raw(benchmark::State& state)
{
    auto& v = vault();
    for (auto _ : state) {
        const QStringList ids = blockingWait(v.search->searchNoteIds(QStringLiteral("needle")));
        std::vector<QString> titles;
        for (const QString& id : ids) {
            const auto row = blockingWait(v.db->getNoteById(id));
            titles.push_back(open(row->encryptedTitle, v.key.read(), id.toUtf8()));
            titles.push_back(open(row->encryptedContent, v.key.read(), id.toUtf8()));
        }
        benchmark::DoNotOptimize(titles);
    }
}

/// The same search on the bare libraries: a SQLCipher connection of its own to each of the
/// vault's two files (the index's with the page cache the application gives it), the index's
/// query, a read of each hit's row and libsodium's decryption of its title and body.
void BM_SearchNotes_RawSqlcipher(benchmark::State& state)
{
    auto& v = vault();
    const WipedBytes keyBytes = v.key.read();
    const auto openRaw = [&keyBytes](const QString& path) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_key(db, keyBytes.data(), int(keyBytes.size()));
        return db;
    };
    sqlite3* notes = openRaw(AppDatabase::filePath(v.options));
    sqlite3* search = openRaw(SearchCacheDatabase::filePath(v.options));
    sqlite3_exec(search, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(search,
                       "SELECT doc_id FROM note_search WHERE title LIKE ?1 OR content LIKE ?1", -1,
                       &find, nullptr);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(notes, "SELECT encrypted_title, encrypted_content FROM notes WHERE id = ?",
                       -1, &read, nullptr);
    const auto blob = [](sqlite3_stmt* stmt, int column) {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    };
    for (auto _ : state) {
        std::vector<std::pair<QString, QString>> found;
        sqlite3_bind_text(find, 1, "%needle%", -1, SQLITE_STATIC);
        while (sqlite3_step(find) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(find, 0));
            const int idBytes = sqlite3_column_bytes(find, 0);
            sqlite3_bind_text(read, 1, id, idBytes, SQLITE_TRANSIENT);
            if (sqlite3_step(read) == SQLITE_ROW) {
                const QByteArray aad(id, idBytes);
                found.emplace_back(open(blob(read, 0), keyBytes, aad),
                                   open(blob(read, 1), keyBytes, aad));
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

/// The rebuild after a lost cache: every note read, decrypted and indexed with its links.
void BM_RebuildIndex_Maintenance(benchmark::State& state)
{
    auto& v = vault();
    int reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v.dropIndex();
        state.ResumeTiming();
        blockingWait(v.maintenance->rebuildSearchCache([&](int, int) { ++reports; }));
    }
    state.counters["progressReports"] = reports;
}

/// The floor: the same plain rows inserted straight into a fresh full-text table of its own file,
/// in one transaction.
void BM_RebuildIndex_RawFts5Inserts(benchmark::State& state)
{
    auto& v = vault();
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
            const QByteArray content = row.content.toUtf8();
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, content.constData(), int(content.size()),
                              SQLITE_TRANSIENT);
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

} // namespace

BENCHMARK(BM_ListNotes_Repository)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ListNotes_Raw)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchNotes_Repository)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchNotes_Raw)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchNotes_RawSqlcipher)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::sized(5, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RebuildIndex_Maintenance)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::sized(3, 1))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RebuildIndex_RawFts5Inserts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(bench::sized(3, 1))
    ->ReportAggregatesOnly(true);

// Saves last, so that the listings above see exactly 10,000 notes.
BENCHMARK(BM_CreateNote_Repository)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateNote_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateNote_Repository)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateNote_Raw)->Unit(benchmark::kMicrosecond);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_CreateNote_Repository", "BM_CreateNote_Raw"),
    ratio("BM_UpdateNote_Repository", "BM_UpdateNote_Raw"),
    ratio("BM_ListNotes_Repository", "BM_ListNotes_Raw").atMost(std::chrono::milliseconds(300)),
    ratio("BM_SearchNotes_Repository", "BM_SearchNotes_Raw").atMost(std::chrono::milliseconds(80)),
    ratio("BM_SearchNotes_Repository", "BM_SearchNotes_RawSqlcipher").atMost(1.5),
    ratio("BM_RebuildIndex_Maintenance", "BM_RebuildIndex_RawFts5Inserts").atMost(2.0),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    blockingWait(AppDatabase::closeConnection(vault().options));
    blockingWait(SearchCacheDatabase::closeConnection(vault().options));
    return 0;
}
