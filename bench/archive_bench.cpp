// Vault export and import against what they are built on, in the same run: building the export
// of 1,000 notes and 100 images of 200 KB (with and without a password) against libzip writing
// the same entry bytes from memory (plus Argon2id and the cipher for the password); importing it
// against the repository calls the import makes, called directly on the same entries; and
// importing 10,000 small notes against raw SQLCipher inserts of the same encrypted rows in one
// transaction; and exporting 50,000 notes of 1 KB into a file, its time against raw reads and
// libzip and its peak memory against the archive's size.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_notes.h"
#include "bench_smoke.h"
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
#include "features/notes/domain/note_references.h"
#include "process_peak.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>
#include <zip.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

using namespace varnel;

namespace {

const int exportNotes = bench::sized(1000, 20);
const int exportImages = bench::sized(100, 2);
constexpr int imageBytes = 200 * 1024;
const int smallNotes = bench::sized(10000, 100);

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

std::unique_ptr<BenchVault>& smallVaultSlot();
std::unique_ptr<BenchVault>& largeVaultSlot();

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

/// The 10,000 small notes, each linking to the one before it.
const std::vector<NoteEntity>& smallNoteSet()
{
    static const std::vector<NoteEntity> notes = [] {
        std::vector<NoteEntity> made;
        QString previous;
        for (int i = 0; i < smallNotes; ++i) {
            NoteEntity note;
            note.id = newUuidV4();
            note.title = QStringLiteral("Note %1").arg(i);
            note.contentJson =
                document(i, {}).left(240) +
                (previous.isEmpty() ? QString() : QStringLiteral(" varnel://note/") + previous);
            note.createdAt = note.updatedAt = QDateTime::fromSecsSinceEpoch(1767225600);
            previous = note.id;
            made.push_back(note);
        }
        return made;
    }();
    return notes;
}

QByteArray smallArchive()
{
    ZipWriter zip;
    zip.add(QStringLiteral("manifest.json"),
            QStringLiteral(R"({"version":1,"exportedAt":"2026-01-01T00:00:00.000Z",)"
                           R"("noteCount":%1,"folderCount":0})")
                .arg(smallNotes)
                .toUtf8());
    for (const NoteEntity& note : smallNoteSet()) {
        zip.add(QStringLiteral("notes/") + note.id + QStringLiteral(".json"),
                QByteArray::fromStdString(note.toJson().dump()));
    }
    return zip.finish();
}

void BM_Import10k_ImportFromZip(benchmark::State& state)
{
    (void)closedSource();
    smallVaultSlot().reset();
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

/// A raw handle on one of a bench vault's files (its schema made by the application), keyed,
/// given the connection settings the application gives that file (`settings`), and read once:
/// SQLCipher derives the key from it at the first read, which the application's own connections
/// made long before an import or an export begins.
sqlite3* rawOpen(const QString& path, const WipedBytes& key, const char* settings = "")
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(db, key.data(), int(key.size()));
    sqlite3_exec(db, settings, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return db;
}

/// What the search cache's connection sets (its page cache; commits to its write-ahead log are
/// not flushed one by one); the notes database keeps SQLite's defaults.
constexpr const char* searchCacheSettings =
    "PRAGMA cache_size = -16384; PRAGMA synchronous = NORMAL";

void bindText(sqlite3_stmt* stmt, int index, const QByteArray& text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_STATIC);
}

/// The floor: the same rows the import writes, sealed beforehand, written with raw SQLCipher
/// calls in one transaction per database, into files of the application's own schema: the note
/// rows, the search-index rows (with their row-id table) and the link rows.
void BM_Import10k_RawSqlcipherOneTransaction(benchmark::State& state)
{
    (void)closedSource();
    smallVaultSlot().reset();
    struct Row {
        QByteArray id;
        QByteArray title;
        QByteArray content;
        QByteArray plainTitle;
        QByteArray plainContent;
        QByteArray linkTarget;
    };
    WipedBytes key(std::size_t(32));
    randombytes_buf(key.data(), key.size());
    std::vector<Row> rows;
    for (const NoteEntity& note : smallNoteSet()) {
        const QByteArray id = note.id.toUtf8();
        const QStringList links = extractNoteLinks(note.contentJson);
        rows.push_back({id, bench::seal(note.title.toUtf8(), key, id),
                        bench::seal(note.contentJson.toUtf8(), key, id), note.title.toUtf8(),
                        note.contentJson.toUtf8(),
                        links.isEmpty() ? QByteArray() : links.first().toUtf8()});
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<BenchVault>();
        // The application's connections closed, the files kept: they are ours now.
        v->repo.reset();
        v->images.reset();
        blockingWait(AppDatabase::closeConnection(v->options));
        blockingWait(SearchCacheDatabase::closeConnection(v->options));
        const WipedBytes vaultKey = v->key.read();
        sqlite3* notes = rawOpen(AppDatabase::filePath(v->options), vaultKey);
        sqlite3* search =
            rawOpen(SearchCacheDatabase::filePath(v->options), vaultKey, searchCacheSettings);
        state.ResumeTiming();
        sqlite3_exec(notes, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(notes,
                           "INSERT OR REPLACE INTO notes (id, encrypted_title, encrypted_content, "
                           "created_at, updated_at, sync_status) VALUES (?, ?, ?, ?, ?, 'pending')",
                           -1, &insert, nullptr);
        for (const Row& r : rows) {
            bindText(insert, 1, r.id);
            sqlite3_bind_blob(insert, 2, r.title.constData(), int(r.title.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, r.content.constData(), int(r.content.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(insert, 4, 1767225600);
            sqlite3_bind_int64(insert, 5, 1767225600);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(notes, "COMMIT", nullptr, nullptr, nullptr);

        sqlite3_exec(search, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* index = nullptr;
        sqlite3_stmt* rowid = nullptr;
        sqlite3_stmt* link = nullptr;
        sqlite3_prepare_v2(search,
                           "INSERT INTO note_search (doc_id, title, content) VALUES (?, ?, ?)", -1,
                           &index, nullptr);
        sqlite3_prepare_v2(search,
                           "INSERT INTO note_search_rowids (doc_id, search_rowid) VALUES (?, ?)",
                           -1, &rowid, nullptr);
        sqlite3_prepare_v2(search,
                           "INSERT INTO note_links (source_note_id, target_note_id, created_at) "
                           "VALUES (?, ?, ?)",
                           -1, &link, nullptr);
        for (const Row& r : rows) {
            bindText(index, 1, r.id);
            bindText(index, 2, r.plainTitle);
            bindText(index, 3, r.plainContent);
            sqlite3_step(index);
            sqlite3_reset(index);
            bindText(rowid, 1, r.id);
            sqlite3_bind_int64(rowid, 2, sqlite3_last_insert_rowid(search));
            sqlite3_step(rowid);
            sqlite3_reset(rowid);
            if (!r.linkTarget.isEmpty()) {
                bindText(link, 1, r.id);
                bindText(link, 2, r.linkTarget);
                sqlite3_bind_int64(link, 3, 1767225600);
                sqlite3_step(link);
                sqlite3_reset(link);
            }
        }
        sqlite3_finalize(index);
        sqlite3_finalize(rowid);
        sqlite3_finalize(link);
        sqlite3_exec(search, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(notes);
        sqlite3_close(search);
        v.reset();
        state.ResumeTiming();
    }
}

/// A vault holding the 10,000 small notes, for the exports; only while no other is open.
std::unique_ptr<BenchVault>& smallVaultSlot()
{
    static std::unique_ptr<BenchVault> vault;
    return vault;
}

BenchVault& smallVault()
{
    auto& vault = smallVaultSlot();
    if (!vault) {
        (void)closedSource();
        vault = std::make_unique<BenchVault>();
        const QByteArray archive = smallArchive();
        (void)blockingWait(vault->importer().importFromZip(archive, ImportConflictMode::skip, {}));
    }
    return *vault;
}

void BM_Export10k_BuildExport(benchmark::State& state)
{
    auto& v = smallVault();
    for (auto _ : state) {
        benchmark::DoNotOptimize(blockingWait(v.exporter().buildExport(std::nullopt)));
    }
}

std::size_t rawReadAndOpen(sqlite3* db, const WipedBytes& key);

/// The floor: the same rows read with raw SQLCipher calls, opened with raw libsodium, and the
/// same entry bytes zipped by libzip from memory.
void BM_Export10k_RawReadOpenAndZip(benchmark::State& state)
{
    auto& v = smallVault();
    const QString notesPath = AppDatabase::filePath(v.options);
    std::vector<Entry> entries;
    {
        const QByteArray archive = blockingWait(v.exporter().buildExport(std::nullopt));
        const ZipReader zip(archive);
        for (std::size_t i = 0; i < zip.entries().size(); ++i) {
            entries.push_back({zip.entries()[i].name, zip.read(i)});
        }
    }
    const WipedBytes key = v.key.read();
    // Opened once, as the application's connection is.
    sqlite3* db = rawOpen(notesPath, key);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawReadAndOpen(db, key));
        benchmark::DoNotOptimize(rawZip(entries));
    }
    sqlite3_close(db);
}

/// Every note row read in the listing order and both its blobs opened; gives how many opened.
std::size_t rawReadAndOpen(sqlite3* db, const WipedBytes& key)
{
    {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, encrypted_title, encrypted_content FROM notes ORDER BY "
                           "is_pinned DESC, updated_at DESC",
                           -1, &select, nullptr);
        std::size_t opened = 0;
        QByteArray plain;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* id = static_cast<const unsigned char*>(sqlite3_column_text(select, 0));
            const int idLength = sqlite3_column_bytes(select, 0);
            for (int column : {1, 2}) {
                const auto* blob =
                    static_cast<const unsigned char*>(sqlite3_column_blob(select, column));
                const int length = sqlite3_column_bytes(select, column);
                plain.resize(length - 40);
                unsigned long long plainLength = 0;
                if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                        reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
                        blob + 24, length - 24, id, idLength, blob, key.data()) == 0) {
                    ++opened;
                }
            }
        }
        sqlite3_finalize(select);
        return opened;
    }
}

/// An archive of one note whose document inflates to `bytes`: compressible text, so the
/// archive itself is small.
QByteArray oneHugeNoteArchive(std::size_t bytes)
{
    ZipWriter zip;
    zip.add(QStringLiteral("manifest.json"),
            R"({"version":1,"exportedAt":"2026-01-01T00:00:00.000Z","noteCount":1,)"
            R"("folderCount":0})");
    const QByteArray head = R"({"id":"66666666-6666-4666-b666-666666666666","title":"huge",)"
                            R"("contentJson":"{\"document\":{\"type\":\"page\",\"children\":[)"
                            R"({\"type\":\"paragraph\",\"data\":{\"delta\":[{\"insert\":\")";
    const QByteArray tail = R"(\"}]}}]}}","createdAt":null,"updatedAt":null,"folderId":null,)"
                            R"("isPinned":false})";
    QByteArray entry;
    entry.reserve(qsizetype(bytes));
    entry += head;
    const QByteArray words = "lorem ipsum dolor sit amet ";
    while (std::size_t(entry.size()) + std::size_t(words.size()) + std::size_t(tail.size()) <=
           bytes) {
        entry += words;
    }
    entry +=
        QByteArray(qsizetype(bytes - std::size_t(entry.size()) - std::size_t(tail.size())), 'x');
    entry += tail;
    zip.add(QStringLiteral("notes/66666666-6666-4666-b666-666666666666.json"), std::move(entry));
    return zip.finish();
}

/// The peak resident memory an import adds while it reads one note entry of `range(0)` MiB,
/// against the entry's size: above the limit the entry is refused, below it it is stored.
void BM_ImportOneHugeNote(benchmark::State& state)
{
    (void)closedSource();
    smallVaultSlot().reset();
    largeVaultSlot().reset();
    const std::size_t entryBytes = std::size_t(state.range(0)) << 20;
    const QByteArray archive = oneHugeNoteArchive(entryBytes);
    double peak = 0;
    int imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<BenchVault>();
        QCoreApplication::processEvents();
        const std::size_t before = test::statusBytes("VmRSS:");
        test::resetPeakResident();
        state.ResumeTiming();
        const ImportResult result =
            blockingWait(v->importer().importFromZip(archive, ImportConflictMode::skip, {}));
        state.PauseTiming();
        const std::size_t high = test::statusBytes("VmHWM:");
        peak = std::max(peak, double(high - std::min(before, high)));
        imported = result.notesImported;
        v.reset();
        state.ResumeTiming();
    }
    state.counters["archiveKiB"] = double(archive.size()) / 1024;
    state.counters["peakAddedMiB"] = peak / double(1 << 20);
    state.counters["peakOverEntry"] = peak / double(entryBytes);
    state.counters["imported"] = imported;
}

const int largeVaultNotes = bench::sized(50000, 200);

std::unique_ptr<BenchVault>& largeVaultSlot()
{
    static std::unique_ptr<BenchVault> vault;
    return vault;
}

/// A vault of 50,000 notes of about 1 KB, stored in groups as an import stores them; only
/// while no other vault is open.
BenchVault& largeVault()
{
    auto& vault = largeVaultSlot();
    if (!vault) {
        (void)closedSource();
        smallVaultSlot().reset();
        vault = std::make_unique<BenchVault>();
        const auto group = vault->repo->startImportGroup();
        const auto key = vault->repo->importKey();
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600);
        for (int i = 0; i < largeVaultNotes; ++i) {
            NoteEntity note;
            note.id = newUuidV4();
            note.title = QStringLiteral("Note %1").arg(i);
            note.createdAt = note.updatedAt = now.addSecs(-i);
            const QString body = document(i, {}) + document(i + 1, {}) + document(i + 2, {});
            group->add(vault->repo->sealImportedNote(note, body.toUtf8(), *key));
            if (group->waiting() >= 500) {
                blockingWait(group->commit());
            }
        }
        blockingWait(group->commit());
    }
    return *vault;
}

/// The export streamed into a file, with the peak resident memory it adds against the size of
/// the archive it writes.
void BM_Export50k_ExportToFile(benchmark::State& state)
{
    auto& v = largeVault();
    const QString path = QDir(v.dir.path()).filePath(QStringLiteral("export.vx"));
    double peak = 0;
    double archive = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const std::size_t before = test::statusBytes("VmRSS:");
        test::resetPeakResident();
        state.ResumeTiming();
        blockingWait(v.exporter().exportToFile(std::nullopt, path));
        state.PauseTiming();
        peak = std::max(peak, double(test::statusBytes("VmHWM:") -
                                     std::min(before, test::statusBytes("VmHWM:"))));
        archive = double(QFileInfo(path).size());
        state.ResumeTiming();
    }
    state.counters["archiveMiB"] = archive / double(1 << 20);
    state.counters["peakAddedMiB"] = peak / double(1 << 20);
    state.counters["peakOverArchive"] = archive > 0 ? peak / archive : 0;
}

/// The floor: the same rows read with raw SQLCipher calls, opened with raw libsodium, and the
/// same entry bytes zipped by libzip from memory.
void BM_Export50k_RawReadOpenAndZip(benchmark::State& state)
{
    auto& v = largeVault();
    std::vector<Entry> entries;
    {
        const QByteArray archive = blockingWait(v.exporter().buildExport(std::nullopt));
        const ZipReader zip(archive);
        for (std::size_t i = 0; i < zip.entries().size(); ++i) {
            entries.push_back({zip.entries()[i].name, zip.read(i)});
        }
    }
    const WipedBytes key = v.key.read();
    sqlite3* db = rawOpen(AppDatabase::filePath(v.options), key);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawReadAndOpen(db, key));
        benchmark::DoNotOptimize(rawZip(entries));
    }
    sqlite3_close(db);
}

const int repetitions = bench::sized(3, 1);

} // namespace

BENCHMARK(BM_Export_BuildExport)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
BENCHMARK(BM_Export_RawLibzip)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
BENCHMARK(BM_Export_BuildExportWithPassword)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions);
BENCHMARK(BM_Export_RawLibzipWithPassword)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
// Imports open vaults of their own: they run after the exports, which close the source. Their
// writes run on the databases' worker threads, so their CPU time is the whole process's: what
// the wall time has beyond it is waiting, mostly for the disk.
BENCHMARK(BM_Import_ImportFromZip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repetitions)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Import_RepositoryCalls)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repetitions)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Import10k_ImportFromZip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repetitions)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Import10k_RawSqlcipherOneTransaction)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repetitions)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Export10k_BuildExport)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
BENCHMARK(BM_Export10k_RawReadOpenAndZip)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
BENCHMARK(BM_Export50k_ExportToFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repetitions);
BENCHMARK(BM_Export50k_RawReadOpenAndZip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(repetitions);
// 300 MiB: beyond the 64 MiB a note may have, refused; 60 MiB: just under it, stored.
BENCHMARK(BM_ImportOneHugeNote)
    ->Arg(bench::sized(300, 65))
    ->Arg(bench::sized(60, 1))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_Export_BuildExport", "BM_Export_RawLibzip").atMost(1.5),
    ratio("BM_Export_BuildExportWithPassword", "BM_Export_RawLibzipWithPassword").atMost(1.5),
    ratio("BM_Import_ImportFromZip", "BM_Import_RepositoryCalls").atMost(1.2),
    ratio("BM_Import10k_ImportFromZip", "BM_Import10k_RawSqlcipherOneTransaction").atMost(3.0),
    ratio("BM_Export10k_BuildExport", "BM_Export10k_RawReadOpenAndZip").atMost(3.0),
    ratio("BM_Export50k_ExportToFile", "BM_Export50k_RawReadOpenAndZip").atMost(1.5),
    counter("BM_Export50k_ExportToFile", "peakOverArchive").atMost(2.0),
    counter("BM_ImportOneHugeNote/300", "peakOverEntry").atMost(3.0),
    counter("BM_ImportOneHugeNote/60", "peakOverEntry").atMost(3.0),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    smallVaultSlot().reset();
    largeVaultSlot().reset();
    source().vault.reset();
    return 0;
}
