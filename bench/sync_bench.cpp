// The sync engine's passes against the account client alone, in the same run and against the
// same loopback test server: a push pass of 1,000 pending notes of 10 KB against
// `SyncApiClient::push` of ready-made blobs for them, and the other device's pull pass of those
// notes against `SyncApiClient::pull`. What separates the two is the engine's own work: reading
// the pending rows, encrypting the blobs, the marks after the answer, and on the pull side
// opening the blobs, the batched writes and the search index.
#include "bench_goals.h"
#include "core/crypto/crypto_service.h"
#include "core/providers/settings_file.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/in_memory_secure_storage_backend.h"
#include "core/storage/search_cache_database.h"
#include "core/storage/secure_storage_service.h"
#include "core/utils/async.h"
#include "features/notes/data/note_repository.h"
#include "features/sync/data/sync_api_client.h"
#include "features/sync/data/sync_service.h"
#include "test_account_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <climits>
#include <memory>

using namespace varnel;

namespace {

constexpr int noteCount = 1000;
constexpr int contentBytes = 10 * 1024;
const QString userId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString deviceId = QStringLiteral("3f2b8c1e-5d4a-4f6b-9c7d-0e1f2a3b4c5d");

/// One device: its own databases (out of the process-wide slot, so that two stay open), note
/// store, secure store and engine, signed in to the shared server.
struct Device {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SearchCacheDatabase> search;
    std::shared_ptr<ImageRepository> images;
    std::shared_ptr<NoteRepository> notes;
    std::shared_ptr<SecureStorageService> store =
        std::make_shared<SecureStorageService>(std::make_shared<InMemorySecureStorageBackend>());
    std::shared_ptr<SyncApiClient> client = std::make_shared<SyncApiClient>();
    std::shared_ptr<SyncService> engine;

    Device(const std::shared_ptr<CryptoService>& crypto, const SecureKey& masterKey,
           const QString& baseUrl, const QString& token)
    {
        DatabaseOptions options;
        options.dataRoot = QDir(dir.path()).filePath(QStringLiteral("varnel"));
        blockingWait(AppDatabase::initialize(masterKey.read(), options));
        blockingWait(SearchCacheDatabase::initialize(masterKey.read(), options));
        db = AppDatabase::releaseLiveInstance();
        search = SearchCacheDatabase::releaseLiveInstance();
        const MasterKeyGetter key = [&masterKey]() -> const SecureKey& { return masterKey; };
        images = std::make_shared<ImageRepository>(crypto, db, key, options.dataRoot);
        notes = std::make_shared<NoteRepository>(db, search, crypto, images, key);
        client->setBaseUrl(baseUrl);
        client->setJwt(token);
        engine = std::make_shared<SyncService>(client, notes, images, store,
                                               std::make_shared<SettingsFile>(options.dataRoot));
    }
};

QString filler(int bytes, int seed)
{
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes) {
        text += QStringLiteral("note %1 of the vault, ").arg(seed++);
    }
    text.truncate(bytes);
    return text;
}

struct Setup {
    test::TestAccountServer server{{.maxRequests = INT_MAX, .lifetime = std::chrono::hours(24)}};
    std::shared_ptr<CryptoService> crypto = std::make_shared<CryptoService>(initSodium());
    SecureKey masterKey = crypto->generateRandomKey();
    QString token;
    std::unique_ptr<Device> pushing;
    std::unique_ptr<Device> pulling;
    std::vector<NoteEntity> created;
    /// The blobs the engine would send, made once for the baseline.
    std::vector<PushNote> readyNotes;

    Setup()
    {
        server.createAccount(userId, QByteArray(32, 'k'), QStringLiteral("AAAA"));
        token = server.issueToken(userId, deviceId);
        server.setRecording(false);
        pushing = std::make_unique<Device>(crypto, masterKey, server.baseUrl(), token);
        pulling = std::make_unique<Device>(crypto, masterKey, server.baseUrl(), token);
        for (int i = 0; i < noteCount; ++i) {
            created.push_back(blockingWait(pushing->notes->createNote(
                QStringLiteral("Note %1").arg(i), filler(contentBytes, i))));
            readyNotes.push_back({created.back().id,
                                  blockingWait(pushing->notes->createSyncBlob(created.back())),
                                  std::nullopt});
        }
    }

    void forgetServerNotes() { server.account(userId)->notes.clear(); }

    /// Every note pending again, the server without them: the state before a first push.
    void makeAllPending()
    {
        forgetServerNotes();
        for (const auto& note : created) {
            blockingWait(pushing->db->markNotePendingAgainstServer(note.id, 0));
        }
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void BM_ClientPush(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.forgetServerNotes();
        auto notes = s.readyNotes;
        state.ResumeTiming();
        const auto result = blockingWait(s.pushing->client->push(std::move(notes), {}));
        if (result.accepted.size() != noteCount) {
            state.SkipWithError("the server did not accept every note");
        }
    }
}

void BM_EnginePushPass(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.makeAllPending();
        state.ResumeTiming();
        blockingWait(s.pushing->engine->push(false));
        state.PauseTiming();
        if (!blockingWait(s.pushing->notes->getPendingNotesForSync()).empty()) {
            state.SkipWithError("the push left notes pending");
        }
        state.ResumeTiming();
    }
}

void fillServer()
{
    auto& s = setup();
    s.forgetServerNotes();
    blockingWait(s.pushing->client->push(s.readyNotes, {}));
}

void BM_ClientPull(benchmark::State& state)
{
    auto& s = setup();
    fillServer();
    for (auto _ : state) {
        const auto result = blockingWait(s.pulling->client->pull(0));
        if (result.notes.size() != noteCount) {
            state.SkipWithError("the pull missed notes");
        }
    }
}

void BM_EnginePullPass(benchmark::State& state)
{
    auto& s = setup();
    fillServer();
    for (auto _ : state) {
        state.PauseTiming();
        blockingWait(s.pulling->store->setLastSyncCursor(0));
        state.ResumeTiming();
        blockingWait(s.pulling->engine->pull(false));
    }
    if (blockingWait(s.pulling->notes->getNoteById(s.created.front().id)) == std::nullopt) {
        state.SkipWithError("the pull stored nothing");
    }
}

} // namespace

BENCHMARK(BM_ClientPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePushPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePullPass)->Unit(benchmark::kMillisecond);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_EnginePushPass", "BM_ClientPush").atMost(3.0),
    ratio("BM_EnginePullPass", "BM_ClientPull").atMost(3.0),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
