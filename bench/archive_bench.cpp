// Vault export and import against what they are built on, in the same run: building the export
// of 1,000 notes and 100 images of 200 KB (with and without a password) against libzip writing
// the same entry bytes from memory (plus Argon2id and the cipher for the password); importing it
// against the repository calls the import makes, called directly on the same entries; and
// importing 10,000 small notes against raw SQLCipher inserts of the same encrypted rows in one
// transaction.
#include "bench_goals.h"
#include "core/crypto/crypto_service.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "core/utils/async.h"
#include "core/utils/uuid.h"
#include "features/archive/data/export_service.h"
#include "features/archive/data/import_service.h"
#include "features/archive/data/zip_archive.h"
#include "features/notes/data/note_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>
#include <zip.h>

#include <memory>
#include <new>
#include <vector>

using namespace varnel;

namespace {

constexpr int exportNotes = 1000;
constexpr int exportImages = 100;
constexpr int imageBytes = 200 * 1024;
constexpr int smallNotes = 10000;

/// A vault on its own temporary folder; only one is open at a time (the databases are
/// process-wide).
struct BenchVault {
    QTemporaryDir dir;
    DatabaseOptions options;
    std::shared_ptr<CryptoService> crypto = std::make_shared<CryptoService>(initSodium());
    SecureKey key = crypto->generateRandomKey();
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SearchCacheDatabase> search;
    std::shared_ptr<ImageRepository> images;
    std::shared_ptr<NoteRepository> repo;

    BenchVault()
    {
        options.dataRoot = QDir(dir.path()).filePath(QStringLiteral("varnel"));
        db = blockingWait(AppDatabase::initialize(key.read(), options));
        search = blockingWait(SearchCacheDatabase::initialize(key.read(), options));
        MasterKeyGetter getter = [this]() -> const SecureKey& { return key; };
        images = std::make_shared<ImageRepository>(crypto, db, getter, options.dataRoot);
        repo = std::make_shared<NoteRepository>(db, search, crypto, images, getter);
    }
    ~BenchVault()
    {
        repo.reset();
        images.reset();
        blockingWait(AppDatabase::closeConnection(options));
        blockingWait(SearchCacheDatabase::closeConnection(options));
    }
    ExportService exporter() { return ExportService(crypto, repo, images); }
    ImportService importer() { return ImportService(crypto, repo, images); }
};

QString document(int i, const QString& imageId)
{
    QString text = QStringLiteral("Note %1 lorem ipsum dolor sit amet ").arg(i).repeated(8);
    if (!imageId.isEmpty()) {
        text += QStringLiteral("varnel://image/") + imageId;
    }
    return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                          R"("data":{"delta":[{"insert":"%1"}]}}]}})")
        .arg(text);
}

struct Entry {
    QString name;
    QByteArray bytes;
};

/// The export of the source vault, made once, and its entries.
struct Source {
    std::unique_ptr<BenchVault> vault;
    QByteArray archive;
    std::vector<Entry> entries;
};

Source& source()
{
    static Source s = [] {
        Source made;
        made.vault = std::make_unique<BenchVault>();
        auto& v = *made.vault;
        QStringList imageIds;
        for (int i = 0; i < exportImages; ++i) {
            QByteArray bytes(imageBytes, Qt::Uninitialized);
            randombytes_buf(bytes.data(), std::size_t(bytes.size()));
            bytes.replace(0, 4, "\x89PNG");
            imageIds << blockingWait(v.images->storeImage(bytes));
        }
        for (int i = 0; i < exportNotes; ++i) {
            const QString image = i % (exportNotes / exportImages) == 0
                                      ? imageIds[i / (exportNotes / exportImages)]
                                      : QString();
            (void)blockingWait(
                v.repo->createNote(QStringLiteral("Note %1").arg(i), document(i, image)));
        }
        made.archive = blockingWait(v.exporter().buildExport(std::nullopt));
        const ZipReader zip(made.archive);
        for (std::size_t i = 0; i < zip.entries().size(); ++i) {
            made.entries.push_back({zip.entries()[i].name, zip.read(i)});
        }
        return made;
    }();
    return s;
}

/// The archive of the source, with the source vault closed so that imports can open theirs.
const Source& closedSource()
{
    auto& s = source();
    s.vault.reset();
    return s;
}

QByteArray rawZip(const std::vector<Entry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const Entry& e : entries) {
        zip_source_t* data = zip_source_buffer(archive, e.bytes.constData(), e.bytes.size(), 0);
        const zip_int64_t index =
            zip_file_add(archive, e.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    zip_close(archive);
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    QByteArray out(qsizetype(stat.size), Qt::Uninitialized);
    zip_source_open(buffer);
    zip_source_read(buffer, out.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

QByteArray rawSeal(const QByteArray& zip)
{
    unsigned char salt[16];
    randombytes_buf(salt, sizeof salt);
    unsigned char key[32];
    if (crypto_pwhash(key, sizeof key, "password", 8, salt, 3, 67108864,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::bad_alloc();
    }
    QByteArray out(21 + 24 + zip.size() + 16, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(bytes + 21, 24);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        bytes + 45, &length, reinterpret_cast<const unsigned char*>(zip.constData()), zip.size(),
        nullptr, 0, nullptr, bytes + 21, key);
    sodium_memzero(key, sizeof key);
    return out;
}

void BM_Export_BuildExport(benchmark::State& state)
{
    auto& v = *source().vault;
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingWait(v.exporter().buildExport(std::nullopt)));
    }
}

void BM_Export_RawLibzip(benchmark::State& state)
{
    const auto& entries = source().entries;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawZip(entries));
    }
}

void BM_Export_BuildExportWithPassword(benchmark::State& state)
{
    auto& v = *source().vault;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            blockingWait(v.exporter().buildExport(QStringLiteral("password"))));
    }
}

void BM_Export_RawLibzipWithPassword(benchmark::State& state)
{
    const auto& entries = source().entries;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawSeal(rawZip(entries)));
    }
}

void BM_Import_ImportFromZip(benchmark::State& state)
{
    const auto& s = closedSource();
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<BenchVault>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            blockingWait(v->importer().importFromZip(s.archive, ImportConflictMode::skip, {})));
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
}

/// The floor: the repository calls the import makes, on entries already read and parsed.
void BM_Import_RepositoryCalls(benchmark::State& state)
{
    const auto& s = closedSource();
    std::vector<NoteEntity> notes;
    std::vector<std::pair<QString, QByteArray>> images;
    for (const Entry& e : s.entries) {
        if (e.name.startsWith(QLatin1String("notes/"))) {
            notes.push_back(
                NoteEntity::fromJson(nlohmann::ordered_json::parse(e.bytes.toStdString())));
        } else if (e.name.startsWith(QLatin1String("images/"))) {
            images.emplace_back(e.name.mid(7).section(QLatin1Char('.'), 0, 0), e.bytes);
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<BenchVault>();
        state.ResumeTiming();
        for (const NoteEntity& note : notes) {
            blockingWait(v->repo->importNote(note));
        }
        for (const auto& [id, bytes] : images) {
            blockingWait(v->images->storeImageWithId(id, bytes));
        }
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
}

QByteArray smallArchive()
{
    ZipWriter zip;
    zip.add(QStringLiteral("manifest.json"),
            R"({"version":1,"exportedAt":"2026-01-01T00:00:00.000Z","noteCount":10000,)"
            R"("folderCount":0})");
    for (int i = 0; i < smallNotes; ++i) {
        NoteEntity note;
        note.id = newUuidV4();
        note.title = QStringLiteral("Note %1").arg(i);
        note.contentJson = document(i, {}).left(300);
        note.createdAt = note.updatedAt = QDateTime::currentDateTime();
        zip.add(QStringLiteral("notes/") + note.id + QStringLiteral(".json"),
                QByteArray::fromStdString(note.toJson().dump()));
    }
    return zip.finish();
}

void BM_Import10k_ImportFromZip(benchmark::State& state)
{
    (void)closedSource();
    const QByteArray archive = smallArchive();
    int reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<BenchVault>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(blockingWait(v->importer().importFromZip(
            archive, ImportConflictMode::skip, [&reports](int, int) { ++reports; })));
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
    state.counters["progressReports"] = reports;
}

/// The floor: the same rows, sealed beforehand, inserted raw in one transaction.
void BM_Import10k_RawSqlcipherOneTransaction(benchmark::State& state)
{
    (void)closedSource();
    struct Row {
        QByteArray id;
        QByteArray title;
        QByteArray content;
    };
    unsigned char key[32];
    randombytes_buf(key, sizeof key);
    auto seal = [&key](const QByteArray& plain, const QByteArray& aad) {
        QByteArray blob(24 + plain.size() + 16, Qt::Uninitialized);
        auto* out = reinterpret_cast<unsigned char*>(blob.data());
        randombytes_buf(out, 24);
        unsigned long long length = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            out + 24, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
            plain.size(), reinterpret_cast<const unsigned char*>(aad.constData()), aad.size(),
            nullptr, out, key);
        return blob;
    };
    std::vector<Row> rows;
    for (int i = 0; i < smallNotes; ++i) {
        const QByteArray id = newUuidV4().toUtf8();
        rows.push_back({id, seal(QStringLiteral("Note %1").arg(i).toUtf8(), id),
                        seal(document(i, {}).left(300).toUtf8(), id)});
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open_v2(QDir(dir.path()).filePath(QStringLiteral("raw.db")).toUtf8().constData(),
                        &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_key(db, key, sizeof key);
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; CREATE TABLE notes "
                     "(id TEXT PRIMARY KEY, encrypted_title BLOB, encrypted_content BLOB, "
                     "sync_status TEXT)",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO notes (id, encrypted_title, encrypted_content, "
                           "sync_status) VALUES (?, ?, ?, 'pending')",
                           -1, &insert, nullptr);
        for (const Row& r : rows) {
            sqlite3_bind_text(insert, 1, r.id.constData(), int(r.id.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 2, r.title.constData(), int(r.title.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, r.content.constData(), int(r.content.size()),
                              SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    sodium_memzero(key, sizeof key);
}

} // namespace

BENCHMARK(BM_Export_BuildExport)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Export_RawLibzip)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Export_BuildExportWithPassword)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Export_RawLibzipWithPassword)->Unit(benchmark::kMillisecond)->Repetitions(3);
// Imports open vaults of their own: they run after the exports, which close the source. Their
// writes run on the databases' worker threads, so their CPU time is the whole process's: what
// the wall time has beyond it is waiting, mostly for the disk.
BENCHMARK(BM_Import_ImportFromZip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Import_RepositoryCalls)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Import10k_ImportFromZip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Import10k_RawSqlcipherOneTransaction)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();

using namespace varnel::bench;
const Goals goals{
    ratio("BM_Export_BuildExport", "BM_Export_RawLibzip").atMost(1.5),
    ratio("BM_Export_BuildExportWithPassword", "BM_Export_RawLibzipWithPassword").atMost(1.5),
    ratio("BM_Import_ImportFromZip", "BM_Import_RepositoryCalls").atMost(1.2),
    ratio("BM_Import10k_ImportFromZip", "BM_Import10k_RawSqlcipherOneTransaction").atMost(3.0),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    source().vault.reset();
    return 0;
}
