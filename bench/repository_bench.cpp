// The note repository against the raw database layer plus raw libsodium doing the same work,
// in the same run: create and update of a 10 KB note and listing 10,000 notes. Search and the
// index rebuild are measured by search_bench.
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
#include "features/notes/data/note_repository.h"
#include "features/notes/domain/note_references.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <memory>

using namespace varnel;

namespace {

using bench::filler;
using bench::open;
using bench::seal;

// Outside the shortened run the list holds 10,000 notes. bench::sized picks between the two
// figures, so the populate loop and its reserve must use this constant and not a literal.
const int listedNotes = bench::sized(10000, 100);
constexpr int listedContentBytes = 1024;
constexpr int savedContentBytes = 10 * 1024;

// The text goes into the JSON as it is, with no escaping, so it must hold no quotes, backslashes
// or control characters. The wrapper around it adds 95 characters.
QString document(const QString& text)
{
    return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                          R"("data":{"delta":[{"insert":"%1"}]}}]}})")
        .arg(text);
}

/// One vault for all benchmarks: 10,000 notes, every one indexed.
struct Vault {
    // Declared first and so destroyed last: the data root lies inside this directory, which has to
    // stay until the members below, with their database handles, are gone.
    QTemporaryDir dir;
    DatabaseOptions options;
    std::shared_ptr<CryptoService> crypto;
    SecureKey key;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SearchCacheDatabase> search;
    std::shared_ptr<ImageRepository> images;
    std::shared_ptr<NoteRepository> repo;
    QString linkTarget;

    Vault()
    {
        crypto = std::make_shared<CryptoService>(initSodium());
        options.dataRoot = QDir(dir.path()).filePath(QStringLiteral("varnel"));
        key = crypto->generateRandomKey();
        db = blockingWait(AppDatabase::initialize(key.read(), options));
        search = blockingWait(SearchCacheDatabase::initialize(key.read(), options));
        // The getter captures this and hands out a reference to the member key, so a Vault must
        // stay at one address for as long as the repositories live. The static in vault() sees to
        // that.
        MasterKeyGetter getter = [this]() -> const SecureKey& { return key; };
        images = std::make_shared<ImageRepository>(crypto, db, getter, options.dataRoot);
        repo = std::make_shared<NoteRepository>(db, search, crypto, images, getter);
        populate();
    }

    // Fills the notes table directly, without the repository, so that set-up does not depend on
    // the code being measured. The index is then filled from the same rows in one batch.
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
            // 1024 - 120 asks for 904 bytes of filler. With the 95 of the JSON wrapper that makes
            // 999, just under the 1 KB meant for a listed note.
            r.content = document(filler(listedContentBytes - 120, i));
            // The note's id is bound in as associated data. Opening the title or the content later
            // needs the same id bytes, which BM_ListNotes_Raw takes from the row.
            r.encTitle = seal(r.title.toUtf8(), key.read(), r.id.toUtf8());
            r.encContent = seal(r.content.toUtf8(), key.read(), r.id.toUtf8());
            rows.push_back(std::move(r));
        }
        linkTarget = rows.front().id;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // One transaction around all the inserts, since a commit for each of 10,000 rows would
        // make set-up far slower. The lambda holds its own copy of the rows, and the originals are
        // read again below for the index.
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
        }
        blockingWait(search->indexNotes(std::move(indexed)));
    }

    /// What `createNote` does, through the layer and libsodium directly.
    void rawSave(const QString& id, const QString& title, const QString& content)
    {
        // The id decides between insert and update: a new one adds a row, a known one overwrites
        // it. The waits run one after another, so the row is stored before its index entry and its
        // links.
        const QDateTime now = QDateTime::currentDateTime();
        NotesCompanion row;
        row.id = id;
        row.encryptedTitle = seal(title.toUtf8(), key.read(), id.toUtf8());
        row.encryptedContent = seal(content.toUtf8(), key.read(), id.toUtf8());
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
    // Built at the first call, which pays for filling the vault. Each benchmark therefore takes
    // its reference before its timed loop.
    static Vault v;
    return v;
}

QString savedDocument()
{
    // Built once and then shared, so generating the filler stays out of the timings. 10,240 - 200
    // leaves 10,040 bytes of filler, and the rest is room for the wrapper and the link. The link
    // names a note that exists, which gives the link step of a save something to work on.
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
        // A fresh id each time keeps this an insert, as in the repository's create.
        v.rawSave(newUuidV4(), QStringLiteral("Created"), doc);
    }
}

void BM_UpdateNote_Repository(benchmark::State& state)
{
    auto& v = vault();
    auto note = blockingWait(v.repo->createNote(QStringLiteral("Updated"), savedDocument()));
    for (auto _ : state) {
        // The returned note is the input of the next round, so each update starts from the state
        // the last one left.
        note = blockingWait(v.repo->updateNote(note));
    }
}

void BM_UpdateNote_Raw(benchmark::State& state)
{
    auto& v = vault();
    // One id for the whole loop: the first round inserts the row and the later ones overwrite it.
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
        // The key is read once per listing, inside the timed loop, and serves all rows.
        const WipedBytes keyBytes = v.key.read();
        std::vector<std::pair<QString, QString>> notes;
        notes.reserve(rows.size());
        for (const Note& row : rows) {
            const QByteArray aad = row.id.toUtf8();
            // Title and content are both decrypted, so the cost covers whole notes and not just
            // their titles.
            notes.emplace_back(open(row.encryptedTitle, keyBytes, aad),
                               open(row.encryptedContent, keyBytes, aad));
        }
        benchmark::DoNotOptimize(notes);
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
// Saves last, so that the listings above see exactly 10,000 notes.
BENCHMARK(BM_CreateNote_Repository)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateNote_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateNote_Repository)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateNote_Raw)->Unit(benchmark::kMicrosecond);

using namespace varnel::bench;
// The names are matched as text, so renaming a benchmark function means changing it here too. The
// listing pair is given a bound in time, 300 ms, where the save pairs name no limit of their own.
const Goals goals{
    ratio("BM_CreateNote_Repository", "BM_CreateNote_Raw"),
    ratio("BM_UpdateNote_Repository", "BM_UpdateNote_Raw"),
    ratio("BM_ListNotes_Repository", "BM_ListNotes_Raw").atMost(std::chrono::milliseconds(300)),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The vault is a static and outlives main, while the application object does not. The
    // connections are closed here, with the application object still alive, and not left to the
    // static's destruction.
    blockingWait(AppDatabase::closeConnection(vault().options));
    blockingWait(SearchCacheDatabase::closeConnection(vault().options));
    return 0;
}
