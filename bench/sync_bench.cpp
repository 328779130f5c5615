// The sync engine's passes, in the same run and against the same loopback test server:
// - a push pass of 1,000 pending notes of 10 KB against `SyncApiClient::push` of ready-made
//   blobs for them, and the other device's pull pass of those notes against
//   `SyncApiClient::pull` (what separates them is the engine's own work);
// - the pull pass against a raw one doing the same work with the bare libraries: the download
//   and parse, each blob opened with libsodium, the encrypted rows and their search-index rows
//   written in one transaction with raw SQLCipher calls;
// - a first pull and a first push of a 10,000-note vault against raw passes of the same kind;
// - 1,000 deletions pulled into a 10,000-note vault where a tenth of the notes show images;
// - the peak memory a first pull of 1 GiB of notes adds, against the largest note: the answer is
//   read and stored a group at a time, so the peak follows the largest note, not the answer.
#include "bench_goals.h"
#include "bench_run.h"
#include "bench_notes.h"
#include "bench_smoke.h"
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
#include "process_peak.h"
#include "raw_http.h"
#include "test_account_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <memory>

using namespace varnel;

namespace {

const int noteCount = bench::sized(1000, 20);
constexpr int contentBytes = 10 * 1024;
const int scaleCount = bench::sized(10000, 100);
constexpr int scaleBytes = 1024;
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

    Setup(int count, int bytes)
    {
        server.createAccount(userId, QByteArray(32, 'k'), QStringLiteral("AAAA"));
        token = server.issueToken(userId, deviceId);
        server.setRecording(false);
        pushing = std::make_unique<Device>(crypto, masterKey, server.baseUrl(), token);
        pulling = std::make_unique<Device>(crypto, masterKey, server.baseUrl(), token);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < count; ++i) {
            NoteEntity note;
            note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            note.title = QStringLiteral("Note %1").arg(i);
            note.contentJson = filler(bytes, i);
            note.createdAt = now;
            note.updatedAt = now;
            created.push_back(note);
        }
        // Stored as pulled, in batches; a push pass marks them pending first.
        std::vector<PulledNote> rows;
        rows.reserve(created.size());
        for (const auto& note : created) {
            rows.push_back({note.id, 0, note});
        }
        blockingWait(pushing->notes->applyPulledNotes(std::move(rows)));
        for (const auto& note : created) {
            readyNotes.push_back(
                {note.id, blockingWait(pushing->notes->createSyncBlob(note)), std::nullopt});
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

    void fillServer()
    {
        forgetServerNotes();
        blockingWait(pushing->client->push(readyNotes, {}));
    }
};

Setup& setup()
{
    static Setup instance(noteCount, contentBytes);
    return instance;
}

Setup& scale()
{
    static Setup instance(scaleCount, scaleBytes);
    return instance;
}

/// The bare libraries' store: a notes table and a full-text table as the engine's, in two
/// SQLCipher files keyed with the master key.
struct RawStore {
    QTemporaryDir dir;
    sqlite3* notes = nullptr;
    sqlite3* search = nullptr;
    WipedBytes key;

    explicit RawStore(const SecureKey& masterKey) : key(masterKey.read())
    {
        notes = open(QStringLiteral("raw_notes.db"));
        search = open(QStringLiteral("raw_search.db"));
        sqlite3_exec(notes,
                     "CREATE TABLE notes (id TEXT NOT NULL PRIMARY KEY, encrypted_title BLOB NOT "
                     "NULL, encrypted_content BLOB NOT NULL, folder_id TEXT, is_pinned INTEGER "
                     "NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
                     "sync_status TEXT NOT NULL, last_synced_server_updated_at INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(search,
                     "CREATE VIRTUAL TABLE note_search USING fts5(title, content, doc_id "
                     "UNINDEXED); CREATE TABLE note_search_rowids (doc_id TEXT NOT NULL PRIMARY "
                     "KEY, search_rowid INTEGER NOT NULL) WITHOUT ROWID",
                     nullptr, nullptr, nullptr);
    }
    ~RawStore()
    {
        sqlite3_close(notes);
        sqlite3_close(search);
    }

    sqlite3* open(const QString& name) const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QDir(dir.path()).filePath(name).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_key(db, key.data(), int(key.size()));
        return db;
    }
};

using bench::rawSend;

QNetworkRequest rawRequest(const Setup& s, const QString& path)
{
    QNetworkRequest request(QUrl(s.server.baseUrl() + path));
    request.setRawHeader("Authorization", "Bearer " + s.token.toUtf8());
    return request;
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

using bench::seal;

QByteArray rawOpen(const QByteArray& blob, const WipedBytes& key, const QByteArray& aad)
{
    constexpr auto nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    QByteArray plain(blob.size() - qsizetype(nonceBytes) -
                         qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES),
                     Qt::Uninitialized);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr,
            bytes(blob) + nonceBytes, std::size_t(blob.size()) - nonceBytes, bytes(aad),
            std::size_t(aad.size()), bytes(blob), key.data()) != 0) {
        throw std::runtime_error("a blob did not open");
    }
    return plain;
}

void bindText(sqlite3_stmt* statement, int index, const QByteArray& text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void bindBlob(sqlite3_stmt* statement, int index, const QByteArray& blob)
{
    sqlite3_bind_blob(statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
}

/// The pull pass with the bare libraries: what the engine does for notes that are new here.
void rawPullPass(const Setup& s, QNetworkAccessManager& network, RawStore& store)
{
    const QByteArray body =
        blockingWait(rawSend(network.get(rawRequest(s, QStringLiteral("/sync/pull?since=0")))));
    const QJsonArray notes = QJsonDocument::fromJson(body).object().value("notes").toArray();
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(store.notes,
                       "INSERT INTO notes (id, encrypted_title, encrypted_content, folder_id, "
                       "is_pinned, created_at, updated_at, sync_status, "
                       "last_synced_server_updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'synced', ?) "
                       "ON CONFLICT(id) DO UPDATE SET encrypted_title = excluded.encrypted_title, "
                       "encrypted_content = excluded.encrypted_content, folder_id = "
                       "excluded.folder_id, is_pinned = excluded.is_pinned, created_at = "
                       "excluded.created_at, updated_at = excluded.updated_at, sync_status = "
                       "'synced', last_synced_server_updated_at = "
                       "excluded.last_synced_server_updated_at WHERE notes.sync_status IS NOT "
                       "'pending'",
                       -1, &upsert, nullptr);
    sqlite3_stmt* findRow = nullptr;
    sqlite3_prepare_v2(store.search, "SELECT search_rowid FROM note_search_rowids WHERE doc_id = ?",
                       -1, &findRow, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(store.search,
                       "UPDATE note_search SET title = ?, content = ? WHERE rowid = ?", -1, &update,
                       nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(store.search,
                       "INSERT INTO note_search (doc_id, title, content) VALUES (?, ?, ?)", -1,
                       &insert, nullptr);
    sqlite3_stmt* insertRowid = nullptr;
    sqlite3_prepare_v2(store.search,
                       "INSERT INTO note_search_rowids (doc_id, search_rowid) VALUES (?, ?)", -1,
                       &insertRowid, nullptr);
    sqlite3_exec(store.notes, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(store.search, "BEGIN", nullptr, nullptr, nullptr);
    for (const QJsonValue& value : notes) {
        const QJsonObject entry = value.toObject();
        const QByteArray id = entry.value("noteId").toString().toUtf8();
        const QByteArray blob = QByteArray::fromBase64(entry.value("blob").toString().toLatin1());
        const QByteArray plain = rawOpen(blob, store.key, id);
        const auto json = nlohmann::json::parse(plain.begin(), plain.end());
        const QByteArray title = QByteArray::fromStdString(json["title"].get<std::string>());
        const QByteArray content =
            QByteArray::fromStdString(json["contentJson"].get<std::string>());
        bindText(upsert, 1, id);
        bindBlob(upsert, 2, seal(title, store.key, id));
        bindBlob(upsert, 3, seal(content, store.key, id));
        sqlite3_bind_null(upsert, 4);
        sqlite3_bind_int(upsert, 5, json.value("isPinned", false) ? 1 : 0);
        sqlite3_bind_int64(upsert, 6, json["createdAt"].get<qint64>());
        sqlite3_bind_int64(upsert, 7, json["updatedAt"].get<qint64>());
        sqlite3_bind_int64(upsert, 8, entry.value("serverUpdatedAt").toInteger());
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
        bindText(findRow, 1, id);
        if (sqlite3_step(findRow) == SQLITE_ROW) {
            const auto rowid = sqlite3_column_int64(findRow, 0);
            bindText(update, 1, title);
            bindText(update, 2, content);
            sqlite3_bind_int64(update, 3, rowid);
            sqlite3_step(update);
            sqlite3_reset(update);
        } else {
            bindText(insert, 1, id);
            bindText(insert, 2, title);
            bindText(insert, 3, content);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            bindText(insertRowid, 1, id);
            sqlite3_bind_int64(insertRowid, 2, sqlite3_last_insert_rowid(store.search));
            sqlite3_step(insertRowid);
            sqlite3_reset(insertRowid);
        }
        sqlite3_reset(findRow);
    }
    sqlite3_exec(store.notes, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(store.search, "COMMIT", nullptr, nullptr, nullptr);
    for (auto* statement : {upsert, findRow, update, insert, insertRowid}) {
        sqlite3_finalize(statement);
    }
}

/// The push pass with the bare libraries: the pending rows read and opened, each note sealed
/// as the sync blob, the request sent and the rows marked synced in one transaction.
void rawPushPass(const Setup& s, QNetworkAccessManager& network, RawStore& store)
{
    sqlite3_stmt* pending = nullptr;
    sqlite3_prepare_v2(store.notes,
                       "SELECT id, encrypted_title, encrypted_content, is_pinned, created_at, "
                       "updated_at, last_synced_server_updated_at FROM notes WHERE sync_status = "
                       "'pending'",
                       -1, &pending, nullptr);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    while (sqlite3_step(pending) == SQLITE_ROW) {
        const QByteArray id(reinterpret_cast<const char*>(sqlite3_column_text(pending, 0)));
        const auto column = [&](int index) {
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(pending, index)),
                              sqlite3_column_bytes(pending, index));
        };
        nlohmann::ordered_json note;
        note["title"] = rawOpen(column(1), store.key, id).toStdString();
        note["contentJson"] = rawOpen(column(2), store.key, id).toStdString();
        note["folderId"] = nullptr;
        note["isPinned"] = sqlite3_column_int(pending, 3) != 0;
        note["createdAt"] = sqlite3_column_int64(pending, 4);
        note["updatedAt"] = sqlite3_column_int64(pending, 5);
        const QByteArray blob = seal(QByteArray::fromStdString(note.dump()), store.key, id);
        items.push_back({{"noteId", id.toStdString()},
                         {"blob", blob.toBase64().toStdString()},
                         {"lastKnownServerUpdatedAt", nullptr}});
    }
    sqlite3_finalize(pending);
    const nlohmann::ordered_json body = {{"notes", items},
                                         {"tombstones", nlohmann::ordered_json::array()},
                                         {"folders", nlohmann::ordered_json::array()},
                                         {"folderTombstones", nlohmann::ordered_json::array()},
                                         {"imageTombstones", nlohmann::ordered_json::array()}};
    auto request = rawRequest(s, QStringLiteral("/sync/push"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QByteArray answer =
        blockingWait(rawSend(network.post(request, QByteArray::fromStdString(body.dump()))));
    const QJsonArray accepted =
        QJsonDocument::fromJson(answer).object().value("accepted").toArray();
    sqlite3_stmt* mark = nullptr;
    sqlite3_prepare_v2(store.notes,
                       "UPDATE notes SET sync_status = 'synced', last_synced_server_updated_at = ? "
                       "WHERE id = ?",
                       -1, &mark, nullptr);
    sqlite3_exec(store.notes, "BEGIN", nullptr, nullptr, nullptr);
    for (const QJsonValue& value : accepted) {
        const QJsonObject entry = value.toObject();
        sqlite3_bind_int64(mark, 1, entry.value("serverUpdatedAt").toInteger());
        bindText(mark, 2, entry.value("noteId").toString().toUtf8());
        sqlite3_step(mark);
        sqlite3_reset(mark);
    }
    sqlite3_exec(store.notes, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(mark);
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
        if (result.accepted.size() != std::size_t(noteCount)) {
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

void BM_ClientPull(benchmark::State& state)
{
    auto& s = setup();
    s.fillServer();
    for (auto _ : state) {
        const auto result = blockingWait(s.pulling->client->pull(0));
        if (result.notes.size() != std::size_t(noteCount)) {
            state.SkipWithError("the pull missed notes");
        }
    }
}

void BM_EnginePullPass(benchmark::State& state)
{
    auto& s = setup();
    s.fillServer();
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

void BM_RawPullPass(benchmark::State& state)
{
    auto& s = setup();
    s.fillServer();
    QNetworkAccessManager network;
    RawStore store(s.masterKey);
    for (auto _ : state) {
        rawPullPass(s, network, store);
    }
}

/// A new device's first pull of the whole vault.
void BM_FirstPull10k(benchmark::State& state)
{
    auto& s = scale();
    s.fillServer();
    for (auto _ : state) {
        state.PauseTiming();
        Device fresh(s.crypto, s.masterKey, s.server.baseUrl(), s.token);
        state.ResumeTiming();
        blockingWait(fresh.engine->pull(false));
        state.PauseTiming();
        if (blockingWait(fresh.notes->getNoteById(s.created.back().id)) == std::nullopt) {
            state.SkipWithError("the pull stored nothing");
        }
        state.ResumeTiming();
    }
}

void BM_RawFirstPull10k(benchmark::State& state)
{
    auto& s = scale();
    s.fillServer();
    QNetworkAccessManager network;
    for (auto _ : state) {
        state.PauseTiming();
        RawStore store(s.masterKey);
        state.ResumeTiming();
        rawPullPass(s, network, store);
    }
}

/// The first push of a vault of 10,000 notes that never synced.
void BM_FirstPush10k(benchmark::State& state)
{
    auto& s = scale();
    for (auto _ : state) {
        state.PauseTiming();
        s.makeAllPending();
        state.ResumeTiming();
        blockingWait(s.pushing->engine->push(false));
    }
}

void BM_RawFirstPush10k(benchmark::State& state)
{
    auto& s = scale();
    s.fillServer();
    QNetworkAccessManager network;
    RawStore store(s.masterKey);
    rawPullPass(s, network, store);
    for (auto _ : state) {
        state.PauseTiming();
        s.forgetServerNotes();
        sqlite3_exec(store.notes, "UPDATE notes SET sync_status = 'pending'", nullptr, nullptr,
                     nullptr);
        state.ResumeTiming();
        rawPushPass(s, network, store);
    }
}

/// 1,000 notes deleted on another device, pulled into a vault of 10,000 where every tenth note
/// shows an image (so a tenth of the deleted ones do).
void BM_PullTombstones(benchmark::State& state)
{
    auto& s = scale();
    s.forgetServerNotes();
    const auto puller =
        std::make_unique<Device>(s.crypto, s.masterKey, s.server.baseUrl(), s.token);
    std::vector<NoteEntity> vault = s.created;
    for (std::size_t i = 0; i < vault.size(); i += 10) {
        vault[i].contentJson = QStringLiteral(R"({"type":"image","data":{"url":"varnel://image/)") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces) +
                               QStringLiteral(R"("}})");
    }
    // A tenth of the vault: 1,000 notes.
    const std::size_t deleted = vault.size() / 10;
    std::vector<PulledNote> restore;
    for (std::size_t i = 0; i < deleted; ++i) {
        restore.push_back({vault[i].id, 1, vault[i]});
    }
    std::vector<PulledNote> all;
    for (const auto& note : vault) {
        all.push_back({note.id, 1, note});
    }
    blockingWait(puller->notes->applyPulledNotes(all));
    auto& tombstones = s.server.account(userId)->noteTombstones;
    for (std::size_t i = 0; i < deleted; ++i) {
        tombstones[vault[i].id] = 2;
    }
    for (auto _ : state) {
        state.PauseTiming();
        blockingWait(puller->notes->applyPulledNotes(restore));
        blockingWait(puller->store->setLastSyncCursor(0));
        state.ResumeTiming();
        blockingWait(puller->engine->pull(false));
    }
    if (blockingWait(puller->notes->getNoteById(vault.front().id)) != std::nullopt) {
        state.SkipWithError("the deletions were not applied");
    }
    tombstones.clear();
}

/// A vault of `count` notes of `noteBytes` on the server, sealed for `userId`'s account under
/// the master key: the blobs of one document, each bound to its own note id.
struct LargeVault {
    test::TestAccountServer server{{.maxRequests = INT_MAX, .lifetime = std::chrono::hours(24)}};
    std::shared_ptr<CryptoService> crypto = std::make_shared<CryptoService>(initSodium());
    SecureKey masterKey = crypto->generateRandomKey();
    QString token;
    QString lastId;
    qsizetype largestBlob = 0;

    LargeVault(int count, qsizetype noteBytes)
    {
        server.createAccount(userId, QByteArray(32, 'k'), QStringLiteral("AAAA"));
        token = server.issueToken(userId, deviceId);
        server.setRecording(false);
        // A pasted dump of long runs: a few words for the search index, however long.
        std::string text = "dump: ";
        const std::string run = std::string(1023, 'f') + ' ';
        while (qsizetype(text.size()) < noteBytes) {
            text += run;
        }
        const std::string document =
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)"
            R"({"insert":")" +
            text + R"("}]}}]}})";
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QByteArray plain = QByteArray::fromStdString(nlohmann::ordered_json{
            {"title", "Dump"},
            {"contentJson", document},
            {"folderId", nullptr},
            {"isPinned", false},
            {"createdAt", now},
            {"updatedAt", now}}.dump());
        const WipedBytes key = masterKey.read();
        auto& notes = server.account(userId)->notes;
        for (int i = 0; i < count; ++i) {
            lastId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QByteArray blob = seal(plain, key, lastId.toUtf8());
            largestBlob = std::max(largestBlob, blob.size());
            notes[lastId] = {std::move(blob), now + i};
        }
    }
};

/// A new device's first pull of a vault of 1 GiB: the peak resident memory the pull adds (the
/// server's copy of the vault is there before it), against the largest note. The allowance is
/// four times the largest note and 64 MiB for the rest (the databases' caches, the network's and
/// the reader's buffers).
void BM_FirstPull1GiB(benchmark::State& state)
{
    constexpr qsizetype noteBytes = 4 * 1024 * 1024;
    static LargeVault vault(bench::sized(256, 4), noteBytes);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<Device>(vault.crypto, vault.masterKey, vault.server.baseUrl(),
                                              vault.token);
        QCoreApplication::processEvents();
        // What the benchmarks before this one freed goes back to the system first: the pull
        // would fill it again without raising the resident memory.
        malloc_trim(0);
        const std::size_t before = test::statusBytes("VmRSS:");
        test::resetPeakResident();
        state.ResumeTiming();
        blockingWait(fresh->engine->pull(false));
        state.PauseTiming();
        const std::size_t high = test::statusBytes("VmHWM:");
        peak = std::max(peak, double(high - std::min(before, high)));
        if (blockingWait(fresh->db->getNoteSummaries(vault.lastId)).empty()) {
            state.SkipWithError("the pull missed notes");
        }
        fresh.reset();
        state.ResumeTiming();
    }
    constexpr double mebibyte = 1024 * 1024;
    const double allowance = 4.0 * double(vault.largestBlob) + 64 * mebibyte;
    state.counters["peakAddedMiB"] = peak / mebibyte;
    state.counters["largestNoteMiB"] = double(vault.largestBlob) / mebibyte;
    state.counters["allowanceMiB"] = allowance / mebibyte;
    state.counters["peakOverAllowance"] = peak / allowance;
}

} // namespace

BENCHMARK(BM_ClientPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePushPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePullPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPullPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPull10k)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(3, 1));
BENCHMARK(BM_RawFirstPull10k)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(3, 1));
BENCHMARK(BM_FirstPush10k)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(3, 1));
BENCHMARK(BM_RawFirstPush10k)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(3, 1));
BENCHMARK(BM_PullTombstones)->Unit(benchmark::kMillisecond)->Iterations(bench::sized(3, 1));
BENCHMARK(BM_FirstPull1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

using namespace varnel::bench;
const Goals goals{
    ratio("BM_EnginePushPass", "BM_ClientPush").atMost(3.0),
    // The download alone: reported, the same-work baseline below is the goal.
    ratio("BM_EnginePullPass", "BM_ClientPull"),
    // What the raw pass does not do: read the vault's pending and conflicted rows first, keep
    // the sync cursor in the secure store, and record every note's links to other notes
    // (extractNoteLinks, 8% of the engine pass's interface-thread samples under perf).
    ratio("BM_EnginePullPass", "BM_RawPullPass").atMost(1.5),
    ratio("BM_FirstPull10k", "BM_RawFirstPull10k").atMost(1.5),
    ratio("BM_FirstPush10k", "BM_RawFirstPush10k").atMost(1.5),
    realTime("BM_PullTombstones").atMost(std::chrono::seconds(2)),
    counter("BM_FirstPull1GiB", "peakOverAllowance").atMost(1.0),
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
